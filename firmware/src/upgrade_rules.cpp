/*
 * Decides, from the image and handset version records, whether an upgrade goes ahead and which
 * part of the image is sent. RunUpgradeRules checks the MMI versions unless the handset is in
 * emergency mode, then the stack versions, then the bootloader (BSP) versions. The BSP check also
 * sets the image object's send pointer, send size and segment count, and the host's setup mode.
 * Host settings relax the rules: AllowDowngrade overrides a failed MMI check, development mode
 * permits lower versions, and ForceBoot sends the whole image whatever the BSP check said.
 */
#include "firmware/upgrade_rules.h"

#include <ctime>
#include <tuple>

#include "platform/format.h"
#include "res/messages.h"

namespace firmware {

namespace {

using platform::StrFormat;

using res::TextId;

// std::tie compares field by field, so 2.0.0 is greater than 1.9.99 because major decides first.
auto Version(const version_info_s& v) { return std::tie(v.major, v.minor, v.build); }

auto DateTime(const version_info_s& v) {
  return std::tie(v.year, v.month, v.day, v.hour, v.minute, v.second);
}

// The build date-time in seconds since 1970, read as local time without daylight saving;
// the low 32 bits, as the log shows them.
int LocalSeconds(const version_info_s& v) {
  std::tm tm{};
  tm.tm_year = v.year - 1900;
  tm.tm_mon = v.month - 1;
  tm.tm_mday = v.day;
  tm.tm_hour = v.hour;
  tm.tm_min = v.minute;
  tm.tm_sec = v.second;
  tm.tm_isdst = 0;
  // The time_t is cut to its low 32 bits and reinterpreted as int, so a failed mktime's -1 still
  // shows as -1.
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(std::mktime(&tm))));
}

std::string TimeLine(const char* side, const version_info_s& v) {
  return StrFormat("%s mmi time [%d][%d][%d][%d][%d][%d][%d]\n", side, v.year, v.month, v.day, v.hour,
                   v.minute, v.second, LocalSeconds(v));
}

std::string VersionLine(const char* what, const version_info_s& v) {
  return StrFormat("%s [%d][%d][%d]\n", what, static_cast<int>(v.major), static_cast<int>(v.minor),
                   static_cast<int>(v.build));
}

}  // namespace

void CUpgradeRules::Log(const std::string& text, platform::COLORREF colour) {
  m_host.Log(text, colour, platform::LOG_PLAIN);
}

bool CUpgradeRules::RunUpgradeRules() {
  // Emergency mode skips the MMI check. A failure is overridden only when AllowDowngrade is
  // exactly 1; any other value disconnects.
  if (!m_versions.m_tgtStack.emergency && !check_mmi_version()) {
    if (m_host.AllowDowngrade() != 1) {
      Log("@@check_mmi_version false\n");
      m_host.Disconnect();
      return false;
    }
    Log("@@강제 업그레이드 합니다\n");
  }
  check_stack_version();
  // check_bsp_version also chooses the range to send, so it runs even under ForceBoot. A forced
  // boot then resets the range to the whole image.
  const bool boot_allowed = check_bsp_version();
  if (m_host.ForceBoot() != 1) {
    if (boot_allowed) return true;
    Log("@@check_bsp_version false\n");
    m_host.Disconnect();
    return false;
  }
  Log("Bootloader 강제 업그레이드\n");
  SendWholeImage();
  Log(StrFormat("Bootloader 영역까지 전부 전송합니다 [%d]\n", static_cast<int>(m_image.m_nTotalSegments)));
  return true;
}

bool CUpgradeRules::check_mmi_version() {
  const version_info_s& bin = m_versions.m_binMmi;
  const version_info_s& tgt = m_versions.m_tgtMmi;
  // Type and mode must match and both sides must have parsed, or the check refuses before any
  // numbers are compared.
  if (!bin.valid || !tgt.valid || bin.type != tgt.type || bin.mode != tgt.mode) {
    m_host.Refused(TextId::VersionsUnknown, true);
    return false;
  }
  Log(VersionLine("binary mmi ver", bin));
  Log(VersionLine("target mmi ver", tgt));

  // A higher image version upgrades. A lower one is allowed only when DevMode is non-zero.
  if (Version(bin) > Version(tgt)) return true;
  if (Version(bin) < Version(tgt)) {
    if (m_host.DevMode() != 0) {
      Log("Development mode enable. force down-grade");
      return true;
    }
    m_host.Refused(TextId::LowerVersion, true);
    Log("MMI version is lower than Binary version. Downgrade is not allowed\n", platform::kColourBlack);
    return false;
  }

  // Equal versions fall to the build date-time. On an exact match the user is asked, and only Yes
  // continues. An older image build still returns true; a newer one only adds a log line.
  Log(TimeLine("binary", bin));
  Log(TimeLine("target", tgt));
  if (DateTime(bin) == DateTime(tgt)) {
    Log("MMI 버전과 컴파일 시간이 같음");
    if (m_host.SendToDialog(msg::AskYesNo{TextId::SameVersionQuestion}) == msg::kIdYes) {
      Log("동일 버전, 사용자가 업그레이드 계속 요구");
      return true;
    }
    Log("동일 버전 사용자가 업그레이드 안하도록 요구");
    return false;
  }
  if (DateTime(bin) > DateTime(tgt)) Log("MMI 버전 같지만, 컴파일 시간이 유효");
  return true;
}

bool CUpgradeRules::check_stack_version() {
  const version_info_s& bin = m_versions.m_binStack;
  const version_info_s& tgt = m_versions.m_tgtStack;
  // A forced stack upgrade and emergency mode both pass before the records are compared.
  if (m_host.ForceStack() == 1) {
    Log("Stack 강제 업그레이드\n");
    return true;
  }
  if (tgt.emergency) {
    Log("Velmora VZ EMERGENCY boot mode\n", platform::kColourBlack);
    return true;
  }
  if (bin.valid && tgt.valid) {
    Log(VersionLine("binary stack ver", bin));
    Log(VersionLine("target stack ver", tgt));
    // Equal stack versions pass, whereas equal MMI versions go on to the date check.
    if (Version(bin) >= Version(tgt)) return true;
    if (m_host.DevMode() != 0) {
      Log("Development mode enable. force down-grade");
      return true;
    }
    Log("S/W version is lower than Binary version. Downgrade is not allowed\n", platform::kColourBlack);
    return false;
  }
  // Any unparsed side fails. The three messages differ only in which side they name.
  if (!bin.valid && !tgt.valid) {
    Log("Velmora VZ stack version and Binary stack version is unknown. Can't Upgrade\n", platform::kColourBlack);
  } else if (!bin.valid) {
    Log("Binary stack version is unknown. Can't Upgrade. Check Binary image\n", platform::kColourBlack);
  } else {
    Log("Velmora VZ stack version is unknown. Can't Upgrade. contact QOVA\n", platform::kColourBlack);
  }
  return false;
}

bool CUpgradeRules::check_bsp_version() {
  const bsp_info_s& bin = m_versions.m_binBsp;
  const bsp_info_s& tgt = m_versions.m_tgtBsp;
  // The checks run in this order: both sides unknown, image unknown, handset unknown, then base,
  // standard, type and the seven hardware bytes must each match exactly. The first difference
  // refuses.
  if (!bin.valid && !tgt.valid) {
    return RefuseBoot(TextId::BothBootloadersUnknown,
                      "Velmora_VZ Bootloader version and Binary Bootloader version is unknown. Can't Upgrade\n");
  }
  if (!bin.valid) {
    return RefuseBoot(TextId::ImageBootloaderUnknown, "Binary Bootloader version is unknown. Can't Upgrade. Check Binary image\n");
  }
  if (!tgt.valid) {
    return RefuseBoot(TextId::HandsetBootloaderUnknown,
                      "Velmora_VZ-MINI Bootloader version is unknown. Can't Upgrade. Reboot and reconnect "
                      "Velmora VZ-MINI and try again\n");
  }
  if (bin.base != tgt.base) return RefuseBoot(TextId::BaseMismatch, "Velmora_VZ Base Miss match, check BINARY\n");
  if (bin.standard != tgt.standard) {
    return RefuseBoot(TextId::StandardMismatch, "Velmora_VZ standard information Miss match, check BINARY\n");
  }
  if (bin.type != tgt.type) return RefuseBoot(TextId::TypeMismatch, "Velmora_VZ type Miss match, check BINARY\n");
  for (int i = 0; i < 7; ++i) {
    if (bin.hw[i] != tgt.hw[i]) {
      return RefuseBoot(TextId::HardwareUpgradeRequired, StrFormat("Velmora_VZ H/W[%d] is miss-match. H/W upgrade is required \n", i),
                        platform::kColourError);
    }
  }

  // Equal bootloader majors send only the stack, a higher image major sends everything, and a
  // lower one refuses. Minor and build are not compared here.
  if (bin.major == tgt.major) {
    // Same bootloader: only the stack after the bootloader area goes. An image that ends
    // with its bootloader area has nothing to send then.
    if (m_image.m_nImageSize <= kBootloaderAreaSize) {
      return RefuseBoot(TextId::NothingToSend, "Binary image holds no stack area after the bootloader, nothing to send\n");
    }
    SendStackOnly();
    Log(StrFormat("Stack 영역만 전송합니다 [%d]\n", static_cast<int>(m_image.m_nTotalSegments)));
    return true;
  }
  Log(StrFormat("Binary[BootVer]=%d\tTarget[BootVer]=%d\n", static_cast<int>(bin.major),
                static_cast<int>(tgt.major)));
  if (bin.major > tgt.major) {
    SendWholeImage();
    Log(StrFormat("Bootloader 영역까지 전부 전송합니다 [%d]\n", static_cast<int>(m_image.m_nTotalSegments)));
    return true;
  }
  return RefuseBoot(TextId::BootloaderDowngrade,
                    "Velmora_VZ Bootloader version is higher than BINARY version. Downgrade is not allowed\n");
}

// A boot refusal leaves the dialog's buttons disabled in development mode.
bool CUpgradeRules::RefuseBoot(TextId text, const std::string& line, platform::COLORREF colour) {
  // Refused receives true unless DevMode is exactly 1.
  m_host.Refused(text, m_host.DevMode() != 1);
  Log(line, colour);
  return false;
}

void CUpgradeRules::SendWholeImage() {
  // The whole image goes in setup mode 1, and the segment count is derived from the send size.
  m_image.m_pSendPtr = m_image.m_pImageBase;
  m_image.m_nSendSize = m_image.m_nImageSize;
  m_host.SetSetupMode(1);
  m_image.m_nTotalSegments = CFirmwareImage::CountSegments(m_image.m_nSendSize);
}

void CUpgradeRules::SendStackOnly() {
  // Skips the bootloader area and uses setup mode 0. check_bsp_version has already ensured the
  // image is larger than that area, so the subtraction does not wrap.
  m_image.m_pSendPtr = m_image.m_pImageBase + kBootloaderAreaSize;
  m_image.m_nSendSize = m_image.m_nImageSize - kBootloaderAreaSize;
  m_host.SetSetupMode(0);
  m_image.m_nTotalSegments = CFirmwareImage::CountSegments(m_image.m_nSendSize);
}

}  // namespace firmware
