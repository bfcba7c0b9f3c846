#pragma once
// --record FILE: the bench's traceability log. One JSON line per handset as its upgrade ends
// (time, port, serial number, versions before, the image's versions, outcome, text, duration,
// bytes, retransmissions), appended with one write each, so that a crash leaves at most a
// line that is missing, never half of one. A line is kept under kRecordLineLimit bytes (the
// texts from outside, which may be long or made of characters that JSON escapes, shortened
// where needed): a pipe or a FIFO takes such a write whole.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/append_file.h"
#include "station/handset_row.h"

namespace station {

class StationRecord {
 public:
  // Opens `path` for appending (made 0644 when new); false with `error` when it cannot.
  bool Open(const std::string& path, std::string& error);
  // Appends the row's line; false with the reason in `error` when the file did not take all of
  // it.
  bool Append(const HandsetRow& row, const std::string& firmware, std::string& error);

 private:
  platform::AppendFile file_;
};

// A text as JSON: null when it is empty.
nlohmann::ordered_json NullIfEmpty(const std::string& text);

// The row's record as a JSON object.
nlohmann::ordered_json RecordJson(const HandsetRow& row, const std::string& firmware);

// The longest record line, its line end included (POSIX's smallest PIPE_BUF).
inline constexpr std::size_t kRecordLineLimit = 512 * 8;

// The object as one line (with its line end) of at most `limit` bytes: while it is longer,
// the longest text in it is cut by half, marked with "...".
std::string FittedLine(nlohmann::ordered_json object, std::size_t limit);

}  // namespace station
