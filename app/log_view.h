#pragma once
// The log window: a developer's trace of everything the upgrade worker logs, each line
// stamped and drawn in its writer's colour. It is a top-level window placed topmost at the
// left of the screen and hidden at start; the worker shows and hides it (through the
// toggle), and the window asks the worker for the toggle on Escape and "&Exit". Its close
// box only hides it.
#include <wx/frame.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/log_sink.h"
#include "ui/log_cap.h"

class wxTextCtrl;
class wxMenu;

namespace app {

class LogView : public wxFrame {
 public:
  // Menu commands of the window's menu and of its right-click menu.
  static constexpr int kClean = 101;
  static constexpr int kExit = 102;

  // How many lines the view keeps at most, and how many go at a time beyond that.
  static constexpr std::size_t kMaxLines = 100000;
  static constexpr std::size_t kTrimBlock = 10000;

  // `requestHide` asks the worker to hide the window (Escape and "&Exit").
  LogView(wxWindow* parent, std::function<void()> requestHide, std::size_t maxLines = kMaxLines,
          std::size_t trimBlock = kTrimBlock);

  // Appends one line: stamp, the kind's prefix, the text, a line feed when the text holds
  // no line break, all in `colour` (0x00BBGGRR). Shows the newest text.
  void AddLine(const std::string& text, platform::COLORREF colour, int kind);
  // Empties the view ("&Clean").
  void Clean();

  wxTextCtrl* Text() const { return text_; }
  std::size_t Lines() const { return cap_.Lines(); }

 private:
  static wxMenu* MakeMenu();
  void OnMenu(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnClose(wxCloseEvent& event);

  std::function<void()> requestHide_;
  ui::LogCap cap_;
  wxTextCtrl* text_ = nullptr;
};

}  // namespace app
