#pragma once
// printf-style formatting into a std::string, for the log's fixed texts.
#include <string>

namespace platform {

std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
