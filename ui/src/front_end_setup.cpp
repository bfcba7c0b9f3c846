/*
 * Reads the front end's settings from the user profile: the USB serial and modem identifiers that
 * go into the registry provider, and the download's compression, prepare-ahead and verify choices.
 * Each entry that does not parse is reported on stderr, naming the program, its section and its
 * entry, and start-up goes on with the rest.
 */
#include "ui/front_end_setup.h"

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/user_profile.h"
#include "res/text_table.h"

namespace ui {
namespace {

constexpr const char kDeviceSection[] = "COMPORT";
constexpr const char kUsbIdsEntry[] = "USBIDS";
constexpr const char kModemIdsEntry[] = "MODEMIDS";
constexpr const char kDownloadSection[] = "DOWNLOAD";
constexpr const char kCompressionEntry[] = "COMPRESSION";
constexpr const char kPrepareAheadEntry[] = "PREPARE_AHEAD";
constexpr const char kVerifyEntry[] = "VERIFY";

}  // namespace

// The match ignores case, so "BEST" gives Best, and "Default" or an empty text gives Default. Any
// other text returns false and leaves `compression` as it was.
bool ParseCompression(const std::string& text, protocol::Compression& compression) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "best") {
    compression = protocol::Compression::Best;
  } else if (lower == "default" || lower.empty()) {
    compression = protocol::Compression::Default;
  } else {
    return false;
  }
  return true;
}

FrontEndSetup OpenFrontEndSetup(const char* program, const std::string& registryFile) {
  std::string error;
  std::shared_ptr<platform::Profile> profile =
      platform::OpenUserProfile(res::LoadText(res::TextId::ApplicationTitle), &error);
  // With a non-empty error the returned profile is still used for every read below. Only the
  // stderr line tells the user that settings are kept for this run only.
  if (!error.empty()) std::fprintf(stderr, "%s: settings are kept for this run only: %s\n", program, error.c_str());
  // Without the setting every USB serial converter bound to ftdi_sio is a candidate.
  std::vector<platform::UsbId> usbIds;
  const std::string usbIdText = profile->GetString(kDeviceSection, kUsbIdsEntry, "");
  if (!platform::ParseUsbIdList(usbIdText, usbIds)) {
    std::fprintf(stderr, "%s: ignoring the setting %s/%s: \"%s\" is not a list like 0403:6001,0403:6015\n", program,
                 kDeviceSection, kUsbIdsEntry, usbIdText.c_str());
  }
  // USB modems are known by their product string unless the setting names them.
  std::vector<platform::UsbModemName> modemNames;
  const std::string modemText = profile->GetString(kDeviceSection, kModemIdsEntry, "");
  if (!platform::ParseUsbModemNames(modemText, modemNames)) {
    std::fprintf(stderr,
                 "%s: ignoring the setting %s/%s: \"%s\" is not a list like 1234:5678=Velmora VZ USB Modem;1234:5679=...\n",
                 program, kDeviceSection, kModemIdsEntry, modemText.c_str());
  }
  protocol::TransferOptions transfer;
  const std::string compressionText = profile->GetString(kDownloadSection, kCompressionEntry, "");
  if (!ParseCompression(compressionText, transfer.compression)) {
    std::fprintf(stderr, "%s: ignoring the setting %s/%s: \"%s\" is neither best nor default\n", program,
                 kDownloadSection, kCompressionEntry, compressionText.c_str());
  }
  // The default "yes" means a missing entry prepares ahead. Only exact lowercase "yes" or "no" is
  // accepted; other text leaves transfer.prepareAhead as TransferOptions set it.
  const std::string aheadText = profile->GetString(kDownloadSection, kPrepareAheadEntry, "yes");
  if (aheadText == "no" || aheadText == "yes") {
    transfer.prepareAhead = aheadText == "yes";
  } else {
    std::fprintf(stderr, "%s: ignoring the setting %s/%s: \"%s\" is neither yes nor no\n", program,
                 kDownloadSection, kPrepareAheadEntry, aheadText.c_str());
  }
  // The default is "0". Any text other than exactly "1", a rejected one included, ends as verify
  // off in the returned setup.
  const std::string verifyText = profile->GetString(kDownloadSection, kVerifyEntry, "0");
  if (verifyText != "0" && verifyText != "1") {
    std::fprintf(stderr, "%s: ignoring the setting %s/%s: \"%s\" is neither 1 nor 0\n", program, kDownloadSection,
                 kVerifyEntry, verifyText.c_str());
  }
  // The parsed USB id and modem name lists are moved into the registry provider. The last member
  // is true only for the text "1".
  return {profile, platform::MakeRegistryProvider(registryFile, std::move(usbIds), std::move(modemNames)), transfer,
          verifyText == "1"};
}

}  // namespace ui
