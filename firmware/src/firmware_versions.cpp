// The scan of the image for its version texts.
#include <algorithm>
#include <cstring>

#include "byte_text.h"
#include "firmware/firmware_versions.h"
#include "platform/format.h"
#include "platform/utf8.h"
#include "res/messages.h"
#include "res/text_table.h"

namespace firmware {
namespace {

constexpr std::string_view kStackMarker = "A0712639-C1F7-43ad-887E-42BA1473A4BB";
constexpr std::size_t kCopyLength = CFirmwareVersions::kSlotSize - 1;

// Fills a slot with up to `length` image bytes from `at`, stopping at the end of the image;
// the rest of the slot is zero.
void FillSlot(char (&slot)[CFirmwareVersions::kSlotSize], const std::uint8_t* image,
              std::uint64_t size, std::uint64_t at, std::size_t length) {
  std::memset(slot, 0, sizeof(slot));
  const std::uint64_t available = at < size ? size - at : 0;
  std::memcpy(slot, image + at, static_cast<std::size_t>(std::min<std::uint64_t>(length, available)));
}

std::string Shown(const char* slot) {
  return platform::Latin1ToUtf8(SlotString(slot, CFirmwareVersions::kSlotSize));
}

const char* PassFail(bool passed) { return passed ? "pass" : "fail"; }

constexpr std::uint64_t kLow7Bits = 0x7F7F7F7F7F7F7F7FULL;

// Per byte of a word: the high bit set exactly where the byte is zero.
std::uint64_t ZeroBytes(std::uint64_t word) { return ~(((word & kLow7Bits) + kLow7Bits) | word | kLow7Bits); }

std::uint64_t EveryByte(char c) { return 0x0101010101010101ULL * static_cast<unsigned char>(c); }

// Non-zero when some byte of `first` is `a` and the same byte of `second` (the word one byte
// further on) is `b`.
std::uint64_t PairBytes(std::uint64_t first, std::uint64_t second, char a, char b) {
  return ZeroBytes(first ^ EveryByte(a)) & ZeroBytes(second ^ EveryByte(b));
}

}  // namespace

void CFirmwareVersions::Log(const std::string& text, platform::COLORREF colour) {
  m_host.Log(text, colour, platform::LOG_PLAIN);
}

void CFirmwareVersions::PostRefusal(res::TextId text) {
  m_host.Refused(text, true);
}

void CFirmwareVersions::ResetUpgradeState() {
  m_binStack = {};
  m_binMmi = {};
  m_binBsp = {};
  m_pkgBsp = {};
  m_tgtStack = {};
  m_tgtMmi = {};
  m_tgtBsp = {};
}

// Tests the marker words at every offset in [from, to); a later match overwrites its slot.
// Eight offsets are looked at together first: only a word holding the first two bytes of a
// marker somewhere ("A0", "VZ", " S", "NV") is tested byte by byte. `to` lies at least 37
// bytes before the end of the image, so the word starting one byte later is inside it.
void CFirmwareVersions::scan_offsets(const std::uint8_t* image, std::uint64_t size, std::uint64_t from,
                                     std::uint64_t to) {
  std::uint64_t o = from;
  for (; o + 8 <= to; o += 8) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, image + o, 8);
    std::memcpy(&second, image + o + 1, 8);
    if ((PairBytes(first, second, 'A', '0') | PairBytes(first, second, 'V', 'Z') |
         PairBytes(first, second, ' ', 'S') | PairBytes(first, second, 'N', 'V')) == 0) {
      continue;
    }
    for (std::uint64_t k = o; k < o + 8; ++k) scan_offset(image, size, k);
  }
  for (; o < to; ++o) scan_offset(image, size, o);
}

void CFirmwareVersions::scan_offset(const std::uint8_t* image, std::uint64_t size, std::uint64_t o) {
  const std::uint8_t* at = image + o;
  switch (*at) {
    case 'A':
      if (std::memcmp(at, kStackMarker.data(), kStackMarker.size()) == 0) {
        FillSlot(m_szStackText, image, size, o + kStackMarker.size(), kCopyLength);
        Log(platform::StrFormat("@@Binary MMI ver : %s\n", Shown(m_szStackText).c_str()));
      }
      break;
    case 'V':
      if (std::memcmp(at, "VZM_v", 5) == 0) {
        FillSlot(m_szMmiText, image, size, o, kCopyLength);
        Log(platform::StrFormat("@@Binary ver : %s\n", Shown(m_szMmiText).c_str()));
      }
      break;
    case ' ':
      if (std::memcmp(at, " SOCM", 5) == 0) {
        FillSlot(m_szMmiText, image, size, o, kCopyLength);
        Log(platform::StrFormat("@@Binary ver : %s\n", Shown(m_szMmiText).c_str()));
      }
      break;
    case 'N':
      if (std::memcmp(at, "NV_VER", 6) == 0) {
        FillSlot(m_szNvText, image, size, o, kCopyLength);
        Log(platform::StrFormat("@@Binary NV ver : %s\n", Shown(m_szNvText).c_str()));
      }
      break;
    default:
      break;
  }
}

void CFirmwareVersions::take_nv_version() {
  std::memset(m_szBinaryNvVer, 0, sizeof(m_szBinaryNvVer));
  const bool found = ByteText({m_szNvText, kSlotSize}).find(0, "NV_VER") != ByteText::npos;
  if (found) std::memcpy(m_szBinaryNvVer, m_szNvText + 6, 4);
  Log(platform::StrFormat("bianry MMI NV version check parse bsp ver : %s\n", PassFail(found)),
      platform::kColourBlack);
}

// The stack text does not begin with "VZ_SOC". In development mode the stack parse is left to
// fail (text 153); otherwise the image is refused as not meant for this handset (text 138).
bool CFirmwareVersions::refuse_foreign_stack() {
  if (m_host.DevMode() == 1) {
    std::memcpy(m_szStackText, "EMERENCY", 9);
    return false;
  }
  m_host.ClearFilePath();
  PostRefusal(res::TextId::ImageNotForHandset);
  const auto* stack = reinterpret_cast<const unsigned char*>(m_szStackText);
  Log(platform::StrFormat("Wrong Image loaded, Delimiter[0]=[%02x],Delimiter[1]=[%02x],Delimiter[2]=[%02x],",
                          stack[0], stack[1], stack[2]));
  return true;
}

bool CFirmwareVersions::scan_image_versions(const std::uint8_t* image, std::uint64_t size) {
  std::memset(m_szBspText, 0, kSlotSize);
  std::memset(m_szStackText, 0, kSlotSize);
  std::memset(m_szMmiText, 0, kSlotSize);
  std::memset(m_szNvText, 0, kSlotSize);
  m_binStack = {};
  m_binMmi = {};
  m_binBsp = {};

  if (size >= kScanTail) {
    // Offsets 0 ... size - 38; the BSP text is taken in its place among them, at offset 85.
    const std::uint64_t end = size - kScanTail + 1;
    scan_offsets(image, size, 0, std::min<std::uint64_t>(end, kBspOffset));
    if (end > kBspOffset) {
      FillSlot(m_szBspText, image, size, kBspOffset, kSlotSize);
      Log(platform::StrFormat("@@Binary BSP ver : %s\n", Shown(m_szBspText).c_str()));
      scan_offsets(image, size, kBspOffset, end);
    }
  }

  const bool mmi_parsed = parse_mmi_version({m_szMmiText, kSlotSize}, VersionSide::Image);
  Log(platform::StrFormat("bianry MMI version check parse bsp ver : %s\n", PassFail(mmi_parsed)),
      platform::kColourBlack);

  take_nv_version();

  const bool bsp_parsed = parse_bsp_ver({m_szBspText, kSlotSize}, BspSide::Image);
  Log(platform::StrFormat("bianry check parse bsp ver : %s\n", PassFail(bsp_parsed)), platform::kColourBlack);
  if (!m_binBsp.valid) {
    Log("WM_USER_BTN_CTRL BTN_ENABLE IDS_WRONG_BSP_VER occur\n");
    PostRefusal(res::TextId::IDS_WRONG_BSP_VER);
    return false;
  }

  if (std::memcmp(m_szStackText, "VZ_SOC", 6) != 0 && refuse_foreign_stack()) return false;

  if (!parse_binary_stack_version({m_szStackText, kSlotSize})) {
    Log("failed to binary parsing - 1\n");
    PostRefusal(res::TextId::ImageVersionUnknown);
    return false;
  }

  if (m_host.DevMode() == 1) {
    const std::string info = platform::StrFormat(
        " <<< Binary Version Information >>>\n\n MMI Ver: %s\n\n Stack Ver : %s\n\n Boot Ver : %s",
        Shown(m_szMmiText).c_str(), Shown(m_szStackText).c_str(), Shown(m_szBspText).c_str());
    m_host.SendToDialog(msg::ShowInfoBox{info});
  } else {
    Log("Velmora_VZ Stack S/W Image loaded\n", platform::kColourBlack);
  }
  return true;
}

}  // namespace firmware
