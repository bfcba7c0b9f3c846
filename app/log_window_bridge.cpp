/*
 * Carries log calls from any thread to the LogView through a message window on the GUI loop. Each
 * call is packed into a small message struct. AddLine is sent and passes a pointer to itself;
 * ShowView is posted and carries its flag by value. Handle runs on the GUI thread and unpacks
 * them; once Detach has cleared the view, it answers 0 and does nothing.
 */
#include "log_window_bridge.h"

#include "res/messages.h"

namespace app {
namespace {

// A line for the view, sent: the caller's text is read before the send returns.
struct AddLine {
  static constexpr platform::UINT kMessage = platform::kWmUser + 1;
  static constexpr bool kSent = true;
  // A reference is enough only because the send waits until Handle has finished with it.
  const std::string& text;
  platform::COLORREF colour;
  int kind;
  // WPARAM carries the struct's own address; Decode turns it back.
  msg::Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(this), 0}; }
  static const AddLine& Decode(platform::WPARAM w) { return *reinterpret_cast<const AddLine*>(w); }
};

struct ShowView {
  static constexpr platform::UINT kMessage = platform::kWmUser + 2;
  static constexpr bool kSent = false;
  bool visible;
  // The flag travels as 1 or 0, so the posting caller need not wait.
  msg::Wire Encode() const { return {kMessage, visible ? 1u : 0u, 0}; }
};

}  // namespace

LogWindowBridge::LogWindowBridge(platform::MessageLoop& guiLoop, LogView& view)
    : view_(&view),
      window_(std::make_unique<platform::MessageWindow>(
          guiLoop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) { return Handle(m, w, l); })),
      handle_(window_->Handle()) {}

LogWindowBridge::~LogWindowBridge() = default;

// The window is destroyed first, so no further message reaches Handle.
void LogWindowBridge::Detach() {
  if (window_) window_->Destroy();
  view_ = nullptr;
}

void LogWindowBridge::AddLogLine(const std::string& text, platform::COLORREF colour, int kind) {
  handle_.Send(AddLine{text, colour, kind});
}

void LogWindowBridge::ShowLogWindow(bool visible) { handle_.Post(ShowView{visible}); }

platform::LRESULT LogWindowBridge::Handle(platform::UINT message, platform::WPARAM wParam, platform::LPARAM) {
  if (!view_) return 0;
  switch (message) {
    case AddLine::kMessage: {
      const AddLine& line = AddLine::Decode(wParam);
      view_->AddLine(line.text, line.colour, line.kind);
      return 1;
    }
    case ShowView::kMessage: view_->Show(wParam != 0); return 1;
    default: return 0;
  }
}

}  // namespace app
