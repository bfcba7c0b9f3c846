/*
 * Implements UpgradeRulesHost for the tests. Every option getter returns a public field that a
 * test sets directly. Every action taken by the rules or reply parsers (a refusal box, a sent
 * message, a disconnect, a log line) is appended to a vector in call order, for comparison
 * afterwards. MarkCandidatePort forwards the host's own candidate list, port-fixed flag, retry
 * count and baud rate to devlink::MarkCandidatePort, so reply tests see the marks the port search
 * would set.
 */
#pragma once
// A worker stand-in for the rules and the handset replies: options to set, and a record of
// what was refused, sent, logged and ended. Its candidate mark is the port search's.
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/upgrade_rules.h"
#include "link/port_discovery.h"

namespace rulestest {

// One window message as its three fields. The defaulted == lets whole vectors of them compare in
// EXPECT_EQ.
struct Message {
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  bool operator==(const Message&) const = default;
};

struct Line {
  std::string text;
  platform::COLORREF colour;
};

class RulesHost : public firmware::UpgradeRulesHost {
 public:
  // Worker state
  int m_nDevMode = 0;
  int m_nAllowDowngrade = 0;
  int m_nForceBoot = 0;
  int m_nForceStack = 0;
  int m_nSetupMode = -1;  // -1: never set
  // What SendWire returns. Tests set kIdYes or kIdNo to answer the same-version question. The
  // default 7 is what rows that set nothing get.
  std::intptr_t answer = 7;
  bool m_bPortFixed = false;
  int m_nCurConnectRetry = 0;
  int m_nBaudRate = 115200;
  std::vector<devlink::port_info_s> candidates;

  // What happened
  std::vector<Message> refusals;  // as the worker shows them
  std::vector<Message> sent;
  std::vector<int> disconnects;
  std::vector<Line> log;

  const std::string& FilePath() const override { return m_strFilePath; }
  void ClearFilePath() override { m_strFilePath.clear(); }
  // Always false, whatever the candidates hold.
  bool HandsetFound() const override { return false; }
  int DevMode() const override { return m_nDevMode; }
  int AllowDowngrade() const override { return m_nAllowDowngrade; }
  int ForceBoot() const override { return m_nForceBoot; }
  int ForceStack() const override { return m_nForceStack; }
  void SetSetupMode(int mode) override { m_nSetupMode = mode; }
  // Encodes the same ButtonControl the worker would post. A refusal is therefore recorded as
  // message, wParam and lParam, just as the decision table builds its expectations.
  void Refused(res::TextId text, bool buttonsBack) override {
    const msg::Wire box = msg::ButtonControl{buttonsBack, text}.Encode();
    refusals.push_back({box.message, box.wParam, box.lParam});
  }
  std::intptr_t SendWire(const msg::Wire& m) override {
    sent.push_back({m.message, m.wParam, m.lParam});
    return answer;
  }
  void Disconnect() override { disconnects.push_back(0); }
  // Records the text's number, while a plain Disconnect records 0, so {0} in the table means a
  // disconnect without a message.
  void DisconnectShowing(res::TextId text) override { disconnects.push_back(static_cast<int>(res::Number(text))); }
  void MarkCandidatePort() override {
    devlink::MarkCandidatePort(candidates, m_bPortFixed, m_nCurConnectRetry,
                               static_cast<int>(candidates.size()), m_nBaudRate);
  }
  void Log(const std::string& text, platform::COLORREF colour, int) override { log.push_back({text, colour}); }

  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const auto& line : log) texts.push_back(line.text);
    return texts;
  }

 private:
  std::string m_strFilePath;
};

}  // namespace rulestest
