#pragma once
// What every front end opens before its dialog: the user's settings and the view of the
// devices (a .reg file when one is named, else the system's, narrowed to the USB
// vendor:product ids of the setting COMPORT/USBIDS, e.g. "0403:6001,0403:6015"; USB modems
// described as the setting COMPORT/MODEMIDS says, e.g. "1234:5678=Velmora VZ USB Modem").
#include <memory>
#include <string>

#include "platform/profile.h"
#include "platform/registry_provider.h"
#include "protocol/download_transfer.h"

namespace ui {

struct FrontEndSetup {
  std::shared_ptr<platform::Profile> profile;            // never null: in memory when the file fails
  std::shared_ptr<platform::RegistryProvider> registry;  // never null
  // DOWNLOAD/COMPRESSION: "best" for libdeflate's strongest level, else zlib's default.
  // DOWNLOAD/PREPARE_AHEAD: "no" makes each segment only once the one before is acknowledged,
  // as earlier versions did (for measurements: the frames are the same).
  protocol::TransferOptions transfer;
  // DOWNLOAD/VERIFY: 1 checks after each completed upgrade that the handset came back running
  // the image's versions (HandsetVerification); 0 or nothing does not.
  bool verify = false;
};

// "best" or "default" (any case); false for any other text, which leaves `compression` alone.
bool ParseCompression(const std::string& text, protocol::Compression& compression);

// Problems are told on standard error, prefixed with `program`; none of them stops the run.
FrontEndSetup OpenFrontEndSetup(const char* program, const std::string& registryFile);

}  // namespace ui
