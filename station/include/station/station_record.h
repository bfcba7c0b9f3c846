#pragma once
// --record FILE: the bench's traceability log. One JSON line per handset as its upgrade ends
// (time, port, serial number, versions before, the image's versions, outcome, text, duration,
// bytes, retransmissions), appended with one write each, so that a crash leaves at most a
// line that is missing, never half of one.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/append_file.h"
#include "station/handset_row.h"

namespace station {

class StationRecord {
 public:
  // Opens `path` for appending (made 0644 when new); false with `error` when it cannot.
  bool Open(const std::string& path, std::string& error);
  // Appends the row's line; false when the file did not take all of it.
  bool Append(const HandsetRow& row, const std::string& firmware);

 private:
  platform::AppendFile file_;
};

// A text as JSON: null when it is empty.
nlohmann::ordered_json NullIfEmpty(const std::string& text);

// The row's record as a JSON object.
nlohmann::ordered_json RecordJson(const HandsetRow& row, const std::string& firmware);

}  // namespace station
