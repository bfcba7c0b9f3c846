#pragma once
// A stand-in for the upgrade worker: records what the firmware objects log, post, send and
// end, and answers their questions from plain fields.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "firmware/firmware_host.h"
#include "res/messages.h"

struct LogLine {
  std::string text;
  platform::COLORREF colour;
  int kind;
};

class FakeHost : public firmware::FirmwareHost {
 public:
  std::string file_path;
  bool handset_found = false;
  int dev_mode = 0;
  int allow_downgrade = 0;
  int force_boot = 0;
  // What the worker's Disconnect does to the image (release it); set by the test.
  std::function<void()> on_disconnect;

  std::vector<LogLine> logs;
  std::vector<std::intptr_t> refusals;  // text numbers refused with the buttons given back
  std::vector<int> disconnects;
  std::vector<std::string> info_boxes;
  int candidate_marks = 0;

  const std::string& FilePath() const override { return file_path; }
  void ClearFilePath() override { file_path.clear(); }
  bool HandsetFound() const override { return handset_found; }
  int DevMode() const override { return dev_mode; }
  int AllowDowngrade() const override { return allow_downgrade; }
  int ForceBoot() const override { return force_boot; }

  void Log(const std::string& text, platform::COLORREF colour, int kind) override {
    logs.push_back({text, colour, kind});
  }
  void Refused(res::TextId text, bool) override { refusals.push_back(static_cast<std::intptr_t>(res::Number(text))); }
  std::intptr_t SendWire(const msg::Wire& m) override {
    if (m.message == msg::WM_USER_SHOW_INFO_BOX) info_boxes.push_back(msg::ShowInfoBox::Decode(m.wParam, m.lParam).text);
    return 0;
  }
  void Disconnect() override { Disconnected(0); }
  void DisconnectShowing(res::TextId text) override { Disconnected(static_cast<int>(res::Number(text))); }
  void Disconnected(int reason) {
    disconnects.push_back(reason);
    if (on_disconnect) on_disconnect();
  }
  void MarkCandidatePort() override { candidate_marks++; }

  bool Logged(const std::string& text) const {
    return std::any_of(logs.begin(), logs.end(), [&](const LogLine& l) { return l.text == text; });
  }
  const LogLine* Find(const std::string& text) const {
    for (const LogLine& l : logs) if (l.text == text) return &l;
    return nullptr;
  }
  void Clear() {
    logs.clear();
    refusals.clear();
    disconnects.clear();
    info_boxes.clear();
    candidate_marks = 0;
  }
};
