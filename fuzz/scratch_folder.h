#pragma once
// A private folder for the fuzz targets that need files: made once per process (mode 0700,
// in the temporary directory) and removed when the process ends.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace vzfuzz {

// The process's scratch folder.
const std::filesystem::path& ScratchFolder();

// Writes the bytes to `path` (replacing what was there); false when that failed.
bool WriteWholeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

}  // namespace vzfuzz
