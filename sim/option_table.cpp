/*
 * Builds the one table of command-line options that parse_options turns into getopt_long's table
 * and then applies. Each entry pairs a name and argument kind with an Applies scope and an
 * OptionSetter closure. The closures come from small factories (flag, text, number, milliseconds,
 * segment, date) or are plain functions. Each returns an empty string when it takes the value, or
 * the reason it refuses, and leaves the options untouched when it refuses. Table order matters,
 * because getopt_long's ids are indices into it.
 */
#include "option_table.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vzsim {
namespace {

// The field an option sets: one of the handset's options or of its modem-mode part.
template <class T> T& field(SimOptions& o, T SimOptions::*member) { return o.*member; }
template <class T> T& field(SimOptions& o, T ModemOptions::*member) { return o.modem.*member; }

template <class Member> OptionSetter flag(Member member) {
  // A flag takes no value, so the value pointer is ignored; the field is set to true, also when
  // the option is repeated.
  return [member](const char*, SimOptions& o) { field(o, member) = true; return std::string(); };
}

// Says why a text is refused (empty: taken).
using TextCheck = std::function<std::string(std::string_view)>;

// Without a check every text is taken, an empty one included; on refusal the field keeps its
// earlier value.
template <class Member> OptionSetter text(Member member, TextCheck refuse = {}) {
  return [member, refuse](const char* value, SimOptions& o) {
    std::string why = refuse ? refuse(value) : std::string();
    if (why.empty()) field(o, member) = value;
    return why;
  };
}

TextCheck at_most_16_characters() {
  // Counts bytes, not displayed characters, since it uses size().
  return [](std::string_view t) { return std::string(t.size() > 16 ? "at most 16 characters" : ""); };
}

// A byte field of the modem handset's answers: exactly `size` bytes.
TextCheck exactly_bytes(size_t size) {
  // For --modem-version (13 bytes), "abc" yields "must be exactly 13 bytes (got 3)".
  return [size](std::string_view t) {
    return t.size() == size ? std::string()
                            : "must be exactly " + std::to_string(size) + " bytes (got " + std::to_string(t.size()) + ")";
  };
}

// Both bounds are inclusive, and the caller's message is returned as given. The member may be
// unsigned or std::optional<uint32_t>; assigning to the optional sets it.
template <class Member> OptionSetter number(uint32_t min, uint32_t max, std::string refused, Member member) {
  return [=](const char* value, SimOptions& o) {
    uint32_t n = 0;
    if (!parse_number(value, min, max, n)) return refused;
    field(o, member) = n;
    return std::string();
  };
}

template <class Member> OptionSetter milliseconds(uint32_t min, uint32_t max, Member member) {
  // The message is built from the bounds: milliseconds(1, 255, ...) refuses with "expects
  // milliseconds (1..255)".
  return number(min, max, "expects milliseconds (" + std::to_string(min) + ".." + std::to_string(max) + ")", member);
}

// The seg field of a write request.
template <class Member> OptionSetter segment(Member member) {
  return number(0, 65535, "expects a segment number (0..65535)", member);
}

// "YYYY-MM-DD hh:mm:ss"
OptionSetter date(SimDate SimOptions::*member) {
  return [member](const char* value, SimOptions& o) {
    SimDate d;
    char tail = 0;
    // The trailing %c makes sscanf return 7 when anything follows the seconds, so "2016-03-21
    // 14:05:09x" is refused while "2016-03-21 14:05:09" gives exactly 6. Day 31 passes for every
    // month.
    if (std::sscanf(value, "%4u-%2u-%2u %2u:%2u:%2u%c", &d.year, &d.month, &d.day, &d.hour, &d.minute,
                    &d.second, &tail) != 6 ||
        d.year > 16383 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 ||
        d.minute > 59 || d.second > 59)
      return std::string("expects \"YYYY-MM-DD hh:mm:ss\"");
    o.*member = d;
    return std::string();
  };
}

std::string set_speeds(const char* value, SimOptions& o) {
  const std::string_view s = value;
  if (s == "both") o.speeds = AnswerSpeeds::Both;
  else if (s == "115200") o.speeds = AnswerSpeeds::Only115200;
  else if (s == "460800") o.speeds = AnswerSpeeds::Only460800;
  else return "expects 115200, 460800 or both";
  return {};
}

std::string set_time_scale(const char* value, SimOptions& o) {
  char* end = nullptr;
  const double v = std::strtod(value, &end);
  // strtod leaves end at the first unread byte, so trailing text or an empty value fails; !(v >
  // 0.0) also refuses NaN. Taken: above 0 up to 1000.
  if (*end != '\0' || !(v > 0.0) || v > 1000.0) return "expects a number above 0";
  o.time_scale = v;
  return {};
}

std::string set_line_rate(const char* value, SimOptions& o) {
  uint32_t n = 0;
  // 0 turns line-rate emulation off; otherwise 300 to 100000000, so 299 is refused.
  if (!parse_number(value, 0, 100000000, n) || (n != 0 && n < 300)) return "expects a baud rate of at least 300, or 0";
  o.line_rate = n;
  return {};
}

// Without a value: one reset.
std::string set_reset_on_switch(const char* value, SimOptions& o) {
  // value is null when the optional argument is left out, giving one reset. getopt_long takes an
  // optional value only after '=', so "--reset-on-switch 3" leaves 3 as a stray argument.
  uint32_t n = 1;
  if (value && !parse_number(value, 1, 1000, n)) return "expects a count of resets of 1..1000, as --reset-on-switch=N";
  o.reset_on_switch = n;
  return {};
}

// N:K, the segment whose write is answered with RC_SEG_ERROR and the segment it names.
std::string set_seg_error(const char* value, SimOptions& o) {
  const std::string s = value;
  // "12:7" sets seg_error_at 12 and seg_error_names 7. "12" without a colon is refused, and so is
  // "12:", because parse_number rejects empty text.
  const auto colon = s.find(':');
  uint32_t at = 0, names = 0;
  if (colon == std::string::npos || !parse_number(s.substr(0, colon).c_str(), 0, 65535, at) ||
      !parse_number(s.substr(colon + 1).c_str(), 0, 65535, names))
    return "expects N:K (segment numbers)";
  o.seg_error_at = at;
  o.seg_error_names = names;
  return {};
}

std::string refuse_usb_serial(std::string_view t) {
  return t.empty() || t.find_first_of("\\\"[]") != std::string_view::npos
             ? "needs a non-empty text without \\, \", [ or ]"
             : "";
}

std::string refuse_modem_desc(std::string_view t) {
  // Each byte is read as unsigned char, so bytes from 0x80 up pass, while bytes below 0x20 and
  // 0x7F are refused. The 255 limit is in bytes.
  return t.empty() || t.size() > 255 ||
                 std::any_of(t.begin(), t.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })
             ? "needs a text of 1..255 bytes without control characters"
             : "";
}

}  // namespace

bool parse_number(const char* text, uint32_t min, uint32_t max, uint32_t& value) {
  // A leading '-' is refused because strtoul would accept it and negate the number into a large
  // unsigned value. Null and empty text fail too.
  if (!text || !*text || *text == '-') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  // errno was cleared just before, so an ERANGE here comes from this number. The bounds are
  // checked before narrowing, so "70000" with max 65535 fails instead of being cut down.
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

const std::vector<SimOption>& option_table() {
  using O = SimOptions;
  using M = ModemOptions;
  // Short aliases for the Applies values below. --modem itself is Everywhere, so it may be turned
  // on for one handset only.
  constexpr auto Everywhere = Applies::Everywhere, AllHandsets = Applies::BeforeFirstHandset,
                 Worker = Applies::WorkerPath, Modem = Applies::ModemMode;
  // Built once on first call. Its order fixes the ids getopt_long returns. Entries with an empty
  // setter are handled by name in parse_options.
  static const std::vector<SimOption> table = {
      {"link", required_argument, AllHandsets, text(&O::link_path)},
      {"registry-out", required_argument, AllHandsets, text(&O::registry_out)},
      {"registry-append", no_argument, AllHandsets, flag(&O::registry_append)},
      {"usb-serial", required_argument, Worker, text(&O::usb_serial, refuse_usb_serial)},
      {"report", required_argument, AllHandsets, text(&O::report_path)},
      {"bsp", required_argument, Worker, text(&O::bsp)},
      {"sw-version", required_argument, Worker, text(&O::sw_version)},
      {"sys-version", required_argument, Worker, text(&O::sys_version)},
      {"nv", required_argument, Worker,
       text(&O::nv, [](std::string_view t) { return std::string(t.size() != 4 ? "the NV text must be exactly 4 characters" : ""); })},
      {"emergency", no_argument, Worker, flag(&O::emergency)},
      {"bsp-date", required_argument, Worker, date(&O::bsp_date)},
      {"tet", required_argument, Worker, text(&O::tet, at_most_16_characters())},
      {"tet-date", required_argument, Worker, date(&O::tet_date)},
      {"third-text", required_argument, Worker, text(&O::third_text, at_most_16_characters())},
      {"speeds", required_argument, Worker, set_speeds},
      {"time-scale", required_argument, Everywhere, set_time_scale},
      {"reset-delay", required_argument, Worker, milliseconds(0, 600000, &O::reset_delay_ms)},
      {"reboot-delay", required_argument, Worker, milliseconds(0, 600000, &O::reboot_delay_ms)},
      {"line-rate", required_argument, Worker, set_line_rate},
      {"latency-timer", required_argument, Worker, milliseconds(1, 255, &O::latency_timer_ms)},
      {"reset-on-switch", optional_argument, Worker, set_reset_on_switch},
      {"no-upapp", no_argument, Worker, flag(&O::no_upapp)},
      {"silent-sysver", no_argument, Worker, flag(&O::silent_sysver)},
      {"silent-upgrade", no_argument, Worker, flag(&O::silent_upgrade)},
      {"upgrade-error-once", no_argument, Worker, flag(&O::upgrade_error_once)},
      {"drop-reply", required_argument, Worker, segment(&O::drop_reply)},
      {"drop-replies-from", required_argument, Worker, segment(&O::drop_replies_from)},
      {"corrupt-reply", required_argument, Worker, segment(&O::corrupt_reply)},
      {"split-reply", required_argument, Worker, segment(&O::split_reply)},
      {"seg-error", required_argument, Worker, set_seg_error},
      {"resend-request", required_argument, Worker, segment(&O::resend_request)},
      {"wrong-mode", no_argument, Worker, flag(&O::wrong_mode)},
      {"pull-cable", required_argument, Worker, segment(&O::pull_cable)},
      {"stray-bytes", required_argument, Worker, number(0, 16, "expects a count of 0..16", &O::stray_bytes)},
      {"help", no_argument, Everywhere, {}},
      {"count", required_argument, AllHandsets, {}},
      {"handset", required_argument, Everywhere, {}},
      {"stay", no_argument, Worker, flag(&O::stay)},
      {"keep-versions", no_argument, Worker, flag(&O::keep_versions)},
      {"swap-after", required_argument, Worker, milliseconds(0, 600000, &O::swap_after_ms)},
      {"swap-gap", required_argument, Worker, milliseconds(0, 600000, &O::swap_gap_ms)},
      {"modem", no_argument, Everywhere, flag(&M::enabled)},
      {"modem-desc", required_argument, Modem, text(&M::description, refuse_modem_desc)},
      {"modem-version", required_argument, Modem, text(&M::version, exactly_bytes(13))},
      {"modem-field2", required_argument, Modem, text(&M::field2, exactly_bytes(11))},
      {"modem-field3", required_argument, Modem, text(&M::field3, exactly_bytes(8))},
      {"modem-boot", required_argument, Modem, text(&M::boot, exactly_bytes(10))},
      {"modem-nv", required_argument, Modem, text(&M::nv, exactly_bytes(10))},
      {"loader-only", no_argument, Modem, flag(&M::loader_only)},
      {"modem-silent", no_argument, Modem, flag(&M::silent)},
      {"modem-pull-cable", required_argument, Modem,
       number(1, 65535, "expects a count of write blocks (1..65535)", &M::pull_cable)},
      {"restart-delay", required_argument, Modem, milliseconds(0, 600000, &M::restart_delay_ms)},
      {"sector-erase-ms", required_argument, Modem, milliseconds(0, 60000, &M::sector_erase_ms)},
  };
  return table;
}

}  // namespace vzsim
