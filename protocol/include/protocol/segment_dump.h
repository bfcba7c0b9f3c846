#pragma once
// Development aid: every sent segment written to two files in the current folder, its
// compressed bytes and its raw bytes. (The names say "ReceivedData" although they hold sent data.)
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace protocol {

// "<segment %04d>_comp_ReceivedData_<yyyymmdd>-<hhmmss>" in the current folder.
std::string CompressedDumpName(int segment, const std::tm& local);
// "<segment %04d>_raw_ReceivedData__<yyyymmdd>-<hhmmss>" in the current folder.
std::string RawDumpName(int segment, const std::tm& local);

// Creates or replaces both files; a file that cannot be created is skipped.
void DumpSegment(int segment, const std::tm& local, const std::uint8_t* compressed, std::size_t compressedLength,
                 const std::uint8_t* raw, std::size_t rawLength);

}  // namespace protocol
