/*
 * Plays the upgrade dialog's part on a terminal: captions, status texts and message boxes become
 * printed lines, progress goes to progress_, and questions are answered from the options, from
 * defaults or from standard input. Each change that matters also becomes a run event when events_
 * is set. Before text is printed, progress_.Clear() and a flush of out_ keep the progress line
 * from mixing with it, also when the text goes to err_.
 */
#include "terminal_view.h"

#include <algorithm>
#include <cstring>

#include "res/text_table.h"
#include "terminal_question.h"
#include "ui/printable_text.h"
#include "ui/transfer_progress_text.h"

namespace cli {
namespace {

// Line breaks of a box text become indented continuation lines.
std::string Indented(const std::string& text) {
  // e.g. "A\r\nB" becomes "A\n  B"; a trailing line break leaves two blanks at the end.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    out += text[i];
    if (text[i] == '\n') out += "  ";
  }
  return out;
}

}  // namespace

TerminalView::TerminalView(const Options& options, Hooks hooks, std::FILE* out, std::FILE* err, bool outIsTerminal,
                           bool inIsTerminal)
    : options_(options), hooks_(std::move(hooks)), out_(out), err_(err), inIsTerminal_(inIsTerminal),
      progress_(out, outIsTerminal) {}

// A control never set counts as unchecked.
bool TerminalView::IsChecked(ui::Control control) const {
  auto it = checks_.find(control);
  return it != checks_.end() && it->second;
}

void TerminalView::SetCaption(const std::string& caption) {
  // A repeated caption is neither printed nor does it clear the progress line.
  if (caption == caption_) return;
  caption_ = caption;
  progress_.Clear();
  std::fprintf(out_, "== %s ==\n", ui::Printable(caption).c_str());
  std::fflush(out_);
}

void TerminalView::SetStatusText(const std::string& text) {
  // The padding is stripped before comparing, so texts that differ only in trailing blanks print
  // and report once.
  const std::string shown = res::WithoutPadding(text);
  if (shown == status_) return;
  status_ = shown;
  Event(station::StatusShown{shown});
  progress_.Clear();
  std::fprintf(out_, "%s\n", ui::Printable(shown).c_str());
  std::fflush(out_);
}

void TerminalView::SetProgressRange(int lower, int upper, bool) {
  progress_.SetRange(lower, upper);
  progressLower_ = lower;
  progressUpper_ = upper;
  // Reset to -1 so the first position of a new range is always reported, even when it equals the
  // last one.
  progressPos_ = -1;
}

void TerminalView::SetProgressPos(int position) {
  progress_.SetPos(position);
  // The terminal's progress always moves; only the events skip a repeated position.
  if (events_ == nullptr || position == progressPos_) return;
  progressPos_ = position;
  // e.g. range 0..200 at position 250 reports 200 of 200; a reversed range gives a range of 0 and
  // done 0.
  const long long range = std::max(0, progressUpper_ - progressLower_);
  const long long done = std::clamp<long long>(static_cast<long long>(position) - progressLower_, 0, range);
  // Progress while checking the COM port counts as the search; all other progress counts as the
  // upgrade.
  const auto phase = phase_ == msg::Phase::CheckComPort ? station::ProgressPhase::Search : station::ProgressPhase::Upgrade;
  Event(station::ProgressMoved{phase, done, range});
}

void TerminalView::SetTransferProgress(const msg::TransferProgress& figures) {
  progress_.SetDetail(ui::TransferProgressText(figures));
  Event(station::TransferMoved{figures});
}

void TerminalView::Event(const station::RunEvent& event) {
  if (events_ != nullptr) station::WriteEvent(events_, event);
}

void TerminalView::BoxEvent(const ui::MessageBox& box, bool failure, const char* answer) {
  Event(station::BoxShown{res::Number(box.textId), box.text, failure, answer});
}

void TerminalView::PrintBox(std::FILE* to, const ui::MessageBox& box, const char* suffix) {
  progress_.Clear();
  std::fflush(out_);
  if (box.caption.empty()) {
    std::fprintf(to, "%s%s\n", ui::Printable(Indented(box.text)).c_str(), suffix);
  } else {
    std::fprintf(to, "%s: %s%s\n", ui::Printable(box.caption).c_str(), ui::Printable(Indented(box.text)).c_str(),
                 suffix);
  }
  std::fflush(to);
}

void TerminalView::ShowBox(const ui::MessageBox& box) {
  // Any icon but Information is a failure; its text is kept as the last failure and goes to err_.
  const bool failure = box.icon != ui::BoxIcon::Information;
  if (failure) lastFailure_ = box.text;
  BoxEvent(box, failure);
  PrintBox(failure ? err_ : out_, box, "");
}

bool TerminalView::AskYesNo(const ui::MessageBox& box) {
  const bool yes = AnswerYesNo(box);
  BoxEvent(box, false, yes ? "yes" : "no");
  return yes;
}

bool TerminalView::AnswerYesNo(const ui::MessageBox& box) {
  if (box.textId != res::TextId::SameVersionQuestion) {
    // Only the exit question comes here otherwise: the run closes when it is done, unless
    // a user at the terminal interrupted a download and may take it back.
    if (exitAnswerFd_ < 0) {
      // No answer can come, so Yes is printed and taken.
      PrintBox(out_, box, " [Yes]");
      return true;
    }
    PrintBox(out_, box, "");
    return AskOnTerminal(out_, kExitPrompt, false, exitAnswerFd_);
  }
  // --yes and --no settle the same-version question without asking.
  switch (options_.sameVersion) {
    case SameVersionAnswer::Yes: PrintBox(out_, box, " [Yes]"); return true;
    case SameVersionAnswer::No: PrintBox(out_, box, " [No]"); return false;
    case SameVersionAnswer::AskOnTerminal: break;
  }
  // --info only reads: it asks nothing, and without --yes the same version is a refusal.
  if (!inIsTerminal_ || options_.info) {
    PrintBox(out_, box, " [No]");
    return false;
  }
  PrintBox(out_, box, "");
  return AskOnTerminal(out_, "Upgrade again? [y/N] ", false);
}

bool TerminalView::ConfirmOkCancel(const ui::MessageBox& box) {
  // Starting the command is the confirmation.
  PrintBox(out_, box, "");
  return true;
}

bool TerminalView::AskUpgradeAnother(res::TextId completion) {
  progress_.Clear();
  // The completion text is printed before the hook decides, and the event records its answer as
  // "upgrade" or "exit" only when such a text exists.
  if (res::HasText(completion)) std::fprintf(out_, "%s\n", Indented(res::LoadText(completion)).c_str());
  const bool another = hooks_.upgradeAnother();
  if (res::HasText(completion)) {
    Event(station::BoxShown{res::Number(completion), res::LoadText(completion), false, another ? "upgrade" : "exit"});
  }
  std::fprintf(out_, "You can exit or upgrade another phone now. [%s]\n", another ? "Upgrade" : "Exit");
  std::fflush(out_);
  return another;
}

void TerminalView::CheckEnded(bool passed, const std::string& text) {
  progress_.Clear();
  std::fflush(out_);
  // A passed check goes to out_, a failed one to err_ and is kept as the last failure.
  std::fprintf(passed ? out_ : err_, "%s\n", ui::Printable(text).c_str());
  std::fflush(passed ? out_ : err_);
  if (!passed) lastFailure_ = text;
  Event(station::CheckEnded{text, passed});
  // The hook runs last, after the line and the event.
  hooks_.checkEnded(passed);
}

bool TerminalView::ChooseFirmwareFile(const std::string&, std::string&) {
  // The file comes from the command line; there is no file dialog to run.
  return false;
}

bool TerminalView::RunPortSetup(msg::PortChoice& choice) {
  // Without --port there is no choice, and false is returned.
  if (options_.port.empty()) return false;
  choice.portName = options_.port;
  choice.baudRate = 115200;  // the dialog's hidden speed list always yields its first entry
  return true;
}

void TerminalView::ShowAbout() {
  std::fprintf(out_, "%s Version (v1.0)\n%s\n", res::LoadText(res::TextId::ProgramName).c_str(),
               res::LoadText(res::TextId::Copyright).c_str());
  std::fflush(out_);
}

}  // namespace cli
