/*
 * Builds the help text printed for -h and --help: the usage lines, what each command and option
 * does, how Ctrl+C, SIGTERM and a closed terminal end a run, and the exit statuses. The whole text
 * is one raw string literal returned by value, so each call gives the caller a fresh std::string
 * of its own. Nothing here reads the options, the settings or the environment: the text only
 * describes what other code does, so a change to an option's meaning, a default, a timeout or an
 * exit status has to be made here by hand as well, or the help and the program will disagree.
 */
#include "options.h"

namespace cli {

// Takes no input and has no failure path of its own. The returned text starts directly with
// "Usage:", with no blank line first, and ends with a newline, because the closing delimiter
// stands on a line of its own after the last exit-status line.
std::string UsageText() {
  // Inside the raw string, quotes, ampersands and percent signs are taken as they stand, so the
  // quoted dialog texts need no escaping. The one sequence the text must never contain is a
  // closing parenthesis directly followed by a double quote, because that would end the literal
  // early. The exit-status table is the contract scripts rely on: status 1 covers both a failed or
  // refused upgrade and a --verify that found other versions, while 3 and 4 tell apart no handset
  // and several handsets. A new outcome needs a line here as well as its code in the run.
  return R"(Usage: vzmini-cli [OPTIONS] FIRMWARE
       vzmini-cli --info [OPTIONS] FIRMWARE
       vzmini-cli --image-info [--json] FIRMWARE
       vzmini-cli --list [--registry FILE] [--json]
       vzmini-cli --all | --watch [OPTIONS] [--record FILE] FIRMWARE

Upgrades one Velmora VZ-MINI handset with the firmware file FIRMWARE (a plain
image, .stf or .bin, or a zip package) exactly as START in the upgrader does:
it looks for the handset among the serial ports, checks the versions, switches
the handset into download mode, sends the image and reports the outcome.

The status line's texts are printed as they change; the progress is a bar on a
terminal and plain lines otherwise; every message box is printed with its
caption, and the text of a refusal or failure goes to standard error.

Commands:
  (none)               upgrade the handset with FIRMWARE
  --info               find the handset as an upgrade would, read its versions
                       and print them with the image's and what the upgrade
                       rules decide; the handset is never switched to download
                       mode and nothing is written to it
  --image-info         read FIRMWARE alone, with no port opened, and print what
                       the upgrader reads from it: package or plain image,
                       size, SHA-256, the version block (hardware/BSP and the
                       bootloader check's inputs, MMI with its date, stack,
                       NV), the old binary a package carries and its
                       versions, and what each send window (the whole image,
                       the stack part) would put on the wire: segments, bytes
                       and bytes compressed; a file the upgrade would refuse
                       gets the upgrade's texts
  --list               list the serial ports: which the upgrader would try as
                       the handset, which are modem-mode handsets, their USB
                       ids, serial numbers and names, and the port and speed
                       the settings remember
  --all                the service station: upgrade every handset the device
                       view lists, all at the same time, each by a run of its
                       own on its own port (a handset that fails, a cable
                       pulled or a crash never stops or slows another); a
                       modem-mode handset is listed and left for a single run
  --watch              the station as a production line: read the device view
                       about every second and upgrade each handset once as it
                       is plugged in; a port that goes and comes back during
                       its own upgrade stays that upgrade's. The first Ctrl+C
                       (or SIGTERM) takes no new handsets and lets the running
                       upgrades end; a second asks the exit question on a
                       terminal (otherwise it stops them)

Options:
  --json               at the end, print one JSON object on standard output
                       (outcome, exit status, text shown, port and speed,
                       versions, decision, bytes sent, retransmissions,
                       durations); the human output goes to standard error
  --events             print each change (status text, progress, box and its
                       answer) as one JSON line on standard output as it
                       happens, and the --json object last as the event
                       "result"; the human output goes to standard error
  --record FILE        with --all or --watch: append one JSON line per handset
                       to FILE as its upgrade ends (time, port, serial number,
                       versions before, the image's versions, outcome, text,
                       duration, bytes, retransmissions)
  --port NAME          use the port NAME (e.g. ttyUSB0 or a full device path)
                       instead of searching; the attempts alternate between
                       115200 and 460800 baud
  --registry FILE      take the devices from a .reg file (Windows Registry
                       Editor 5.00 format) instead of the system; without it
                       the file named by $VZ_REGISTRY_FILE, else the system's
                       serial devices
  --yes, --no          the answer when the handset already has the same
                       version ("Do you want to upgrade it again?"); without
                       either the question is asked on a terminal and answered
                       "No" otherwise (--info never asks: "No" without --yes)
  --allow-downgrade    allow a lower version (the "Downgrade enable" option)
  --force-boot         upgrade the bootloader as well ("Forced Bootloader
                       upgrade enable")
  --dev                development mode, as after the development key sequence
  --dump               with --dev: write each compressed segment to a file
  --log FILE           write every log line to FILE ("-" for standard error):
                       [yyyy/mm/dd hh:mm:ss.mmm] then "T: " for a command sent,
                       "R: " for a line received or one blank, then the text
  --compression best   compress each segment with libdeflate at its strongest
                       level (about 2 % fewer bytes on the line) instead of
                       zlib's default; "default" takes zlib's. Without it, the
                       setting DOWNLOAD/COMPRESSION decides (zlib's default)
  --verify             after each completed upgrade, wait for the handset to come
                       back in its normal mode (at most 60 s), read its versions
                       with the --info dialogue (nothing is written, the upgrade
                       is not repeated) and check that it runs the image's MMI
                       and stack versions (and NV after an NV rebuild); a
                       handset that does not come back or runs other versions
                       fails the run (exit status 1); --json has a "verify"
                       object with what was read and what was expected
  --time-scale X       multiply every timer and pause by X (testing; default 1)
  --next N             after a completion, answer "&Upgrade" and upgrade N more
                       phones, each found by a new search
  -h, --help           show this text and exit
  --version            show the version and exit

Long options are spelled out in full: an abbreviation is a usage error.

A handset port is never shared: a port that another program holds is refused at
once, with that program named where it can be found.

Settings are read from the same per-user profile as the desktop upgrader.

Ctrl+C (or SIGTERM) closes the upgrader as EXIT does and exits with 130 once it
has closed; during a download, with a terminal on standard input, it first asks
the exit question ("y" or a second Ctrl+C: Yes). Otherwise a second Ctrl+C
exits at once. A closed terminal (SIGHUP) lets a running download finish
without output; before the download it ends the run like SIGTERM.

Exit status:
  0    the upgrade (and every --next one) completed; --info: an upgrade would
       proceed; --image-info: the file is readable; --list: listed; --all, --watch: every handset found completed
       or already had the image's version
  1    the upgrade failed or was refused (the reason was shown), or --verify
       found the handset not running the image's versions; --info: a rule
       refuses the image; --image-info: the upgrade would refuse the
       file; --all, --watch: any handset failed or was refused
  2    usage error
  3    no handset found (--all, --watch: none at all)
  4    several handsets found
  130  interrupted (--all, --watch: an interrupt stopped a running upgrade)
)";
}

}  // namespace cli
