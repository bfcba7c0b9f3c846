/*
 * Runs the image checks on a file with no handset attached. They go through a host that records
 * refusal texts instead of showing them. Everything found is gathered into one ImageInspection:
 * any old binary the file check located, the loaded image bytes with their version texts and
 * parsed records, the zip view of the file, and the refusals in the order they were raised.
 */
#include "firmware/image_inspection.h"

#include <filesystem>

#include "byte_text.h"
#include "firmware/firmware_image.h"
#include "firmware/firmware_versions.h"
#include "firmware/quiet_firmware_host.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "zip_package.h"

namespace firmware {
namespace {

// The worker's part as the file checks see it before any handset is found: it keeps the
// texts that would be shown.
class InspectionHost : public QuietFirmwareHost {
 public:
  using QuietFirmwareHost::QuietFirmwareHost;

  // Both kinds of refusal go into one list, in the order raised. The button flag is dropped.
  void Refused(res::TextId text, bool) override { refusals.push_back(text); }
  void DisconnectShowing(res::TextId text) override { refusals.push_back(text); }

  std::vector<res::TextId> refusals;
};

std::string Shown(const char* slot, std::size_t size) { return platform::Latin1ToUtf8(SlotString(slot, size)); }

template <std::size_t N>
std::string Shown(const char (&slot)[N]) {
  return Shown(slot, N);
}

// Reads the whole regular file. A file that will not open, or a short read, gives nothing rather
// than partial bytes.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
  std::uint64_t size = 0;
  std::FILE* file = platform::OpenRegularFile(path, size);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  const bool whole = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!whole) return std::nullopt;
  return bytes;
}

std::string FileName(const std::string& path) {
  // The UTF-8 bytes of the file name are copied unchanged into a std::string.
  const std::u8string name = platform::PathFromUtf8(path).filename().u8string();
  return {name.begin(), name.end()};
}

}  // namespace

ImageInspection InspectFirmwareFile(const std::string& path) {
  ImageInspection result;
  InspectionHost host(path);
  CFirmwareVersions versions(host);
  CFirmwareImage image(host, versions);

  const bool chosen = image.check_chosen_file();
  // The old binary is reported whenever the file check found one, even if the check then failed.
  if (image.m_bOldBinary) {
    result.oldBinaryName = FileName(image.m_strOldBinaryPath);
    result.oldBinary = ReadWhole(image.m_strOldBinaryPath);
    // True when the old binary found is the chosen file itself.
    result.oldBinaryFile = image.m_strOldBinaryPath == path;
  }
  // The image fields are filled only when the file check passes and load_image succeeds. Otherwise
  // they keep their defaults.
  if (chosen && image.load_image()) {
    result.image.assign(image.m_pImageBase, image.m_pImageBase + image.m_nImageSize);
    result.bspText = Shown(versions.m_szBspText);
    result.mmiText = Shown(versions.m_szMmiText);
    result.stackText = Shown(versions.m_szStackText);
    result.nvText = Shown(versions.m_szBinaryNvVer);
    result.bsp = versions.m_binBsp;
    result.mmi = versions.m_binMmi;
    result.stack = versions.m_binStack;
  }
  // The package view is opened on the chosen path whatever the checks decided.
  result.package = ZipPackage().Open(path);
  result.refusals = std::move(host.refusals);
  return result;
}

}  // namespace firmware
