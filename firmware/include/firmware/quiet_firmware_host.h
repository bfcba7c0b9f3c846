#pragma once
// The worker's part for reading a firmware file with no worker: no handset found, no start
// options, nothing logged, shown or ended.
#include <string>

#include "firmware/firmware_host.h"

namespace firmware {

class QuietFirmwareHost : public FirmwareHost {
 public:
  explicit QuietFirmwareHost(std::string path) : m_path(std::move(path)) {}

  const std::string& FilePath() const override { return m_path; }
  void ClearFilePath() override {}
  bool HandsetFound() const override { return false; }
  int DevMode() const override { return 0; }
  int AllowDowngrade() const override { return 0; }
  int ForceBoot() const override { return 0; }
  void Log(const std::string&, platform::COLORREF, int) override {}
  std::intptr_t SendWire(const msg::Wire&) override { return 0; }
  void Disconnect() override {}
  void DisconnectShowing(res::TextId) override {}
  void Refused(res::TextId, bool) override {}
  void MarkCandidatePort() override {}

 private:
  std::string m_path;
};

}  // namespace firmware
