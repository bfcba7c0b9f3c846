#pragma once
// What one attempt found and did, for the front ends' results (the terminal front end's
// --info and --json): the port, both sides' versions, the upgrade rules' decision, the
// transfer's counts and how long each phase took. The worker fills it as the attempt goes
// and leaves it in an AttemptReportBox just before it tells the attempt's end.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "protocol/download_transfer.h"
#include "res/text_id.h"

// The version texts of one side, as the handset answered them or as the image holds them.
struct VersionTexts {
  std::string bsp;    // hardware and bootloader (the +HWVER answer, the image's BSP text)
  std::string mmi;    // the AT+SYSVer answer, the image's MMI text
  std::string stack;  // the at+ggmr answer, the image's stack text
  std::string nv;     // four characters, empty when unknown
};

// How the image's MMI version (or stack version) compares with the handset's.
enum class MmiComparison { Unknown, Newer, Same, Older };

struct UpgradeDecision {
  bool allowed = false;
  MmiComparison mmi = MmiComparison::Unknown;
  MmiComparison stack = MmiComparison::Unknown;  // the version numbers, as the stack rule compares them
  bool wholeImage = false;  // the bootloader area goes too; otherwise the stack part only
  bool nvRebuild = false;   // the NV versions differ: the handset rebuilds its NV storage
  std::uint32_t segments = 0;  // to send, when allowed
  std::uint64_t bytes = 0;
  res::TextId refusal = res::TextId::None;  // the text a refusing rule showed, if any
};

struct AttemptReport {
  std::uint32_t attempt = 0;  // the number its end carries (msg::AttemptEnd)
  std::string port;       // as the log names it
  int speed = 0;          // the speed the handset answered the dialogue at
  int transferSpeed = 0;  // the line speed of the transfer, when one began
  bool handsetAnswered = false;  // the versions below were read from the handset
  VersionTexts handset;
  bool emergency = false;  // the handset is in its EMERGENCY boot mode
  VersionTexts image;
  std::optional<UpgradeDecision> decision;  // once the rules have run
  bool transferBegan = false;
  protocol::TransferStats transfer;
  // Milliseconds: the port search (0 for a port chosen by hand), the AT dialogue up to the
  // decision, the switch to download mode (the handset's reset included) up to "+START", the
  // transfer up to the end (the NV rebuild included), and the whole attempt.
  std::uint64_t searchMs = 0;
  std::uint64_t dialogueMs = 0;
  std::uint64_t switchMs = 0;
  std::uint64_t transferMs = 0;
  std::uint64_t totalMs = 0;
};

// Hands each attempt's report from the upgrade thread to the front end: the worker puts it
// before it posts the attempt's end, the front end takes it when that end arrives (the
// worker may be gone by then) and keeps it when its number is the end's.
class AttemptReportBox {
 public:
  void Put(AttemptReport report) {
    std::lock_guard lock(m_mutex);
    m_report = std::move(report);
  }
  std::optional<AttemptReport> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_report, std::nullopt);
  }
  // A copy, left for the one who takes it.
  std::optional<AttemptReport> Peek() const {
    std::lock_guard lock(m_mutex);
    return m_report;
  }

 private:
  mutable std::mutex m_mutex;
  std::optional<AttemptReport> m_report;
};
