// What a handset runs after it has rebooted into an image it received: its version answers,
// read from the texts inside that image the way the handset's own software reports them.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace vzsim {

// The answers the handset gives to AT+HWVER, at+ggmr, AT+SYSVer and AT+MMI="NV_VER_CHECK".
struct HandsetVersions {
  std::string bsp;
  std::string sw_version;
  std::string sys_version;
  std::string nv;
  bool emergency = false;

  static HandsetVersions of(const SimOptions& options);
  void apply_to(SimOptions& options) const;
};

// The versions after a reboot into `image` (the part of the image that was sent; it begins
// with the bootloader area when `with_bootloader`). Each text the image holds replaces the
// one in `before`; the others stay. `nv` is the NV text the image holds (empty: none).
HandsetVersions received_versions(const std::vector<unsigned char>& image, bool with_bootloader,
                                  const std::string& nv, const HandsetVersions& before);

}  // namespace vzsim
