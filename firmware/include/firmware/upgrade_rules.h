#pragma once
// The upgrade eligibility rules: before the handset is switched into download mode, the
// image's versions are compared with the handset's. The MMI rule forbids a downgrade and asks
// when the versions are the same; the stack rule only logs; the boot and hardware rule wants
// the same board, forbids a bootloader downgrade and chooses the send window: the stack part
// only (the image after its 0x20000-byte bootloader area) or the whole image.
#include <cstdint>

#include "firmware/firmware_host.h"
#include "firmware/firmware_image.h"
#include "firmware/firmware_versions.h"

namespace firmware {

// What the rules need from the worker besides the firmware host.
class UpgradeRulesHost : public FirmwareHost {
 public:
  virtual int ForceStack() const = 0;  // m_nForceStack
  // m_nSetupMode: 1 when the bootloader area is sent too, 0 for the stack part only.
  virtual void SetSetupMode(int mode) = 0;
};

class CUpgradeRules {
 public:
  // The bootloader area at the start of every image.
  static constexpr std::uint64_t kBootloaderAreaSize = 0x20000;

  CUpgradeRules(UpgradeRulesHost& host, CFirmwareVersions& versions, CFirmwareImage& image)
      : m_host(host), m_versions(versions), m_image(image) {}

  // The three rules in the dialogue's order, with the start options applied after each:
  // in EMERGENCY mode the MMI rule is skipped; an MMI refusal goes on with m_nAllowDowngrade
  // = 1; a boot refusal goes on with m_nForceBoot = 1, which also makes the window the whole
  // image. True: go on to download mode with the send window set. False: the attempt has been
  // ended with Disconnect() (the image is released then).
  bool RunUpgradeRules();

  // Each rule; true lets the upgrade go on. Refusals are posted to the dialog here.
  bool check_mmi_version();
  bool check_stack_version();
  // On true the send window, m_nSetupMode and m_nTotalSegments are set.
  bool check_bsp_version();

 private:
  bool RefuseBoot(res::TextId text, const std::string& line,
                  platform::COLORREF colour = platform::kColourBlack);
  void SendWholeImage();
  void SendStackOnly();
  void Log(const std::string& text, platform::COLORREF colour = platform::kColourError);

  UpgradeRulesHost& m_host;
  CFirmwareVersions& m_versions;
  CFirmwareImage& m_image;
};

}  // namespace firmware
