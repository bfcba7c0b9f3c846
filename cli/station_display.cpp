/*
 * Turns handset rows into text for the station. On a terminal, Show erases the block it drew last
 * time by moving the cursor up drawnLines_ lines and clearing below, then draws a header and one
 * RowLine per row. Elsewhere it keeps one Shown entry per row index and prints only changes of
 * status, ten-percent step and result. Note prints a station line, erasing the rows first on a
 * terminal so the next Show draws them again below it. Release forgets the drawn block so that
 * later output stays under it.
 */
#include "station_display.h"

#include "platform/format.h"
#include "ui/printable_text.h"
#include "ui/transfer_progress_text.h"

namespace cli {
namespace {

using station::HandsetRow;
using station::RowResult;
using station::ResultWord;

// Without a terminal the progress is said in steps of this many percent.
constexpr int kPercentStep = 10;
// Matches the %-20s width of the port column in every table format.
constexpr std::size_t kPortWidth = 20;

// Text longer than width becomes width-1 characters plus '~', exactly width in all; e.g. a
// 15-character serial at width 12 becomes 11 characters and '~'.
std::string Clipped(std::string text, std::size_t width) {
  if (text.size() > width) text = text.substr(0, width - 1) + "~";
  return text;
}

// The engine's own figures, as the window shows them.
std::string Rate(const HandsetRow& row) {
  if (!row.transfer || row.transfer->bytesPerSecond == msg::TransferProgress::kUnknown) return "-";
  return ui::TransferRateText(row.transfer->bytesPerSecond);
}

std::string TimeLeft(const HandsetRow& row) {
  if (!row.transfer || row.transfer->secondsLeft == msg::TransferProgress::kUnknown) return "-";
  return ui::TimeLeftText(row.transfer->secondsLeft);
}

std::string ResultText(const HandsetRow& row) {
  return row.result == RowResult::Running ? std::string() : ResultWord(row.result);
}

std::string Port(const HandsetRow& row) { return ui::Printable(row.port); }

// A port's name where a column is too narrow for it: its end, which tells ports apart.
std::string PortColumn(const HandsetRow& row) {
  std::string port = Port(row);
  // Keeps the last 19 characters after a '~'; e.g. a 25-character name keeps characters 6 to 24,
  // so the column is exactly 20 wide.
  if (port.size() > kPortWidth) port = "~" + port.substr(port.size() - (kPortWidth - 1));
  return port;
}

// A box text on one line.
std::string OneLine(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return ui::Printable(out);
}

}  // namespace

// Column widths follow the header Show prints; the percentage takes four digits plus '%', filling
// the header's blank five-wide column.
std::string RowLine(const HandsetRow& row, std::chrono::steady_clock::time_point now) {
  return platform::StrFormat("%-20s %-12s %-36s %4d%% %13s %10s %s", PortColumn(row).c_str(),
                             Clipped(row.serial.empty() ? "-" : ui::Printable(row.serial), 12).c_str(),
                             Clipped(OneLine(row.StatusColumn(now)), 36).c_str(), row.percent, Rate(row).c_str(),
                             TimeLeft(row).c_str(), ResultText(row).c_str());
}

void StationDisplay::Erase() {
  // ESC[nA climbs n lines, \r returns to the line start and ESC[J clears everything below.
  if (drawnLines_ > 0) std::fprintf(out_, "\033[%dA\r\033[J", drawnLines_);
  drawnLines_ = 0;
}

void StationDisplay::Note(const std::string& text) {
  if (terminal_) Erase();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void StationDisplay::Show(const std::vector<HandsetRow>& rows) {
  if (terminal_) {
    Erase();
    if (rows.empty()) return;
    std::fprintf(out_, "%-20s %-12s %-36s %5s %13s %10s %s\n", "Port", "Serial", "Status", "", "Throughput",
                 "Time left", "Result");
    const auto now = std::chrono::steady_clock::now();
    for (const HandsetRow& row : rows) std::fprintf(out_, "%s\n", RowLine(row, now).c_str());
    // One more than the rows for the header, so the next Erase climbs over both.
    drawnLines_ = static_cast<int>(rows.size()) + 1;
    std::fflush(out_);
    return;
  }
  // Entries are matched to rows by index; resize keeps earlier entries, and a new row starts with
  // no status, step -1 and Running.
  shown_.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HandsetRow& row = rows[i];
    Shown& shown = shown_[i];
    const std::string status = ui::Printable(row.status);
    if (!status.empty() && status != shown.status) {
      std::fprintf(out_, "%s: %s\n", Port(row).c_str(), status.c_str());
      shown.status = status;
    }
    // Whole steps only; e.g. 37% is step 3 and prints "Progress: 30%", and 42% then prints 40%.
    const int step = row.percent / kPercentStep;
    if (step < shown.percentStep) shown.percentStep = -1;  // a new range began
    // Nothing is printed at 0% or once the row has a result.
    if (row.result == RowResult::Running && step != shown.percentStep && row.percent > 0) {
      std::fprintf(out_, "%s: Progress: %d%%\n", Port(row).c_str(), step * kPercentStep);
      shown.percentStep = step;
    }
    // Each result change prints once, with its text joined onto one line.
    if (row.result != shown.result) {
      std::fprintf(out_, "%s: %s%s%s\n", Port(row).c_str(), ResultWord(row.result), row.text.empty() ? "" : ": ",
                   OneLine(row.text).c_str());
      shown.result = row.result;
    }
  }
  std::fflush(out_);
}

// Only forgets the block; nothing on screen is erased.
void StationDisplay::Release() { drawnLines_ = 0; }

// MMI before comes from the run's handset when both are known, "-" otherwise; the time is Seconds
// with one decimal.
void StationDisplay::PrintSummary(const std::vector<HandsetRow>& rows) {
  std::fprintf(out_, "\n%-20s %-12s %-12s %-28s %8s  %s\n", "Port", "Serial", "Result", "MMI before", "Time",
               "Text");
  for (const HandsetRow& row : rows) {
    const std::string before = row.run && row.run->handset ? row.run->handset->mmi : "-";
    std::fprintf(out_, "%-20s %-12s %-12s %-28s %7.1fs  %s\n", PortColumn(row).c_str(),
                 Clipped(row.serial.empty() ? "-" : ui::Printable(row.serial), 12).c_str(), ResultWord(row.result),
                 Clipped(ui::Printable(before), 28).c_str(), row.Seconds(), OneLine(row.text).c_str());
  }
  std::fflush(out_);
}

}  // namespace cli
