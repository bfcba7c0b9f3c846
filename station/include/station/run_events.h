#pragma once
// vzmini-cli --events: what a run shows, as it happens, one JSON object a line on standard
// output, so that another program (the station among them) can follow a run without reading
// its human output. Each kind of event is a struct here; EventLine writes one and ReadEvent
// reads one back, so the run that writes the stream and the station that reads it cannot
// drift apart. The stream is an interface for other programs: its first event names its
// version, and a later version of the same number only adds members and kinds (a reader
// skips the kinds it does not know).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "res/messages.h"

namespace station {

inline constexpr int kRunEventsVersion = 1;

// What the progress bar counts: the port search's steps, or the upgrade's (during the
// transfer, one step is one segment acknowledged).
enum class ProgressPhase { Search, Upgrade };

// How a run ended, as its result says.
enum class RunOutcome {
  Completed,        // the image is on the handset
  UpgradeAllowed,   // --info: the rules would allow the upgrade, and nothing was sent
  Refused,          // a rule refused the image (or the same version was not repeated)
  Failed,           // the upgrade failed
  NoHandset,        // the search found no handset
  SeveralHandsets,  // the search found more than one
  Stopped,          // the worker was closed while the attempt ran
  VerifyFailed,     // --verify: the handset did not come back with the image's versions
  Interrupted,      // the user interrupted the run
  UsageError,       // the command line or a file it names could not be used
};

// The upgrade rules' decision on a handset and an image.
enum class Verdict {
  Upgrade,
  SameVersion,        // the same MMI version, and the question to repeat it was answered no
  OlderMmi,
  VersionsUnknown,
  HardwareMismatch,
  OlderBootloader,
  BootloaderUnknown,
  NothingToSend,
  Refused,            // any other refusal
};

const char* PhaseWord(ProgressPhase phase);
const char* OutcomeWord(RunOutcome outcome);
const char* VerdictWord(Verdict verdict);
std::optional<RunOutcome> OutcomeFromWord(std::string_view word);
std::optional<Verdict> VerdictFromWord(std::string_view word);

// The four version texts of a handset or an image.
struct VersionSet {
  std::string bsp, mmi, stack, nv;
  bool operator==(const VersionSet&) const = default;
};

// {"event":"stream","version":1,"program":"vzmini-cli","tool_version":...}: always first.
struct StreamBegan {
  int version = kRunEventsVersion;
  std::string toolVersion;
  bool operator==(const StreamBegan&) const = default;
};

// {"event":"status","text":...}: the status line changed.
struct StatusShown {
  std::string text;
  bool operator==(const StatusShown&) const = default;
};

// {"event":"progress","phase":"search"|"upgrade","position":p,"range":r,"percent":n}
struct ProgressMoved {
  ProgressPhase phase = ProgressPhase::Upgrade;
  long long position = 0;  // steps done, 0..range
  long long range = 0;
  int Percent() const { return range <= 0 ? 0 : static_cast<int>(position * 100 / range); }
  bool operator==(const ProgressMoved&) const = default;
};

// {"event":"transfer","sent_bytes":..,"total_bytes":..,"bytes_per_second":n|null,
// "seconds_left":n|null}: the engine's own figures of the transfer, as the window shows them.
struct TransferMoved {
  msg::TransferProgress figures;
  bool operator==(const TransferMoved&) const = default;
};

// {"event":"box","number":n,"text":...,"failure":bool[,"answer":...]}: a message box, with
// the answer given when it asked ("yes"/"no"; "upgrade"/"exit" for the completion's).
struct BoxShown {
  std::uint32_t number = 0;  // the text's number in the text table, 0 for none
  std::string text;
  bool failure = false;
  std::string answer;  // empty: the box asked nothing
  bool operator==(const BoxShown&) const = default;
};

// {"event":"handset"}: a handset answered on the port with its versions; until then the run
// has touched no handset.
struct HandsetFound {
  bool operator==(const HandsetFound&) const = default;
};

// {"event":"check_began"}: --verify's check after a completion waits for the handset.
struct CheckBegan {
  bool operator==(const CheckBegan&) const = default;
};

// {"event":"check","text":...,"passed":bool}: the check's finding.
struct CheckEnded {
  std::string text;
  bool passed = false;
  bool operator==(const CheckEnded&) const = default;
};

// {"event":"result", ...the run's --json object}: always last. The members the station works
// with are read into fields; `run` is the whole object.
struct RunEnded {
  RunOutcome outcome = RunOutcome::Failed;
  int exitStatus = 0;
  std::string text;  // the refusal or failure text, if any
  // The last attempt's, where it got that far.
  std::optional<Verdict> verdict;
  std::optional<VersionSet> handset;  // before the upgrade
  bool handsetEmergency = false;      // the handset answered in its emergency mode
  std::optional<VersionSet> image;
  std::optional<std::uint64_t> imageBytesSent, lineBytesSent, retransmissions;
  nlohmann::ordered_json run = nlohmann::ordered_json::object();
  // The last attempt's object (an empty object when there is none).
  nlohmann::ordered_json LastAttempt() const;
  bool operator==(const RunEnded&) const = default;
};

using RunEvent = std::variant<StreamBegan, StatusShown, ProgressMoved, TransferMoved, HandsetFound, BoxShown, CheckBegan,
                              CheckEnded, RunEnded>;

// The event as one line, without its line end; bytes that are not UTF-8 replaced.
std::string EventLine(const RunEvent& event);
// Writes the event's line to `out` and flushes it, so that a reader sees it at once.
void WriteEvent(std::FILE* out, const RunEvent& event);
// The event a line holds; nullopt for a line that is no event of this stream (or of a kind
// this reader does not know).
std::optional<RunEvent> ReadEvent(std::string_view line);
// The run's --json object read as the result event's fields.
RunEnded ReadRunResult(const nlohmann::ordered_json& run);

}  // namespace station
