/*
 * Formats transfer rate, time left and a one-line summary, showing an em dash for either value
 * equal to the kUnknown sentinel.
 */
#include "ui/transfer_progress_text.h"

#include "platform/format.h"

namespace ui {
namespace {

constexpr const char kUnknown[] = "\u2014";
constexpr double kMiB = 1024.0 * 1024.0;

// Hours appear only from an hour on: 3725 s gives 1:02:05, 125 s gives 2:05.
std::string TimeText(std::uint32_t seconds) {
  if (seconds >= 3600) {
    return platform::StrFormat("%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return platform::StrFormat("%u:%02u", seconds / 60, seconds % 60);
}

}  // namespace

// 1536 bytes per second reads 1.5 KiB/s.
std::string TransferRateText(std::uint32_t bytesPerSecond) {
  return bytesPerSecond == msg::TransferProgress::kUnknown ? std::string(kUnknown)
                                                          : platform::StrFormat("%.1f KiB/s", bytesPerSecond / 1024.0);
}

std::string TimeLeftText(std::uint32_t secondsLeft) {
  return secondsLeft == msg::TransferProgress::kUnknown ? std::string(kUnknown) : TimeText(secondsLeft);
}

std::string TransferProgressText(const msg::TransferProgress& p) {
  const std::string rate = TransferRateText(p.bytesPerSecond);
  const std::string left = TimeLeftText(p.secondsLeft);
  // Bytes are divided by 1048576, so 5242880 bytes show as 5.0 MiB.
  return platform::StrFormat("%.1f MiB of %.1f MiB \u00b7 %s \u00b7 %s left", p.sentBytes / kMiB,
                             p.totalBytes / kMiB, rate.c_str(), left.c_str());
}

}  // namespace ui
