// Appending trace lines to the log window, against a plain multi-line text control that
// takes the same formatted lines without colours. Both start empty and run to 120,000
// lines, so the log window's trims at its cap are included. The counter "lines_per_s" says
// how many lines a second each side takes. Needs a display (it skips cleanly without one).
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_view.h"
#include "platform/log_sink.h"
#include "ui/log_line.h"

namespace {

constexpr int kLines = 120000;

const char* const kTrace[] = {"AT+VZDL=4096,17\n", "OK\r\n", "download frame 17 acknowledged", "T2 timer set\n"};
const platform::COLORREF kColours[] = {platform::kColourSent, platform::kColourReceived, platform::kColourBlack,
                                       platform::kColourTimer};

void Report(benchmark::State& state, double seconds) {
  state.counters["lines_per_s"] = kLines / seconds;
  state.counters["lines"] = kLines;
}

void LogWindowLines(benchmark::State& state) {
  for (auto _ : state) {
    auto* view = new app::LogView(nullptr, [] {});
    view->Show();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) view->AddLine(kTrace[i % 4], kColours[i % 4], 1 + i % 3);
    wxYield();
    Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    view->Destroy();
    wxYield();
  }
}

void PlainTextControlLines(benchmark::State& state) {
  for (auto _ : state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "plain", wxPoint(0, 200), wxSize(400, 700));
    auto* text = new wxTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP);
    frame->Show();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
      text->AppendText(wxString::FromUTF8(ui::FormatLogLine(kTrace[i % 4], 1 + i % 3, std::chrono::system_clock::now())));
    }
    wxYield();
    Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    frame->Destroy();
    wxYield();
  }
}

}  // namespace

// The GUI application object the wx entry needs (without it GTK is never opened).
class BenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::puts("vz_bench_log_view: no display, skipped");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::puts("vz_bench_log_view: the display could not be opened, skipped");
    return 0;
  }
  benchmark::RegisterBenchmark("LogWindowLines", LogWindowLines)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PlainTextControlLines", PlainTextControlLines)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
