#pragma once
// What the main dialog's controller asks of the window that shows it. The wx dialog
// implements it with widgets, the terminal front end with lines on a terminal. Every call
// comes on the dialog's thread.
#include <cstdint>
#include <string>

#include "res/messages.h"

namespace ui {

// The dialog's controls that the controller switches, by their control ids.
enum class Control : int {
  Path = 1006,
  Start = 1011,
  Open = 1012,
  PortSetup = 1014,
  ForcedBootloader = 1017,
  Downgrade = 1020,
};

enum class BoxIcon { Information, Warning, Error };

// One message box: the text's id in the text table (None for a text that has none), the
// text itself, the caption and the icon.
struct MessageBox {
  res::TextId textId = res::TextId::None;
  std::string text;
  std::string caption;
  BoxIcon icon = BoxIcon::Information;
};

class DialogView {
 public:
  virtual ~DialogView() = default;

  virtual void EnableControl(Control control, bool enable) = 0;
  virtual void ShowControl(Control control, bool show) = 0;
  virtual void SetCheck(Control control, bool checked) = 0;
  virtual bool IsChecked(Control control) const = 0;

  // The text of the path edit (1006).
  virtual std::string PathText() const = 0;
  virtual void SetPathText(const std::string& path) = 0;

  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetStatusText(const std::string& text) = 0;

  // What the bar counts from the next range on: the port search or the upgrade.
  virtual void SetProgressPhase(msg::Phase /*phase*/) {}
  // `wide`: the range needs the 32-bit form; otherwise both ends fit in 16 bits.
  virtual void SetProgressRange(int lower, int upper, bool wide) = 0;
  virtual void SetProgressPos(int position) = 0;
  // The bar's colour (0x00BBGGRR) from now on; a view without colours ignores it.
  virtual void SetProgressColour(std::uint32_t /*colour*/) {}
  // The transfer's figures (bytes, throughput, time left), for the line beside the bar.
  virtual void SetTransferProgress(const msg::TransferProgress& /*figures*/) {}
  // A text for that line instead (the check after the upgrade); an empty text takes the line
  // away, figures and all.
  virtual void SetDetailLine(const std::string& /*text*/) {}

  // A modal box with an OK button.
  virtual void ShowBox(const MessageBox& box) = 0;
  // A modal question with Yes and No (question icon); true for Yes.
  virtual bool AskYesNo(const MessageBox& box) = 0;
  // The warning with OK and Cancel shown once at start-up; true for OK.
  virtual bool ConfirmOkCancel(const MessageBox& box) = 0;
  // The upgrade-another dialog after a completion; true for "&Upgrade", false for "Exit".
  // `completionText` is the text number the worker sent with its completion.
  virtual bool AskUpgradeAnother(res::TextId completion) = 0;

  // The open-file dialog for firmware files, starting in `initialPath`. False when the
  // user did not confirm a file.
  virtual bool ChooseFirmwareFile(const std::string& initialPath, std::string& chosenPath) = 0;
  // The port setup dialog; fills `choice` and returns true on OK.
  virtual bool RunPortSetup(msg::PortChoice& choice) = 0;
  virtual void ShowAbout() = 0;

  // Ours: a handset answered on the attempt's port; what follows may touch it.
  virtual void HandsetAnswered() {}

  // The worker has reported ready: requests to it are delivered from now on.
  virtual void WorkerReady() {}

  // An attempt (a START, or the device check before the next phone) has ended, after every
  // box, question and completion dialog that belongs to it.
  virtual void AttemptEnded(const msg::AttemptEnd& /*end*/) {}

  // Ours: the check after a completed upgrade waits for the handset (the controller has put
  // its waiting text on the line under the bar).
  virtual void CheckBegan() {}

  // Ours: the check after a completed upgrade has ended, before the upgrade-another question:
  // `passed` when the handset came back running the image's versions; `text` says what was
  // found (the controller has put it on the line under the bar too).
  virtual void CheckEnded(bool /*passed*/, const std::string& /*text*/) {}

  // Ends the dialog (its modal loop): the program ends after it.
  virtual void EndDialog() = 0;
};

}  // namespace ui
