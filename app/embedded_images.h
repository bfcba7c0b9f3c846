#pragma once
// The pictures compiled into the program (generated from res/images at build time), so
// that it needs no data files at run time.
#include <cstddef>

namespace app {

struct EmbeddedImage {
  const char* name;  // the file name without ".png", e.g. "start_up" or "start_up@2x"
  const unsigned char* data;
  std::size_t size;
};

extern const EmbeddedImage kEmbeddedImages[];
extern const std::size_t kEmbeddedImageCount;

}  // namespace app
