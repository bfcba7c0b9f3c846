#pragma once
// A worker stand-in for the firmware objects that answers from plain fields and drops what
// they log and show.
#include <string>

#include "firmware/firmware_host.h"

namespace vzfuzz {

class QuietFirmwareHost : public firmware::FirmwareHost {
 public:
  std::string file_path;
  bool handset_found = false;
  int dev_mode = 0;
  int allow_downgrade = 0;
  int force_boot = 0;
  int disconnects = 0;

  const std::string& FilePath() const override { return file_path; }
  void ClearFilePath() override { file_path.clear(); }
  bool HandsetFound() const override { return handset_found; }
  int DevMode() const override { return dev_mode; }
  int AllowDowngrade() const override { return allow_downgrade; }
  int ForceBoot() const override { return force_boot; }
  void Refused(res::TextId, bool) override {}
  std::intptr_t SendWire(const msg::Wire&) override { return 0; }
  void Disconnect() override { ++disconnects; }
  void DisconnectShowing(res::TextId) override { Disconnect(); }
  void MarkCandidatePort() override {}
  void Log(const std::string&, platform::COLORREF, int) override {}
};

}  // namespace vzfuzz
