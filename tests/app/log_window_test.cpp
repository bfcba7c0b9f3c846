// The log window: lines read back from the text control (stamp, prefix, colour, the line
// feed rule), "&Clean", the cap, and the hand-over of the worker's lines to the GUI thread.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <future>
#include <regex>
#include <thread>

#include "gui_test_support.h"
#include "log_view.h"
#include "log_window_bridge.h"
#include "message_pump.h"

namespace test {
namespace {

constexpr std::size_t kStampLength = 25;  // "[YYYY/MM/DD hh:mm:ss.mmm]"

// A log window of its own (not the main window's), destroyed at the end.
struct OwnLogView {
  explicit OwnLogView(std::size_t maxLines = app::LogView::kMaxLines, std::size_t block = app::LogView::kTrimBlock)
      : view(new app::LogView(nullptr, [this] { ++toggleRequests; }, maxLines, block)) {}
  ~OwnLogView() { view->Destroy(); }
  std::string Text() const { return view->Text()->GetValue().utf8_string(); }

  int toggleRequests = 0;
  app::LogView* view;
};

wxColour ColourAt(wxTextCtrl& text, long position) {
  wxTextAttr style;
  EXPECT_TRUE(text.GetStyle(position, style));
  return style.GetTextColour();
}

TEST(LogViewTest, LinesCarryStampPrefixAndTheirColour) {
  OwnLogView log;
  EXPECT_FALSE(log.view->IsShown());
  EXPECT_EQ(log.view->GetSize(), wxSize(400, 700));
  EXPECT_TRUE(log.view->HasFlag(wxSTAY_ON_TOP));
  EXPECT_TRUE(log.view->Text()->HasFlag(wxTE_READONLY));
  EXPECT_TRUE(log.view->Text()->HasFlag(wxTE_DONTWRAP));

  log.view->AddLine("AT\n", 0x3399, 1);
  log.view->AddLine("OK\r\n", 0xFF0000, 2);
  log.view->AddLine("port search", 0xFF, 3);
  const std::string text = log.Text();
  const std::regex expected(
      R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\]T: AT\n)"
      R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\]R: OK\r\n)"
      R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\] port search\n)");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;

  wxTextCtrl& control = *log.view->Text();
  const wxString value = control.GetValue();
  EXPECT_EQ(ColourAt(control, value.find("T: AT")), wxColour(0x99, 0x33, 0x00));  // 0x00BBGGRR
  EXPECT_EQ(ColourAt(control, value.find("R: OK")), wxColour(0x00, 0x00, 0xFF));
  EXPECT_EQ(ColourAt(control, value.find("] port")), wxColour(0xFF, 0x00, 0x00));
  EXPECT_EQ(ColourAt(control, value.find("[")), wxColour(0x99, 0x33, 0x00)) << "the stamp takes the line's colour";
}

TEST(LogViewTest, LineFeedOnlyWithoutABreakAndCleanEmpties) {
  OwnLogView log;
  const struct {
    const char* text;
    int kind;
    const char* shown;  // after the stamp
  } cases[] = {
      {"OK\r\n", 2, "R: OK\r\n"},
      {"no break", 1, "T: no break\n"},
      {"break\ninside", 3, " break\ninside"},
      {"cr\rinside", 3, " cr\rinside"},
      {"", 3, " \n"},
      {"kind 4", 4, "kind 4\n"},
  };
  for (const auto& c : cases) {
    wxCommandEvent clean(wxEVT_MENU, app::LogView::kClean);
    log.view->ProcessWindowEvent(clean);
    EXPECT_EQ(log.Text(), "");
    log.view->AddLine(c.text, 0, c.kind);
    const std::string text = log.Text();
    ASSERT_GE(text.size(), kStampLength);
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.substr(kStampLength), c.shown) << c.text;
  }
}

TEST(LogViewTest, KeepsTheNewestLinesUpToItsCap) {
  OwnLogView log(5, 2);
  for (int i = 1; i <= 20; ++i) {
    // Lines with CR LF and with non-ASCII text count their characters as the control does.
    log.view->AddLine(i % 3 == 0 ? "line " + std::to_string(i) + " \xC3\xA4\r\n" : "line " + std::to_string(i), 0, 3);
  }
  // Seven lines make two go: after 20 lines the view holds lines 15 to 20, each whole.
  EXPECT_EQ(log.view->Lines(), 6u);
  const std::string text = log.Text();
  ASSERT_GE(text.size(), kStampLength);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.substr(kStampLength, 9), " line 15 ") << text;
  EXPECT_EQ(text.find(" line 14"), std::string::npos) << text;
  EXPECT_NE(text.find(" line 20\n"), std::string::npos);
}

TEST(LogWindowBridgeTest, WorkerLinesArriveInOrderEvenWhileTheGuiThreadWaitsInASend) {
  OwnLogView log;
  platform::MessageLoop guiLoop;
  auto bridge = std::make_shared<app::LogWindowBridge>(guiLoop, *log.view);
  app::MessagePump pump(guiLoop, *log.view);

  // A worker thread of its own: it logs 500 lines when posted to, one when sent to.
  std::promise<platform::WindowHandle> ready;
  std::atomic<bool> postedDone{false};
  std::thread worker([&] {
    platform::MessageLoop loop;
    platform::MessageWindow window(loop, [&](platform::UINT message, platform::WPARAM, platform::LPARAM) {
      if (message == platform::kWmClose) {
        loop.Quit();
      } else if (message == platform::kWmUser) {
        for (int i = 0; i < 500; ++i) bridge->AddLogLine("line " + std::to_string(i), 0, 3);
        postedDone = true;
      } else {
        bridge->AddLogLine("from a send", 0, 3);
      }
      return 1;
    });
    ready.set_value(window.Handle());
    loop.Run();
  });
  const platform::WindowHandle workerWindow = ready.get_future().get();

  workerWindow.Post(platform::kWmUser);
  ASSERT_TRUE(PumpUntil([&] { return postedDone.load(); }));
  // The GUI thread waits in a send while the worker logs: no deadlock, the line is in.
  EXPECT_EQ(workerWindow.Send(platform::kWmUser + 1), 1);
  const std::string text = log.Text();
  std::size_t at = 0;
  for (int i = 0; i < 500; ++i) {
    at = text.find(" line " + std::to_string(i) + "\n", at);
    ASSERT_NE(at, std::string::npos) << "line " << i << " missing or out of order";
  }
  EXPECT_NE(text.find(" from a send\n"), std::string::npos);
  EXPECT_EQ(log.view->Lines(), 501u);

  // Once detached (the program ending) a worker's line returns at once and changes nothing.
  bridge->Detach();
  EXPECT_EQ(workerWindow.Send(platform::kWmUser + 1), 1);
  EXPECT_EQ(log.view->Lines(), 501u);
  workerWindow.Post(platform::kWmClose);
  worker.join();
}

}  // namespace
}  // namespace test
