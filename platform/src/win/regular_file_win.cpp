/*
 * Loads a regular file whole into a string, refusing it when it cannot be opened, is not a regular
 * file, or is larger than the size limit.
 */
#include "platform/files.h"
#include "platform/regular_file.h"

namespace platform {

FileRefusal ReadRegularFile(const std::filesystem::path& file, std::size_t maxSize, std::string& bytes) {
  bytes.clear();
  std::uint64_t size = 0;
  const std::u8string name = file.u8string();
  std::FILE* in = OpenRegularFile(std::string(name.begin(), name.end()), size);
  if (in == nullptr) {
    std::error_code ec;
    // An existing path that is not a regular file is NotRegular; any other failed open is
    // Unreadable.
    return std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec) ? FileRefusal::NotRegular
                                                                                             : FileRefusal::Unreadable;
  }
  FileRefusal refusal = FileRefusal::None;
  if (size > maxSize) {
    refusal = FileRefusal::TooLarge;
  } else {
    bytes.resize(static_cast<std::size_t>(size));
    // A short read trims the string to the count fread returned, with no refusal.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  }
  std::fclose(in);
  return refusal;
}

}  // namespace platform
