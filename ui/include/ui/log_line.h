#pragma once
// One line of the log as the log window shows it: the local time stamp, the kind's prefix,
// the text, and a line feed when the text holds no line break at all.
#include <chrono>
#include <string>

namespace ui {

std::string FormatLogLine(const std::string& text, int kind, std::chrono::system_clock::time_point when);

}  // namespace ui
