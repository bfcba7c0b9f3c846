# Writes a C++ source that holds the given PNG files as byte arrays, named by their file
# names without ".png". Run as a script:
#   cmake -DOUTPUT=<file.cpp> -DINPUTS=<a.png|b.png|...> -P embed_images.cmake
string(REPLACE "|" ";" inputs "${INPUTS}")
set(arrays "")
set(entries "")
set(index 0)
foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME_WE)
  get_filename_component(file_name "${input}" NAME)
  string(REGEX REPLACE "\\.png$" "" name "${file_name}")
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char kImage${index}[] = {\n${bytes}};\n")
  string(APPEND entries "    {\"${name}\", kImage${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from the pictures in res/images: do not edit.
#include \"embedded_images.h\"

namespace app {
namespace {
${arrays}}  // namespace

const EmbeddedImage kEmbeddedImages[] = {
${entries}};
const std::size_t kEmbeddedImageCount = ${index};

}  // namespace app
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
