#pragma once
// A firmware package read through minizip: its entries in archive order, each extracted into
// a caller's buffer or into a new file.
#include <cstdint>
#include <string>

namespace firmware {

struct ZipEntry {
  std::string name;  // as stored, 8-bit
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
};

class ZipPackage {
 public:
  // Result of an extraction that did not come from minizip: fewer bytes than announced, or
  // the target file could not be written.
  static constexpr int kExtractIncomplete = -1000;

  ZipPackage() = default;
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // False when the file is not a zip archive the library can open (or does not exist).
  bool Open(const std::string& path);
  void Close();

  std::uint64_t EntryCount() const { return m_entries; }

  // Moves to entry `index`, which must be 0 or the one after the current entry, and reads
  // its name and sizes. False when the archive's directory cannot be read there.
  bool VisitEntry(std::uint64_t index, ZipEntry& entry);

  // Extracts the current entry: exactly `length` bytes into `buffer`, or the whole entry
  // into a new file at `path` (never over an existing file or through a symbolic link; a
  // partly written file is removed). 0 on success, otherwise a minizip error code or
  // kExtractIncomplete.
  int ExtractToBuffer(std::uint8_t* buffer, std::uint64_t length);
  int ExtractToFile(const std::string& path);

 private:
  void* m_zip = nullptr;  // unzFile
  std::uint64_t m_entries = 0;
};

}  // namespace firmware
