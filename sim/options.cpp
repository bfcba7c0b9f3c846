/*
 * Turns argv into a SimPlan in two passes. The getopt_long scan only records each option and its
 * value in a Scope: scope 0 before the first --handset, then a new scope for each --handset K.
 * After the scan, the scope-0 setters fill one shared SimOptions, which is checked and then copied
 * per handset. Each copy is numbered when --count is given, overlaid with that handset's scopes,
 * and then vetted by check_handset.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include <zlib.h>

#include "option_table.h"

namespace vzsim {
namespace {

// An option as given on the command line (no argument: a flag, or an optional value left out).
struct Given {
  // Points into the static option table, so it stays valid for the whole run.
  const SimOption* option = nullptr;
  std::string name;
  std::optional<std::string> arg;
  const char* value() const { return arg ? arg->c_str() : nullptr; }
};

// The options given for all handsets (handset 0) or, after --handset K, for handset K.
struct Scope {
  unsigned handset = 0;
  std::vector<Given> options;
};

bool is(const SimOption& option, std::string_view name) { return option.name == name; }

// getopt_long's table, made from the option table: each option returns kFirstOption plus its
// index. The values differ so that getopt_long refuses an abbreviation that fits two options.
constexpr int kFirstOption = 1000;

const option* long_options() {
  static const std::vector<option> options = [] {
    std::vector<option> made;
    for (const SimOption& o : option_table())
      made.push_back({o.name, o.argument, nullptr, kFirstOption + static_cast<int>(made.size())});
    made.push_back({});
    return made;
  }();
  return options.data();
}

// The K-th of several handsets: K appended to the link (d/tty: d/tty1), put before the
// report's extension (r.json: r1.json) and to the USB serial in two digits.
void number_handset(SimOptions& o, unsigned k) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02u", k);
  // The default serial is derived before the number is appended to the link, so all handsets share
  // one base: handset 3 gets that base plus "03".
  if (o.usb_serial.empty()) o.usb_serial = default_usb_serial(absolute_path(o.link_path));
  o.usb_serial += digits;
  o.link_path += std::to_string(k);
  if (!o.report_path.empty()) {
    const std::filesystem::path report(o.report_path);
    o.report_path =
        (report.parent_path() / (report.stem().string() + std::to_string(k) + report.extension().string())).string();
  }
}

// Whether the options given for one handset go together.
bool check_handset(const SimOptions& o, const std::vector<const Given*>& given, std::string& error) {
  for (const Given* g : given) {
    // These checks run on the handset's final options, so --modem is caught whether it comes
    // before or after a worker-path option.
    if (o.modem.enabled && g->option->applies == Applies::WorkerPath) {
      error = g->name + " does not apply to the modem-mode handset (--modem)";
      return false;
    }
    if (!o.modem.enabled && g->option->applies == Applies::ModemMode) {
      error = g->name + " needs --modem";
      return false;
    }
  }
  // swap_after_ms is optional, so --swap-after 0 also needs --stay.
  if (o.swap_after_ms && !o.stay) {
    error = "--swap-after needs --stay";
    return false;
  }
  if (o.keep_versions && !o.stay) {
    error = "--keep-versions needs --stay";
    return false;
  }
  return true;
}

}  // namespace

std::string default_usb_serial(const std::string& link) {
  char text[16];
  // The same link always yields the same serial: "VZ" and eight hex digits of its CRC-32.
  std::snprintf(text, sizeof text, "VZ%08X",
                static_cast<unsigned>(crc32(0L, reinterpret_cast<const Bytef*>(link.data()), static_cast<uInt>(link.size()))));
  return text;
}

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

unsigned scaled_ms(const SimOptions& options, unsigned ms) {
  if (ms == 0) return 0;
  // ceil keeps small delays from vanishing: 3 ms at scale 0.1 gives 1, and 200 ms at 0.5 gives
  // 100.
  double scaled = std::ceil(ms * options.time_scale);
  return scaled < 1.0 ? 1u : static_cast<unsigned>(scaled);
}


ParseResult parse_options(int argc, char** argv, SimPlan& plan, std::string& error) {
  optind = 0;  // glibc starts afresh, forgetting where an earlier scan stopped
  opterr = 0;
  std::vector<Scope> scopes(1);
  for (;;) {
    const int id = getopt_long(argc, argv, "h", long_options(), nullptr);
    if (id == -1) break;
    if (id == 'h') return ParseResult::Help;
    // Every long option's id is kFirstOption or more, so a lower value other than 'h' is
    // getopt_long's '?' for an unknown option or a missing value.
    if (id < kFirstOption) {
      error = std::string("unknown option or missing value: ") + (optind > 0 && optind <= argc ? argv[optind - 1] : "");
      return ParseResult::Error;
    }
    const SimOption& option = option_table()[id - kFirstOption];
    const std::string name = std::string("--") + option.name;
    if (is(option, "help")) return ParseResult::Help;
    if (is(option, "handset")) {
      uint32_t k = 0;
      if (!parse_number(optarg, 1, 64, k)) {
        error = name + ": expects a handset number (1..64)";
        return ParseResult::Error;
      }
      // Later options go to this scope. Naming the same K twice makes two scopes, and both are
      // applied in order.
      scopes.push_back({k, {}});
      continue;
    }
    if (scopes.size() > 1 && option.applies == Applies::BeforeFirstHandset) {
      error = name + " applies to all handsets: give it before the first --handset";
      return ParseResult::Error;
    }
    // Values are only recorded here and are checked after the scan, so a bad value is reported
    // only if the scan succeeds.
    scopes.back().options.push_back({&option, name, optarg ? std::optional<std::string>(optarg) : std::nullopt});
  }
  if (optind < argc) {
    error = std::string("unexpected argument: ") + argv[optind];
    return ParseResult::Error;
  }

  SimOptions all;
  uint32_t count = 0;
  for (const Given& g : scopes.front().options) {
    std::string why;
    // --count is the only recorded option without a setter; when repeated, the last value counts.
    if (!is(*g.option, "count")) why = g.option->set(g.value(), all);
    else if (!parse_number(g.value(), 1, 64, count)) why = "expects a number of handsets (1..64)";
    if (!why.empty()) {
      error = g.name + ": " + why;
      return ParseResult::Error;
    }
  }
  if (all.link_path.empty()) {
    error = "--link PATH is required";
    return ParseResult::Error;
  }
  if (all.registry_append && all.registry_out.empty()) {
    error = "--registry-append needs --registry-out FILE";
    return ParseResult::Error;
  }
  for (const Scope& scope : scopes) {
    if (scope.handset == 0) continue;
    if (count == 0) {
      error = "--handset needs --count N";
      return ParseResult::Error;
    }
    if (scope.handset > count) {
      error = "--handset " + std::to_string(scope.handset) + ": there are only " + std::to_string(count) +
              " handsets (--count " + std::to_string(count) + ")";
      return ParseResult::Error;
    }
  }

  plan.count = count;
  plan.handsets.clear();
  // Without --count, one unnumbered handset is built; with --count 3, handsets 1 to 3 are built
  // from copies of all.
  for (unsigned k = 1; k <= std::max(count, 1u); ++k) {
    SimOptions o = all;
    if (count > 0) number_handset(o, k);
    std::vector<const Given*> given;
    for (const Scope& scope : scopes) {
      if (scope.handset != 0 && scope.handset != k) continue;
      for (const Given& g : scope.options) {
        // Scope-0 values are already in all, but every option is still collected for
        // check_handset. Handset options run after numbering, so a --usb-serial given for one
        // handset replaces its numbered serial.
        if (scope.handset != 0) {
          if (std::string why = g.option->set(g.value(), o); !why.empty()) {
            error = g.name + " (handset " + std::to_string(k) + "): " + why;
            return ParseResult::Error;
          }
        }
        given.push_back(&g);
      }
    }
    if (!check_handset(o, given, error)) {
      if (count > 0) error = "handset " + std::to_string(k) + ": " + error;
      return ParseResult::Error;
    }
    plan.handsets.push_back(std::move(o));
  }
  return ParseResult::Run;
}

}  // namespace vzsim

