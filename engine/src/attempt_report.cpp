// The attempt's report, and the stop at the rules' decision.
#include <chrono>
#include <cstring>
#include <tuple>

#include "engine/upgrade_worker.h"
#include "platform/format.h"
#include "platform/utf8.h"
#include "platform/serial_device.h"

using platform::Clock;

namespace {

// A text slot up to its first zero byte, without trailing blanks and line ends.
std::string SlotText(const char* slot, std::size_t size) {
  // strnlen bounds the read to the slot, so a slot without a zero byte is read to its end. When
  // the text is all blanks, npos + 1 wraps to 0 and everything is erased: "1.2 \r\n" becomes
  // "1.2".
  std::string text(slot, strnlen(slot, size));
  text.erase(text.find_last_not_of(" \r\n") + 1);
  return platform::Latin1ToUtf8(text);
}

// N is the array's size, taken from its type.
template <std::size_t N>
std::string SlotText(const char (&slot)[N]) {
  return SlotText(slot, N);
}

template <class Version>
MmiComparison Compare(const Version& image, const Version& handset) {
  // The versions are tuples, so comparison is lexicographic: the first differing field decides.
  if (image > handset) return MmiComparison::Newer;
  if (image < handset) return MmiComparison::Older;
  return MmiComparison::Same;
}

MmiComparison CompareMmi(const firmware::version_info_s& image, const firmware::version_info_s& handset) {
  // Versions of a different type or mode, or not valid, cannot be ordered. Otherwise the date and
  // time fields decide only when major, minor and build are equal.
  if (!image.valid || !handset.valid || image.type != handset.type || image.mode != handset.mode) {
    return MmiComparison::Unknown;
  }
  const auto version = [](const firmware::version_info_s& v) {
    return std::tie(v.major, v.minor, v.build, v.year, v.month, v.day, v.hour, v.minute, v.second);
  };
  return Compare(version(image), version(handset));
}

// An EMERGENCY handset reports no stack version.
MmiComparison CompareStack(const firmware::version_info_s& image, const firmware::version_info_s& handset) {
  if (!image.valid || !handset.valid || handset.emergency) return MmiComparison::Unknown;
  // Only major, minor and build are compared here.
  const auto version = [](const firmware::version_info_s& v) { return std::tie(v.major, v.minor, v.build); };
  return Compare(version(image), version(handset));
}

std::uint64_t Millis(Clock::TimePoint from, Clock::TimePoint to) {
  // The duration is truncated to whole milliseconds.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace

void CUpgradeWorker::RecordVersions() {
  // The port, speed and handset versions are recorded before the rules run, along with the image's
  // versions.
  m_report.port = platform::SerialLogName(m_strPortName);
  m_report.speed = m_nBaudRate;
  m_report.handsetAnswered = true;
  m_report.handset.bsp = SlotText(m_versions.m_tgtBsp.text);
  m_report.handset.stack = SlotText(m_versions.m_tgtStack.text);
  m_report.emergency = m_versions.m_tgtStack.emergency;
  // An emergency handset is not asked for its NV version.
  if (!m_report.emergency) m_report.handset.nv = SlotText(m_szTargetNvVer);
  m_report.image.bsp = SlotText(m_versions.m_szBspText);
  m_report.image.mmi = SlotText(m_versions.m_szMmiText);
  m_report.image.stack = SlotText(m_versions.m_szStackText);
  m_report.image.nv = SlotText(m_versions.m_szBinaryNvVer);
  // Compared now: a refusing rule ends the upgrade, which clears the records.
  m_report.decision = UpgradeDecision{};
  m_report.decision->mmi = CompareMmi(m_versions.m_binMmi, m_versions.m_tgtMmi);
  m_report.decision->stack = CompareStack(m_versions.m_binStack, m_versions.m_tgtStack);
  // The decision phase is timed from here, before the rules run. This also ends the dialogue
  // phase.
  m_phaseTimes.decision = Clock::Now();
}

void CUpgradeWorker::RecordDecision(bool allowed) {
  // This dereferences the decision that RecordVersions created, so RecordVersions must run first.
  // The counts are recorded only for an allowed upgrade.
  UpgradeDecision& decision = *m_report.decision;
  decision.allowed = allowed;
  decision.refusal = allowed ? res::TextId::None : m_attempt.reason;
  if (allowed) {
    decision.wholeImage = m_nSetupMode == 1;
    decision.nvRebuild = m_bNvDiffer;
    decision.segments = m_firmware.m_nTotalSegments;
    decision.bytes = m_firmware.m_nSendSize;
  }
}

void CUpgradeWorker::RecordAttemptEnd() {
  const Clock::TimePoint end = Clock::Now();
  const PhaseTimes& t = m_phaseTimes;
  m_report.totalMs = Millis(t.start, end);
  // Without a dialogue, the whole attempt counts as search. Otherwise the dialogue runs to the
  // decision, or to the end. Example: start 0, dialogue 3000, no decision, end 5000 gives total
  // 5000, search 3000, dialogue 2000.
  if (t.dialogue) {
    m_report.searchMs = Millis(t.start, *t.dialogue);
    m_report.dialogueMs = Millis(*t.dialogue, t.decision.value_or(end));
  } else {
    m_report.searchMs = m_report.totalMs;
  }
  // There is a transfer only once "+START" was seen. The switch time needs a decision before it.
  if (t.transfer) {
    m_report.transferBegan = true;
    m_report.transferSpeed = m_nBaudRate;
    m_report.transfer = m_transfer.Stats();
    m_report.transferMs = Millis(*t.transfer, end);
    if (t.decision) m_report.switchMs = Millis(*t.decision, *t.transfer);
  }
}

void CUpgradeWorker::StopAtDecision() {
  Log("Stopped at the upgrade decision: the handset stays in its normal mode\n", platform::kColourBlack,
      platform::LOG_PLAIN);
  // Disconnect closes the port and gives the buttons back, and the attempt then ends as Decided.
  Disconnect();
  EndAttempt(msg::AttemptOutcome::Decided);
}
