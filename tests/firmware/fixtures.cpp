/*
 * Builds the test inputs: ImageBuilder places texts into a zero-filled byte buffer, and ValidImage
 * uses it to lay out a full version block at fixed offsets. The file helpers write and read whole
 * files in binary. FilesBelow lists a tree as sorted relative paths, so tests can compare what the
 * code under test left on disk with one vector equality.
 */
#include "fixtures.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

ImageBuilder& ImageBuilder::Put(std::size_t offset, std::string_view text) {
  // The check counts offset plus length, so a text may end exactly at the image's end: six bytes
  // at 4090 fit a 4096-byte image, seven throw.
  if (offset + text.size() > m_bytes.size()) throw std::out_of_range("text past the end of the image");
  std::copy(text.begin(), text.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

Bytes ValidImage(std::size_t size, std::string_view bsp) {
  ImageBuilder image(size);
  // The BSP text goes at 85. The 36-byte marker goes at 1000 with the stack text right behind it
  // at 1036, the MMI text at 1500 and the NV text at 2000. A size below 2010 therefore throws
  // out_of_range.
  image.Put(85, bsp)
      .Put(1000, kStackMarker)
      .Put(1000 + kStackMarker.size(), kGoodStack)
      .Put(1500, kGoodMmi)
      .Put(2000, "NV_VER0102");
  return image.bytes();
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // is_directory follows links but is_symlink does not, so a linked folder is listed as one
    // entry. The default iterator options do not walk into it.
    if (!it->is_directory() || it->is_symlink()) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Sorting makes the listing independent of directory order, so it can be compared with a fixed
  // vector.
  std::sort(files.begin(), files.end());
  return files;
}
