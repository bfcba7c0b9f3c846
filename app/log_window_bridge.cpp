#include "log_window_bridge.h"

namespace app {
namespace {

constexpr platform::UINT kAddLine = platform::WM_USER + 1;
constexpr platform::UINT kShow = platform::WM_USER + 2;

struct Line {
  const std::string& text;
  platform::COLORREF colour;
  int kind;
};

}  // namespace

LogWindowBridge::LogWindowBridge(platform::MessageLoop& guiLoop, LogView& view)
    : view_(&view),
      window_(std::make_unique<platform::MessageWindow>(
          guiLoop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) { return Handle(m, w, l); })),
      handle_(window_->Handle()) {}

LogWindowBridge::~LogWindowBridge() = default;

void LogWindowBridge::Detach() {
  if (window_) window_->Destroy();
  view_ = nullptr;
}

void LogWindowBridge::AddLogLine(const std::string& text, platform::COLORREF colour, int kind) {
  const Line line{text, colour, kind};
  handle_.Send(kAddLine, reinterpret_cast<platform::WPARAM>(&line), 0);
}

void LogWindowBridge::ShowLogWindow(bool visible) { handle_.Post(kShow, visible ? 1 : 0, 0); }

platform::LRESULT LogWindowBridge::Handle(platform::UINT message, platform::WPARAM wParam, platform::LPARAM) {
  if (!view_) return 0;
  switch (message) {
    case kAddLine: {
      const Line& line = *reinterpret_cast<const Line*>(wParam);
      view_->AddLine(line.text, line.colour, line.kind);
      return 1;
    }
    case kShow: view_->Show(wParam != 0); return 1;
    default: return 0;
  }
}

}  // namespace app
