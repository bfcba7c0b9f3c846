#pragma once
// The line under the progress bar during a transfer: bytes sent of the total, throughput and
// time left, "—" where a figure is not known yet. For example
//   "12.4 MiB of 29.0 MiB · 52.3 KiB/s · 5:24 left"
#include <string>

#include "res/messages.h"

namespace ui {

std::string TransferProgressText(const msg::TransferProgress& progress);
// Its parts: "12.3 KiB/s", and the time left as "m:ss" (or "h:mm:ss"); a dash when unknown.
std::string TransferRateText(std::uint32_t bytesPerSecond);
std::string TimeLeftText(std::uint32_t secondsLeft);

}  // namespace ui
