/*
 * Formats one log line: a local timestamp with milliseconds, a "T: ", "R: " or " " tag by kind
 * (none for other kinds), and the text with control bytes escaped. A newline is added unless the
 * text already has a line end.
 */
#include "ui/log_line.h"

#include <ctime>

#include "platform/format.h"
#include "platform/log_sink.h"
#include "ui/printable_text.h"

namespace ui {

std::string FormatLogLine(const std::string& text, int kind, std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // This is the millisecond within the second, because to_time_t leaves it out of `seconds`.
  const long millis = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::string line = platform::StrFormat("[%04d/%02d/%02d %02d:%02d:%02d.%03ld]", local.tm_year + 1900,
                                         local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                         local.tm_sec, millis);
  switch (kind) {
    case platform::LOG_TX: line += "T: "; break;
    case platform::LOG_RX: line += "R: "; break;
    case platform::LOG_PLAIN: line += " "; break;
    default: break;
  }
  line += Printable(text);
  // The check is made on the raw text, so a line end anywhere in it, even mid-text, suppresses the
  // added newline.
  if (text.find_first_of("\r\n") == std::string::npos) line += "\n";
  return line;
}

}  // namespace ui
