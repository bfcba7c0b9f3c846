/*
 * Reads a zip archive through minizip, except that the archive file itself is opened by the
 * platform's regular-file opener instead of minizip's default. Open sets the handle and the entry
 * count. VisitEntry then walks the entries in archive order: index 0 first, then one step per
 * call, leaving that entry current. ExtractToBuffer and ExtractToFile each open, read in capped
 * chunks and close that current entry. Close releases the handle; Open and the destructor both
 * call it, so one object can be reopened.
 */
#include "zip_package.h"

#include <ioapi.h>
#include <unzip.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/files.h"

namespace firmware {
namespace {

// One MiB per read request: unzReadCurrentFile takes an unsigned count, so every request is capped
// here.
constexpr unsigned kChunk = 1u << 20;

// minizip's own stream functions, but the archive opened through the platform: only a
// regular file (a pipe or a device is never waited on), by its UTF-8 name.
voidpf ZCALLBACK OpenRegularArchive(voidpf, const void* name, int mode) {
  // Only plain read mode is served; a write or append request yields null, so unzOpen2_64 fails.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  // The platform fills in the file's size here; only the returned handle is kept.
  std::uint64_t size = 0;
  return platform::OpenRegularFile(static_cast<const char*>(name), size);
}

}  // namespace

ZipPackage::~ZipPackage() { Close(); }

bool ZipPackage::Open(const std::string& path) {
  // Closing first releases any archive already open, so opening again does not leak the earlier
  // handle.
  Close();
  zlib_filefunc64_def files{};
  fill_fopen64_filefunc(&files);
  // minizip's default callbacks for reading, seeking and closing stay in place; only the open is
  // replaced.
  files.zopen64_file = OpenRegularArchive;
  m_zip = unzOpen2_64(path.c_str(), &files);
  if (!m_zip) return false;
  unz_global_info64 info{};
  // On failure the handle is closed so the object is left empty rather than half open.
  if (unzGetGlobalInfo64(m_zip, &info) != UNZ_OK) {
    Close();
    return false;
  }
  m_entries = info.number_entry;
  return true;
}

void ZipPackage::Close() {
  if (m_zip) unzClose(m_zip);
  m_zip = nullptr;
  m_entries = 0;
}

bool ZipPackage::VisitEntry(std::uint64_t index, ZipEntry& entry) {
  // Index 0 rewinds to the first entry; any other index only advances by one, so its exact value
  // is not compared with the current position.
  const int moved = index == 0 ? unzGoToFirstFile(m_zip) : unzGoToNextFile(m_zip);
  if (moved != UNZ_OK) return false;
  unz_file_info64 info{};
  // The first call passes no name buffer and only learns size_filename; the second reads the name
  // into a buffer one byte larger, leaving room for minizip's terminating zero.
  if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::vector<char> name(info.size_filename + 1);
  if (unzGetCurrentFileInfo64(m_zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  // The name is copied by its stored length, so an embedded zero byte does not cut it short.
  entry.name.assign(name.data(), info.size_filename);
  entry.compressed_size = info.compressed_size;
  entry.uncompressed_size = info.uncompressed_size;
  return true;
}

int ZipPackage::ExtractToBuffer(std::uint8_t* buffer, std::uint64_t length) {
  const int opened = unzOpenCurrentFile(m_zip);
  if (opened != UNZ_OK) return opened;
  std::uint64_t done = 0;
  int result = UNZ_OK;
  while (done < length) {
    // Example: a length of 2,621,440 is read as 1,048,576, then 1,048,576, then 524,288 bytes.
    const unsigned ask = static_cast<unsigned>(std::min<std::uint64_t>(length - done, kChunk));
    const int got = unzReadCurrentFile(m_zip, buffer + done, ask);
    if (got <= 0) {
      // A negative count is minizip's error and is passed on; zero means the entry ended before
      // length bytes arrived.
      result = got < 0 ? got : kExtractIncomplete;
      break;
    }
    done += static_cast<unsigned>(got);
  }
  const int closed = unzCloseCurrentFile(m_zip);
  // The entry is closed even after a read failure; the read's error wins, otherwise the close
  // result is returned, which can report a CRC mismatch.
  return result != UNZ_OK ? result : closed;
}

int ZipPackage::ExtractToFile(const std::string& path) {
  unz_file_info64 info{};
  // The directory's uncompressed size sets how many bytes the loop below expects.
  int result = unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (result != UNZ_OK) return result;
  result = unzOpenCurrentFile(m_zip);
  if (result != UNZ_OK) return result;

  platform::NewFile file;
  if (!file.Create(path)) {
    unzCloseCurrentFile(m_zip);
    return kExtractIncomplete;
  }
  std::vector<std::uint8_t> chunk(kChunk);
  std::uint64_t done = 0;
  while (done < info.uncompressed_size) {
    const unsigned ask = static_cast<unsigned>(std::min<std::uint64_t>(info.uncompressed_size - done, kChunk));
    const int got = unzReadCurrentFile(m_zip, chunk.data(), ask);
    if (got <= 0) {
      result = got < 0 ? got : kExtractIncomplete;
      break;
    }
    if (!file.Write(chunk.data(), static_cast<std::size_t>(got))) {
      result = kExtractIncomplete;
      break;
    }
    done += static_cast<unsigned>(got);
  }
  const int closed = unzCloseCurrentFile(m_zip);
  // Errors rank as read or write first, then closing the entry, then closing the file; any of them
  // removes the partly written file at path.
  if (result == UNZ_OK) result = closed;
  if (!file.Close() && result == UNZ_OK) result = kExtractIncomplete;
  if (result != UNZ_OK) platform::RemoveFile(path);
  return result;
}

}  // namespace firmware
