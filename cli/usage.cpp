#include "options.h"

namespace cli {

std::string UsageText() {
  return R"(Usage: vzmini-cli [OPTIONS] FIRMWARE
       vzmini-cli --info [OPTIONS] FIRMWARE
       vzmini-cli --list [--registry FILE] [--json]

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
  --list               list the serial ports: which the upgrader would try as
                       the handset, which are modem-mode handsets, their USB
                       ids, serial numbers and names, and the port and speed
                       the settings remember

Options:
  --json               at the end, print one JSON object on standard output
                       (outcome, exit status, text shown, port and speed,
                       versions, decision, bytes sent, retransmissions,
                       durations); the human output goes to standard error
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
  --time-scale X       multiply every timer and pause by X (testing; default 1)
  --next N             after a completion, answer "&Upgrade" and upgrade N more
                       phones, each found by a new search
  -h, --help           show this text and exit
  --version            show the version and exit

Settings are read from the same per-user profile as the desktop upgrader.

Ctrl+C (or SIGTERM) closes the upgrader as EXIT does and exits with 130 once it
has closed; during a download, with a terminal on standard input, it first asks
the exit question ("y" or a second Ctrl+C: Yes). Otherwise a second Ctrl+C
exits at once. A closed terminal (SIGHUP) lets a running download finish
without output; before the download it ends the run like SIGTERM.

Exit status:
  0    the upgrade (and every --next one) completed; --info: an upgrade would
       proceed; --list: listed
  1    the upgrade failed or was refused (the reason was shown); --info: a rule
       refuses the image
  2    usage error
  3    no handset found
  4    several handsets found
  130  interrupted
)";
}

}  // namespace cli
