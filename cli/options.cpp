/*
 * Turns the command line into Options. getopt_long walks the arguments, and each long option sets
 * one field or fails with a reason. After the scan, the combinations are checked in order and the
 * one FIRMWARE operand is taken. Any failure returns at once through Fail, with ok false and only
 * the error set. --help and --version succeed before any combination or operand check.
 */
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace cli {
namespace {

// The values start at 256, so no long-only option can clash with a short option character such as
// 'h', or with the '?' and ':' that getopt returns for errors.
enum LongOnly : int {
  kPort = 256,
  kRegistry,
  kYes,
  kNo,
  kAllowDowngrade,
  kForceBoot,
  kDev,
  kDump,
  kLog,
  kTimeScale,
  kNext,
  kList,
  kInfo,
  kImageInfo,
  kJson,
  kEvents,
  kAll,
  kWatch,
  kRecord,
  kCompression,
  kVerify,
  kVersion,
};

// getopt_long returns each entry's value when that entry matches, and an entry's position is the
// index AbbreviationError looks up. The all-null entry ends the table.
const option kLongOptions[] = {
    {"port", required_argument, nullptr, kPort},
    {"registry", required_argument, nullptr, kRegistry},
    {"yes", no_argument, nullptr, kYes},
    {"no", no_argument, nullptr, kNo},
    {"allow-downgrade", no_argument, nullptr, kAllowDowngrade},
    {"force-boot", no_argument, nullptr, kForceBoot},
    {"dev", no_argument, nullptr, kDev},
    {"dump", no_argument, nullptr, kDump},
    {"log", required_argument, nullptr, kLog},
    {"time-scale", required_argument, nullptr, kTimeScale},
    {"next", required_argument, nullptr, kNext},
    {"list", no_argument, nullptr, kList},
    {"info", no_argument, nullptr, kInfo},
    {"image-info", no_argument, nullptr, kImageInfo},
    {"json", no_argument, nullptr, kJson},
    {"events", no_argument, nullptr, kEvents},
    {"all", no_argument, nullptr, kAll},
    {"watch", no_argument, nullptr, kWatch},
    {"record", required_argument, nullptr, kRecord},
    {"compression", required_argument, nullptr, kCompression},
    {"verify", no_argument, nullptr, kVerify},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Only a whole string that strtod reads fully, giving a finite number above 0, is accepted. "1.5"
// gives 1.5, while "2x", "", "0", "-1", "inf" and out-of-range values fail.
bool ParseScale(const char* text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && std::isfinite(value) && value > 0;
}

// Accepts a decimal count from 0 to 100000 with nothing after it. "12" gives 12; "-3", "12a" and
// "200000" fail and leave `value` unchanged.
bool ParseCount(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 0 || n > 100000) return false;
  value = static_cast<int>(n);
  return true;
}

ParsedOptions Fail(std::string error) {
  ParsedOptions result;
  result.error = std::move(error);
  return result;
}

// getopt_long takes an unambiguous prefix of a long option as the option. For a program
// that writes firmware an option must be spelled out: the token that named option `index`
// must be its whole name (or the name followed by "=value").
std::string AbbreviationError(const char* token, int index) {
  // A token that is not a long option, such as "-h" where the index stays -1, gives no error.
  if (token == nullptr || index < 0 || std::strncmp(token, "--", 2) != 0) return {};
  // Only the name part up to any '=' is compared. For "--po=COM3" the given name is "po", which is
  // not "port", so the token is refused.
  const std::string given(token + 2, std::strcspn(token + 2, "="));
  const std::string name = kLongOptions[index].name;
  if (given == name) return {};
  return "--" + given + " is not an option; spell it out: --" + name;
}

}  // namespace

ParsedOptions ParseOptions(int argc, char* const argv[]) {
  ParsedOptions result;
  Options& o = result.options;
  bool yes = false;
  bool no = false;
  optind = 0;  // restart getopt's scan (also for a second parse in one process)
  // With opterr at 0 getopt prints nothing. The ':' after '+' makes a missing value come back as
  // ':' and not '?', and both cases are reported below.
  opterr = 0;
  int c = 0;
  for (;;) {
    const int tokenIndex = optind == 0 ? 1 : optind;  // 0 asks getopt to start afresh at 1
    int index = -1;
    // The leading '+' stops the scan at the first operand, so the tokens after FIRMWARE stay
    // operands.
    c = getopt_long(argc, argv, "+:h", kLongOptions, &index);
    if (c == -1) break;
    // tokenIndex was taken before getopt_long moved optind, so it is the token that named this
    // option, even when the value follows separately as in "--port COM3".
    if (c != '?' && c != ':' && tokenIndex < argc) {
      if (std::string error = AbbreviationError(argv[tokenIndex], index); !error.empty()) return Fail(error);
    }
    switch (c) {
      case kPort:
        // An empty value, as in "--port=", is refused, because an empty port reads as no --port at
        // all.
        o.port = optarg;
        if (o.port.empty()) return Fail("--port needs a port name");
        break;
      case kRegistry: o.registryFile = optarg; break;
      case kYes: yes = true; break;
      case kNo: no = true; break;
      case kAllowDowngrade: o.allowDowngrade = true; break;
      case kForceBoot: o.forceBoot = true; break;
      case kDev: o.dev = true; break;
      case kDump: o.dump = true; break;
      case kLog: o.logFile = optarg; break;
      case kTimeScale:
        if (!ParseScale(optarg, o.timeScale)) return Fail("--time-scale needs a number greater than 0");
        break;
      case kNext:
        if (!ParseCount(optarg, o.next)) return Fail("--next needs a whole number of phones, 0 or more");
        break;
      case kList: o.list = true; break;
      case kInfo: o.info = true; break;
      case kImageInfo: o.imageInfo = true; break;
      case kJson: o.json = true; break;
      case kEvents: o.events = true; break;
      case kAll: o.all = true; break;
      case kWatch: o.watch = true; break;
      case kRecord:
        o.recordFile = optarg;
        if (o.recordFile.empty()) return Fail("--record needs a file name");
        break;
      case kCompression:
        o.compression = optarg;
        if (o.compression != "best" && o.compression != "default") {
          return Fail("--compression needs \"best\" or \"default\"");
        }
        break;
      case kVerify: o.verify = true; break;
      case 'h': o.help = true; break;
      case kVersion: o.version = true; break;
      // argv[optind - 1] is the option token that lacked its value.
      case ':': return Fail(std::string(argv[optind - 1]) + " needs a value");
      default: {
        const char* arg = argv[optind - 1];
        return Fail(std::string("unknown option ") + (arg ? arg : "?"));
      }
    }
  }
  // Help and version are answered whatever else the line holds, so no combination check or
  // FIRMWARE check can refuse them.
  if (o.help || o.version) {
    result.ok = true;
    return result;
  }
  if (yes && no) return Fail("--yes and --no exclude each other");
  if (o.dump && !o.dev) return Fail("--dump needs --dev");
  // After the scan, optind is left at the first operand, so this counts the operands. A "--" has
  // already been consumed.
  const int positional = argc - optind;
  if (o.imageInfo) {
    // The file alone: nothing that reaches for a handset goes with it.
    const char* other = o.list ? "--list" : o.info ? "--info" : o.all ? "--all" : o.watch ? "--watch"
                        : !o.port.empty() ? "--port" : o.next > 0 ? "--next" : o.events ? "--events"
                        : o.verify ? "--verify" : nullptr;
    if (other != nullptr) return Fail(std::string("--image-info reads a file alone: it takes no ") + other);
  }
  // --list needs no firmware, so it succeeds here, before the station checks and the FIRMWARE
  // checks.
  if (o.list) {
    if (o.info) return Fail("--list and --info exclude each other");
    if (o.verify) return Fail("--list upgrades nothing: it takes no --verify");
    if (positional > 0) return Fail(std::string("--list takes no FIRMWARE file: ") + argv[optind]);
    result.ok = true;
    return result;
  }
  if (o.info && o.next > 0) return Fail("--info reads one handset: it takes no --next");
  if (o.info && o.verify) return Fail("--info upgrades nothing: it takes no --verify");
  if (o.all && o.watch) return Fail("--all and --watch exclude each other");
  if (!o.recordFile.empty() && !StationMode(o)) return Fail("--record goes with --all or --watch");
  if (StationMode(o)) {
    // Each handset's run is an upgrade of its own port, with the answers given here.
    const char* single = o.info ? "--info" : !o.port.empty() ? "--port" : o.next > 0 ? "--next" : o.dev ? "--dev"
                         : !o.logFile.empty() ? "--log" : o.events ? "--events" : nullptr;
    if (single != nullptr) return Fail(std::string(single) + " goes with a single run, not with --all or --watch");
  }
  // Exactly one operand is required: with "a.bin b.bin" the error names b.bin.
  if (positional == 0) return Fail("no FIRMWARE file given");
  if (positional > 1) return Fail(std::string("unexpected argument ") + argv[optind + 1]);
  o.firmware = argv[optind];
  // The same-version answer is set only now, after --yes and --no together were refused.
  if (yes) o.sameVersion = SameVersionAnswer::Yes;
  if (no) o.sameVersion = SameVersionAnswer::No;
  result.ok = true;
  return result;
}

}  // namespace cli
