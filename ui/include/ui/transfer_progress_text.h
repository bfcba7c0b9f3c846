#pragma once
// The line under the progress bar during a transfer: bytes sent of the total, throughput and
// time left, "—" where a figure is not known yet. For example
//   "12.4 MiB of 29.0 MiB · 52.3 KiB/s · 5:24 left"
#include <string>

#include "res/messages.h"

namespace ui {

std::string TransferProgressText(const msg::TransferProgress& progress);

}  // namespace ui
