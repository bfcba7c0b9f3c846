#include "protocol/segment_dump.h"

#include <cstdio>

#include "platform/files.h"

namespace protocol {
namespace {

std::string DumpName(const char* format, int segment, const std::tm& t) {
  char name[50];  // the longest name is 43 characters with a five-digit segment number
  std::snprintf(name, sizeof name, format, segment, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return name;
}

// A new file of our own. The names are predictable, so nothing already there is written
// through: a regular file of ours is replaced, anything else (a link, another user's file)
// is left alone and the dump skipped.
void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t length) {
  platform::NewFile file;
  if (file.Create(name, true)) file.Write(data, length);
}

}  // namespace

std::string CompressedDumpName(int segment, const std::tm& local) {
  return DumpName("./%04d_comp_ReceivedData_%02d%02d%02d-%02d%02d%02d", segment, local);
}

std::string RawDumpName(int segment, const std::tm& local) {
  return DumpName("./%04d_raw_ReceivedData__%02d%02d%02d-%02d%02d%02d", segment, local);
}

void DumpSegment(int segment, const std::tm& local, const std::uint8_t* compressed, std::size_t compressedLength,
                 const std::uint8_t* raw, std::size_t rawLength) {
  WriteFile(CompressedDumpName(segment, local), compressed, compressedLength);
  WriteFile(RawDumpName(segment, local), raw, rawLength);
}

}  // namespace protocol
