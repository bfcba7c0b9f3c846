/*
 * Drives one modem-mode upgrade as a fixed sequence of ModemLink steps and sums up how it ended in
 * a ModemPathEnd. Run checks whether the handset answers in its normal mode or in its loader,
 * switches a normal-mode handset into its loader, and then runs the boot check, the erase and the
 * programming. The old binary is read from disk once for the boot check and again for programming,
 * and it is released after each use. The closing commands go only to a handset that started in
 * normal mode with a different NV text. RunModemPath gives START and OPEN back to the dialog
 * unless the link was stopped.
 */
#include "modem/modem_path.h"

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "modem/modem_waits.h"
#include "modem/old_binary.h"
#include "res/fixed_texts.h"

namespace modem {
namespace {

// A file that cannot be opened or read gives nothing; an empty file gives an empty image.
std::optional<std::vector<std::uint8_t>> ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

ModemPathEnd Failed(res::TextId text, bool box, std::string why) {
  return {ModemPathOutcome::Failed, text, box, std::move(why)};
}

ModemPathEnd Stopped() { return {ModemPathOutcome::Stopped, res::TextId::None, false, "stopped"}; }

// Normal mode again after the loader: the directory of the old software goes, then a reset.
void CloseOff(ModemLink& link) {
  // A stop during either settle pause returns at once, before any command goes.
  if (!link.Pause(kModeCommandSettleMs)) return;
  link.OpenModem();
  if (!link.Pause(kModeCommandSettleMs)) return;
  std::array<std::uint8_t, 64> answer{};
  // "EK" within the answer ends the tries; otherwise the port is closed and reopened. AT+SYSReset
  // is sent whether or not any try succeeded.
  for (int attempt = 0; attempt < kDirectoryEraseAttempts && !link.Stopped(); ++attempt) {
    link.WriteModem("AT+MMI=\"USB_DIR_ERASE\"\r");
    answer.fill(0);
    const std::size_t got = link.ReadModem(answer, kAnswerWaitMs);
    if (MarkerWithin(std::span(answer.data(), got), "EK")) break;
    link.CloseModem();
    link.Pause(kDirectoryEraseReopenMs);
    link.OpenModem();
    link.Pause(kDirectoryEraseReopenMs);
  }
  link.WriteModem("AT+SYSReset\r\n");
  link.Pause(kResetTakesMs);
  link.CloseModem();
}

ModemPathEnd Run(ModemLink& link, const std::string& imagePath, const ModemPlan& plan, ModemPathEvents& events) {
  link.ReuseRememberedPort(true);
  const bool mmiMode = link.CheckMmiMode();
  // LoaderAnswers runs only when the normal-mode check failed, so a handset already in its loader
  // goes straight on to the boot check.
  if (!mmiMode && !link.LoaderAnswers()) {
    return Failed(res::TextId::ModemNotAnswering, true, "the handset answers neither in its normal mode nor in its loader");
  }
  link.ReuseRememberedPort(false);
  bool nvDiffers = false;
  if (mmiMode) {
    nvDiffers = !link.HoldsNvText(plan.nvText);
    link.Pause(kModeCommandSettleMs);
    link.OpenModem();
    link.Pause(kModeCommandSettleMs);
    link.WriteModem("AT+MMI=\"USB_DOWNLOAD\"\r");
    link.Pause(kUsbDownloadTakesMs);
    link.CloseModem();
  }
  // Taken in both cases, including when the handset was already in its loader.
  link.Pause(kLoaderRestartMs);
  if (link.Stopped()) return Stopped();

  auto image = ReadImage(imagePath);
  if (!image) return Failed(res::TextId::FileMissing, true, "the old binary cannot be read");
  const bool eraseBoot = link.CheckBoot(*image, plan.eraseBoot, events);
  image.reset();

  if (FlashResult erased = link.EraseSectors(plan.lastSector, eraseBoot, events); !erased.ok) {
    if (link.Stopped()) return Stopped();
    // An erase without a text of its own ends on the status line, which holds one line.
    const bool quiet = erased.text == res::TextId::None;
    return Failed(quiet ? res::TextId::UpgradeFailedOneLine : erased.text, !quiet, erased.why);
  }
  link.Pause(kEraseToProgramMs);

  image = ReadImage(imagePath);
  if (!image) return Failed(res::TextId::FileMissing, true, "the old binary cannot be read");
  // A programming failure is always shown in a box with the link's text.
  if (FlashResult programmed = link.ProgramImage(*image, events); !programmed.ok) {
    if (link.Stopped()) return Stopped();
    return Failed(programmed.text, true, programmed.why);
  }
  image.reset();

  link.ReuseRememberedPort(true);
  // Any other handset ends right after programming, with no directory erase and no reset.
  if (mmiMode && nvDiffers) CloseOff(link);
  if (link.Stopped()) return Stopped();
  events.SetProgressColour(kCompletedBarColour);
  events.SetStatusText(res::text::kUpgradeCompleted);
  return {};
}

}  // namespace

// A stopped path leaves the dialog's controls alone; a failed one gives START and OPEN back, and a
// completed one also shows START.
ModemPathEnd RunModemPath(ModemLink& link, const std::string& imagePath, const ModemPlan& plan, ModemPathEvents& events) {
  ModemPathEnd end = Run(link, imagePath, plan, events);
  if (end.outcome == ModemPathOutcome::Stopped) return end;
  events.EnableStartOpen(true);
  if (end.outcome == ModemPathOutcome::Completed) events.ShowStart();
  return end;
}

}  // namespace modem
