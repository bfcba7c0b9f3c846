// Command-line options of vzmini-sim: what the handset reports and which faults it plays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vzsim {

// Which line speeds the handset answers at in normal (AT) mode.
enum class AnswerSpeeds { Both, Only115200, Only460800 };

// A date as the handset keeps it for its BSP and TET versions.
struct SimDate {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The modem-mode personality (--modem): an older handset that shows up as a USB modem, with
// an AT dialogue of its own and a flash loader driven by command packets. Its texts are
// fixed-length byte fields of its version answers.
struct ModemOptions {
  bool enabled = false;
  std::string description = "Velmora VZ USB Modem";  // DriverDesc of its modem class key
  std::string version = "VZ_1.10_SATVL";              // 13 bytes
  std::string field2 = "MMI_0000001";                 // 11 bytes
  std::string field3 = "20160321";                    // 8 bytes
  std::string boot = "DW_VER1.00";                    // 10 bytes
  std::string nv = "NV_01.0000";                      // 10 bytes
  bool loader_only = false;                 // starts in its flash loader
  bool silent = false;                      // answers nothing at all
  std::optional<uint32_t> pull_cable;       // after this many write blocks (1 and up)
  unsigned restart_delay_ms = 2000;         // time off the bus when restarting (scaled)
  unsigned sector_erase_ms = 400;           // erasing a 128 KiB sector (scaled); 32 KiB: a quarter
};

struct SimOptions {
  // Where the handset appears.
  std::string link_path;      // symbolic link re-pointed at the current /dev/pts/N
  std::string registry_out;   // .reg file listing the port (empty: none)
  bool registry_append = false;
  std::string usb_serial;     // FTDI serial of the device instance (derived from the link when empty)
  std::string report_path;    // JSON report (empty: none)

  // What the handset reports.
  std::string bsp = "S9AA0000000 V1.2.3";
  std::string sw_version = "VZ_SAT_VEL_NORMAL_V1.4.1 Mar 21 2016 14:05:09";
  std::string sys_version = "VZM_v2.14_ML_VL_Mar 21 2016 14:05:09";
  std::string nv = "1.00";
  bool emergency = false;
  SimDate bsp_date{2016, 3, 21, 14, 5, 9};
  std::string tet = "QVT_VZM_V1.0.0";
  SimDate tet_date{2016, 3, 21, 14, 5, 9};
  std::string third_text = "VZ_SIM";

  // Speeds and timing.
  AnswerSpeeds speeds = AnswerSpeeds::Both;
  double time_scale = 1.0;
  unsigned reset_delay_ms = 200;    // time off the bus during a reset (scaled)
  unsigned reboot_delay_ms = 1000;  // time off the bus during the reboot after the finish (scaled)
  unsigned line_rate = 0;           // 0: no line-rate emulation
  unsigned latency_timer_ms = 16;   // the converter's latency timer for a short packet (with line_rate)

  // Scenario and faults; segment numbers are the seg field of write requests.
  unsigned reset_on_switch = 0;  // resets in the download switch (0: none)
  bool no_upapp = false;
  bool silent_sysver = false;
  bool silent_upgrade = false;
  bool upgrade_error_once = false;
  std::optional<uint32_t> drop_reply;
  std::optional<uint32_t> drop_replies_from;
  std::optional<uint32_t> corrupt_reply;
  std::optional<uint32_t> split_reply;
  std::optional<uint32_t> seg_error_at;    // the write of this segment is answered with RC_SEG_ERROR ...
  uint32_t seg_error_names = 0;            // ... naming this segment
  std::optional<uint32_t> resend_request;  // the write of this segment is answered with 'D' once
  bool wrong_mode = false;
  std::optional<uint32_t> pull_cable;
  unsigned stray_bytes = 0;

  // After a completed upgrade (--stay): the handset reboots and stays; the handset behind the
  // cable may be swapped for another one.
  bool stay = false;
  bool keep_versions = false;  // after an upgrade it answers with the versions it had before
  std::optional<unsigned> swap_after_ms;  // after coming back from an upgrade (scaled)
  unsigned swap_gap_ms = 2000;            // nobody answers for this long during a swap (scaled)

  ModemOptions modem;
};

// What one run of vzmini-sim plays: one handset, or with --count N handsets, each with its
// own link, report, USB serial and faults.
struct SimPlan {
  unsigned count = 0;  // --count (0: not given)
  std::vector<SimOptions> handsets;
};

enum class ParseResult { Run, Help, Error };

// Parses argv with getopt_long. Options after --handset K apply to handset K only, those
// before the first --handset to all. On Error, `error` says why.
ParseResult parse_options(int argc, char** argv, SimPlan& plan, std::string& error);

// The complete --help text.
std::string help_text();

// Milliseconds scaled by the time scale, at least 1 when ms is not 0.
unsigned scaled_ms(const SimOptions& options, unsigned ms);

// The FTDI serial of a handset published under `link` when none is given.
std::string default_usb_serial(const std::string& link);

// `path` made absolute and normal, as the product is given the link (unchanged when that fails).
std::string absolute_path(const std::string& path);

}  // namespace vzsim
