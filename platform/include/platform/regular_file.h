#pragma once
// Reads outside input files without ever waiting on their opening or reading (a FIFO or a
// device in a file's place would block), and only up to a bound.
#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

enum class FileRefusal { None, Unreadable, NotRegular, TooLarge };

// The whole regular file `file` of at most `maxSize` bytes into `bytes` (a file that shrinks
// meanwhile is read as far as it goes); otherwise why not, with `bytes` empty.
FileRefusal ReadRegularFile(const std::filesystem::path& file, std::size_t maxSize, std::string& bytes);

}  // namespace platform
