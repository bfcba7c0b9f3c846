#pragma once
// The SHA-256 of a file, read in pieces (on Linux by OpenSSL, on Windows by the system's
// cryptography API).
#include <optional>
#include <string>

namespace cli {

// Lower-case hex; nullopt when the file is not a regular file or cannot be read to its end.
std::optional<std::string> FileSha256(const std::string& path);

}  // namespace cli
