#include "protocol/segment_dump.h"

#include <cstdio>

namespace protocol {
namespace {

std::string DumpName(const char* format, int segment, const std::tm& t) {
  char name[50];  // the longest name is 43 characters with a five-digit segment number
  std::snprintf(name, sizeof name, format, segment, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return name;
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t length) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return;
  if (length > 0) std::fwrite(data, 1, length, file);
  std::fclose(file);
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
