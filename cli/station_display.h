#pragma once
// What the station shows: on a terminal one row per handset, redrawn in place (port, USB
// serial number, status text, percentage, throughput, time left, result); otherwise one line
// per change, prefixed with the port. At the end, a summary table.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "station/handset_row.h"

namespace cli {

class StationDisplay {
 public:
  StationDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // A line of the station's own, above the rows.
  void Note(const std::string& text);
  // The rows as they are now; on a terminal they replace the rows drawn before, otherwise
  // each change since the last call is one line.
  void Show(const std::vector<station::HandsetRow>& rows);
  // The rows are done with: what follows goes below them.
  void Release();
  void PrintSummary(const std::vector<station::HandsetRow>& rows);

 private:
  void Erase();

  struct Shown {
    std::string status;
    int percentStep = -1;
    station::RowResult result = station::RowResult::Running;
  };

  std::FILE* out_;
  bool terminal_;
  int drawnLines_ = 0;
  std::vector<Shown> shown_;
};

// A row as one line of text (without the line end), as it stands at `now`.
std::string RowLine(const station::HandsetRow& row, std::chrono::steady_clock::time_point now);

}  // namespace cli
