#pragma once
// Parsed version records of the image and of the handset. A record set to {} is empty.
#include <cstdint>

namespace firmware {

// One MMI or stack version.
struct version_info_s {
  bool valid;
  bool emergency;      // handset stack only: the handset is in EMERGENCY mode
  std::int32_t type;   // stack: 2 "VEL_", 1 "TLM_"; MMI: 2 when "VL" follows, else 0
  std::int32_t mode;   // stack: 1 "NORMAL"; MMI: 1 "ML", 2 "GL"
  char text[256];      // stack records: the version string from its leading word on
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t build;
  bool time_valid;
  std::uint8_t month;  // 1 = January ... 12 = December, 0 for the placeholder "KKK"
  std::uint8_t day;
  std::int32_t year;
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
};

// One BSP (bootloader and board) version.
struct bsp_info_s {
  bool valid;
  char text[64];           // the first 64 bytes of the BSP string, unchanged
  std::int32_t base;       // 'S', 'T' or 0
  std::int32_t standard;   // '1'...'9', or '0' when not acceptable
  std::int32_t type;       // boot type character, or 0
  std::int32_t variant;    // 'A', 'B' or 0
  std::int32_t hw[7];      // hardware characters 5 to 11
  std::uint32_t major;     // bootloader version
  std::uint32_t minor;
  std::uint32_t build;
};

}  // namespace firmware
