#pragma once
// Zip packages made by the tests, written with minizip's zip.h.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct ZipItem {
  std::string name;
  std::vector<std::uint8_t> data;
};

// Entries with no data are stored (both sizes 0, as folders are); others are deflated.
// Throws std::runtime_error when the file cannot be written.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipItem>& items);

}  // namespace test
