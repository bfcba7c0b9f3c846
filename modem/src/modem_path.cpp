#include "modem/modem_path.h"

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "modem/old_binary.h"

namespace modem {
namespace {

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
  if (!link.Pause(3000)) return;
  link.OpenModem();
  if (!link.Pause(3000)) return;
  std::array<std::uint8_t, 64> answer{};
  for (int attempt = 0; attempt < 20 && !link.Stopped(); ++attempt) {
    link.WriteModem("AT+MMI=\"USB_DIR_ERASE\"\r");
    answer.fill(0);
    const std::size_t got = link.ReadModem(answer, 300);
    if (MarkerWithin(std::span(answer.data(), got), "EK")) break;
    link.CloseModem();
    link.Pause(500);
    link.OpenModem();
    link.Pause(500);
  }
  link.WriteModem("AT+SYSReset\r\n");
  link.Pause(1000);
  link.CloseModem();
}

ModemPathEnd Run(ModemLink& link, const std::string& imagePath, bool imageLoaded, ModemPathEvents& events) {
  link.reuse = true;
  link.CheckMmiMode();
  if (!link.mmiMode && link.ProbeDownloadMode()) {
    return Failed(res::TextId::ModemNotAnswering, true, "the handset answers neither in its normal mode nor in its loader");
  }
  link.reuse = false;
  if (link.mmiMode) {
    link.CheckNvVersion();
    link.Pause(3000);
    link.OpenModem();
    link.Pause(3000);
    link.WriteModem("AT+MMI=\"USB_DOWNLOAD\"\r");
    link.Pause(4000);
    link.CloseModem();
  }
  link.Pause(12000);  // the handset restarts into its loader
  if (link.Stopped()) return Stopped();

  auto image = imageLoaded ? ReadImage(imagePath) : std::nullopt;
  if (!image) return Failed(res::TextId::FileMissing, true, "the old binary cannot be read");
  link.CheckBoot(*image, events);
  image.reset();

  if (FlashResult erased = link.EraseSectors(events); !erased.ok) {
    if (link.Stopped()) return Stopped();
    const bool quiet = erased.text == res::TextId::None;
    return Failed(quiet ? res::TextId::UpgradeFailed : erased.text, !quiet, erased.why);
  }
  link.Pause(3000);

  image = imageLoaded ? ReadImage(imagePath) : std::nullopt;
  if (!image) return Failed(res::TextId::FileMissing, true, "the old binary cannot be read");
  if (FlashResult programmed = link.ProgramImage(*image, events); !programmed.ok) {
    if (link.Stopped()) return Stopped();
    return Failed(programmed.text, true, programmed.why);
  }
  image.reset();

  link.reuse = true;
  if (link.mmiMode && link.nvDiffers) CloseOff(link);
  if (link.Stopped()) return Stopped();
  events.SetProgressColour(kCompletedBarColour);
  events.SetStatusText(kUpgradeCompleted);
  link.mmiMode = false;
  link.nvDiffers = false;
  return {};
}

}  // namespace

ModemPathEnd RunModemPath(ModemLink& link, const std::string& imagePath, bool imageLoaded, ModemPathEvents& events) {
  ModemPathEnd end = Run(link, imagePath, imageLoaded, events);
  if (end.outcome == ModemPathOutcome::Stopped) return end;
  events.EnableStartOpen(true);
  if (end.outcome == ModemPathOutcome::Completed) events.ShowStart();
  return end;
}

}  // namespace modem
