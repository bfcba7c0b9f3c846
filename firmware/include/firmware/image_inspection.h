#pragma once
// A firmware file read as START would read it, with no handset: the checks of the chosen file
// and the image load, what they refuse, the version texts and records the scan found, and the
// old binary a package carries.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/version_records.h"
#include "res/text_id.h"

namespace firmware {

struct ImageInspection {
  bool package = false;         // a zip package; otherwise a plain image
  bool oldBinaryFile = false;   // a plain file named as an old binary ("VZ_...")
  // The texts the upgrade would show, in the order it shows them; empty when the image loads.
  std::vector<res::TextId> refusals;
  std::vector<std::uint8_t> image;  // the image as loaded (the package's image entry or the file)
  // The version texts as the log shows them (UTF-8), and the records the scan parsed.
  std::string bspText, mmiText, stackText, nvText;
  bsp_info_s bsp = {};
  version_info_s mmi = {};
  version_info_s stack = {};
  // The old binary for the modem-mode handset: the package's entry or the plain file itself.
  std::string oldBinaryName;
  std::optional<std::vector<std::uint8_t>> oldBinary;
};

// Reads `path` (UTF-8) through the same steps as choosing it and pressing START with no
// handset connected. Any temporary copy of a packed old binary is gone when it returns.
ImageInspection InspectFirmwareFile(const std::string& path);

}  // namespace firmware
