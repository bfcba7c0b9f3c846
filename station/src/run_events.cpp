/*
 * Converts run events to and from single JSON lines, and reads a finished run's JSON result into a
 * RunEnded. Enum values map to words through small tables that both directions share, so a word
 * written by PhaseWord, OutcomeWord or VerdictWord is read back by the matching lookup. Writing
 * visits the RunEvent variant with LineWriter and dumps one compact line. Reading parses a line,
 * picks the event by its "event" member and rebuilds the variant, putting defaults in place of
 * missing or mistyped members. A result line is read by dropping its "event" member and passing
 * the rest to ReadRunResult, which can also be called on a result object directly.
 */
#include "station/run_events.h"

#include <algorithm>
#include <array>
#include <utility>

namespace station {
namespace {

using Json = nlohmann::ordered_json;

// Linear search by exact, case-sensitive comparison; a word that no entry has gives nullopt, so
// each caller chooses its own default.
template <class E, std::size_t N>
std::optional<E> FromWord(const std::array<std::pair<E, const char*>, N>& words, std::string_view word) {
  for (const auto& [value, text] : words) {
    if (word == text) return value;
  }
  return std::nullopt;
}

// A value that no entry has gets the word of the last entry, so each table's last entry is its
// fallback.
template <class E, std::size_t N>
const char* ToWord(const std::array<std::pair<E, const char*>, N>& words, E value) {
  for (const auto& [known, text] : words) {
    if (known == value) return text;
  }
  return words.back().second;
}

// The last entry, "upgrade", is also the word written for an unknown phase, and ReadEvent maps an
// unknown phase word back to Upgrade.
constexpr std::array<std::pair<ProgressPhase, const char*>, 2> kPhases{{
    {ProgressPhase::Search, "search"},
    {ProgressPhase::Upgrade, "upgrade"},
}};

// Failed last: the word for a value the table misses.
constexpr std::array<std::pair<RunOutcome, const char*>, 10> kOutcomes{{
    {RunOutcome::Completed, "completed"},
    {RunOutcome::UpgradeAllowed, "upgrade_allowed"},
    {RunOutcome::Refused, "refused"},
    {RunOutcome::NoHandset, "no_handset"},
    {RunOutcome::SeveralHandsets, "several_handsets"},
    {RunOutcome::Stopped, "stopped"},
    {RunOutcome::VerifyFailed, "verify_failed"},
    {RunOutcome::Interrupted, "interrupted"},
    {RunOutcome::UsageError, "usage_error"},
    {RunOutcome::Failed, "failed"},
}};

// Refused is last, so an unlisted verdict is written as "refused".
constexpr std::array<std::pair<Verdict, const char*>, 9> kVerdicts{{
    {Verdict::Upgrade, "upgrade"},
    {Verdict::SameVersion, "same_version"},
    {Verdict::OlderMmi, "older_mmi"},
    {Verdict::VersionsUnknown, "versions_unknown"},
    {Verdict::HardwareMismatch, "hardware_mismatch"},
    {Verdict::OlderBootloader, "older_bootloader"},
    {Verdict::BootloaderUnknown, "bootloader_unknown"},
    {Verdict::NothingToSend, "nothing_to_send"},
    {Verdict::Refused, "refused"},
}};

// The kUnknown sentinel becomes JSON null, so a reader never takes it for a real rate or time.
Json Figure(std::uint32_t value) {
  return value == msg::TransferProgress::kUnknown ? Json() : Json(value);
}

// Missing, negative, fractional or non-numeric members read as kUnknown. Numbers above kUnknown
// are clamped to it, so 5000000000 also reads as unknown.
std::uint32_t FigureOf(const Json& event, const char* name) {
  const auto it = event.find(name);
  if (it == event.end() || !it->is_number_unsigned()) return msg::TransferProgress::kUnknown;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), msg::TransferProgress::kUnknown));
}

// Empty when the member is missing or not a string, so a null written for a text reads back as
// empty.
std::string TextOf(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Zero when the member is missing or not an integer, so a fractional number reads as 0 rather than
// truncated.
long long NumberOf(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// True only for a boolean true; the string "true" or the number 1 read as false.
bool FlagOf(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Unlike NumberOf, this keeps absent apart from zero: nullopt when the member is missing or not an
// unsigned integer.
std::optional<std::uint64_t> CountOf(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// The set exists only when the member is an object; its missing or non-text parts become empty
// strings.
std::optional<VersionSet> VersionsOf(const Json& attempt, const char* name) {
  const auto it = attempt.find(name);
  if (it == attempt.end() || !it->is_object()) return std::nullopt;
  return VersionSet{TextOf(*it, "bsp"), TextOf(*it, "mmi"), TextOf(*it, "stack"), TextOf(*it, "nv")};
}

// Visitor for std::visit over RunEvent, with one overload per alternative. ordered_json keeps
// members in the order written, so "event" comes first on every line.
struct LineWriter {
  Json operator()(const StreamBegan& e) const {
    return {{"event", "stream"}, {"version", e.version}, {"program", "vzmini-cli"}, {"tool_version", e.toolVersion}};
  }
  Json operator()(const StatusShown& e) const { return {{"event", "status"}, {"text", e.text}}; }
  // Percent is written for readers of the stream only; ReadEvent does not read it back.
  Json operator()(const ProgressMoved& e) const {
    return {{"event", "progress"}, {"phase", PhaseWord(e.phase)}, {"position", e.position}, {"range", e.range},
            {"percent", e.Percent()}};
  }
  Json operator()(const TransferMoved& e) const {
    return {{"event", "transfer"},
            {"sent_bytes", e.figures.sentBytes},
            {"total_bytes", e.figures.totalBytes},
            {"bytes_per_second", Figure(e.figures.bytesPerSecond)},
            {"seconds_left", Figure(e.figures.secondsLeft)}};
  }
  // The answer is left out when empty, and ReadEvent reads a missing answer as empty, so both
  // cases round-trip alike.
  Json operator()(const BoxShown& e) const {
    Json line{{"event", "box"}, {"text", e.text}, {"number", e.number}, {"failure", e.failure}};
    if (!e.answer.empty()) line["answer"] = e.answer;
    return line;
  }
  Json operator()(const HandsetFound&) const { return {{"event", "handset"}}; }
  Json operator()(const CheckBegan&) const { return {{"event", "check_began"}}; }
  Json operator()(const CheckEnded& e) const { return {{"event", "check"}, {"text", e.text}, {"passed", e.passed}}; }
  // The run's own members follow "event" in their own order; ReadEvent strips "event" before
  // handing the rest to ReadRunResult.
  Json operator()(const RunEnded& e) const {
    Json line{{"event", "result"}};
    line.update(e.run);
    return line;
  }
};

}  // namespace

const char* PhaseWord(ProgressPhase phase) { return ToWord(kPhases, phase); }
const char* OutcomeWord(RunOutcome outcome) { return ToWord(kOutcomes, outcome); }
const char* VerdictWord(Verdict verdict) { return ToWord(kVerdicts, verdict); }
std::optional<RunOutcome> OutcomeFromWord(std::string_view word) { return FromWord(kOutcomes, word); }
std::optional<Verdict> VerdictFromWord(std::string_view word) { return FromWord(kVerdicts, word); }

// Returns a copy of the last attempt object. It returns an empty object when attempts is missing,
// is not an array, is empty or ends in a non-object, so callers can look members up without
// checks.
nlohmann::ordered_json RunEnded::LastAttempt() const {
  const auto it = run.find("attempts");
  if (it == run.end() || !it->is_array() || it->empty() || !it->back().is_object()) return Json::object();
  return it->back();
}

RunEnded ReadRunResult(const nlohmann::ordered_json& run) {
  RunEnded result;
  // A non-object run is replaced by an empty one, so every lookup below simply finds nothing.
  result.run = run.is_object() ? run : Json::object();
  // A missing or unknown outcome word reads as Failed; a missing exit status reads as 0.
  result.outcome = OutcomeFromWord(TextOf(result.run, "outcome")).value_or(RunOutcome::Failed);
  result.exitStatus = static_cast<int>(NumberOf(result.run, "exit_status"));
  result.text = TextOf(result.run, "text");
  const Json attempt = result.LastAttempt();
  // The verdict stays empty unless the last attempt has a decision object with a known verdict
  // word.
  if (const auto decision = attempt.find("decision"); decision != attempt.end() && decision->is_object()) {
    result.verdict = VerdictFromWord(TextOf(*decision, "verdict"));
  }
  result.handset = VersionsOf(attempt, "handset");
  // The const attempt is indexed only after VersionsOf has found a handset object there.
  if (result.handset) result.handsetEmergency = FlagOf(attempt["handset"], "emergency");
  result.image = VersionsOf(attempt, "image");
  // Without a transfer object the three counts stay nullopt, which the record writes as null.
  if (const auto transfer = attempt.find("transfer"); transfer != attempt.end() && transfer->is_object()) {
    result.imageBytesSent = CountOf(*transfer, "image_bytes_sent");
    result.lineBytesSent = CountOf(*transfer, "line_bytes_sent");
    result.retransmissions = CountOf(*transfer, "retransmissions");
  }
  return result;
}

// Compact dump on one line with non-ASCII kept. Invalid UTF-8 is replaced rather than thrown on,
// so any event text yields a line.
std::string EventLine(const RunEvent& event) {
  return std::visit(LineWriter{}, event).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Flushed after each event, so a parent reading through a pipe sees each line as soon as it is
// written.
void WriteEvent(std::FILE* out, const RunEvent& event) {
  std::fprintf(out, "%s\n", EventLine(event).c_str());
  std::fflush(out);
}

std::optional<RunEvent> ReadEvent(std::string_view line) {
  // Parsing without exceptions yields a discarded value on bad input; that value is not an object,
  // so the result is nullopt.
  const Json event = Json::parse(line.begin(), line.end(), nullptr, false);
  if (!event.is_object()) return std::nullopt;
  const std::string kind = TextOf(event, "event");
  if (kind == "stream") {
    return StreamBegan{static_cast<int>(NumberOf(event, "version")), TextOf(event, "tool_version")};
  }
  if (kind == "status") return StatusShown{TextOf(event, "text")};
  // An unknown phase becomes Upgrade. A negative range becomes 0 and the position is clamped into
  // 0..range: range -5 with position 7 gives 0 and 0, and range 40 with position 55 gives position
  // 40.
  if (kind == "progress") {
    const auto phase = FromWord(kPhases, TextOf(event, "phase"));
    const long long range = std::max(0LL, NumberOf(event, "range"));
    return ProgressMoved{phase.value_or(ProgressPhase::Upgrade), std::clamp(NumberOf(event, "position"), 0LL, range), range};
  }
  if (kind == "transfer") {
    msg::TransferProgress figures;
    figures.sentBytes = FigureOf(event, "sent_bytes");
    figures.totalBytes = FigureOf(event, "total_bytes");
    figures.bytesPerSecond = FigureOf(event, "bytes_per_second");
    figures.secondsLeft = FigureOf(event, "seconds_left");
    // A transfer without both byte figures is dropped, while an unknown rate or time is kept as
    // kUnknown.
    if (figures.sentBytes == msg::TransferProgress::kUnknown || figures.totalBytes == msg::TransferProgress::kUnknown) {
      return std::nullopt;
    }
    return TransferMoved{figures};
  }
  // A negative box number reads as 0.
  if (kind == "box") {
    return BoxShown{static_cast<std::uint32_t>(std::max(0LL, NumberOf(event, "number"))), TextOf(event, "text"),
                    FlagOf(event, "failure"), TextOf(event, "answer")};
  }
  if (kind == "handset") return HandsetFound{};
  if (kind == "check_began") return CheckBegan{};
  if (kind == "check") return CheckEnded{TextOf(event, "text"), FlagOf(event, "passed")};
  // The result's members are the line minus its "event" member.
  if (kind == "result") {
    Json run = event;
    run.erase("event");
    return ReadRunResult(run);
  }
  // Unknown kinds give nullopt, and the station skips such lines.
  return std::nullopt;
}

}  // namespace station
