// The text of vzmini-sim --help: every option, the dialogue it plays, its report and exit codes.
#include "options.h"

namespace vzsim {

// Returns the whole help as one string. Several figures in it restate constants and rules of
// handset.cpp and must change with them. The 100 ms before a reset or a cable pull is kResetLead.
// The 20 ms between the two pieces of a split reply is kSplitGap. The 3 s wait for the port to
// close is kCloseWait. Listening at 460800 only after the download switch is speed_answered
// outside the normal phase. The outcome names "completed", "completed_nv_rebuild" and
// "cable_pulled" are the strings Handset writes into its report.
std::string help_text() {
  // The raw literal with the HELP delimiter ends only at a closing parenthesis followed by HELP
  // and a quote, so the quotes and backslashes of the registry key paths and the AT command
  // examples go in unescaped. The text starts right after the opening parenthesis, with the usage
  // line. Because the closing delimiter stands on a line of its own, the string ends with a
  // newline after the last exit code. The --stay paragraph matches complete_upgrade: it reboots
  // only when the outcome is "completed", since the NV rebuild path has rebooted already.
  return R"HELP(Usage: vzmini-sim --link PATH [options]
       vzmini-sim --link PATH --modem [modem options]
       vzmini-sim --count N --link PATH [options] [--handset K options]...

Plays a Velmora VZ-MINI handset on a pseudo-terminal: the AT dialogue, the
download loader and the NV rebuild after the reboot; or, with --modem, the older
handset that shows up as a USB modem (see MODEM MODE). The pseudo-terminal is
published as the symbolic link PATH, which is re-pointed whenever the handset
resets or reboots (as a USB device re-enumerates). The program runs until the
scenario ends (see "outcome" under REPORT; with --stay it does not) or it
receives SIGINT or SIGTERM; on the way out it writes the report and removes the
link and its entries of the .reg file.

Where the handset appears:
  --link PATH            symbolic link to the current /dev/pts/N (required)
  --registry-out FILE    write a .reg file (Windows Registry Editor 5.00 format)
                         listing the port as the handset's FTDI port:
                         a HARDWARE\DEVICEMAP\SERIALCOMM value, an instance under
                         SYSTEM\CurrentControlSet\services\FTSER2K_QV_VZ_MINI\Enum,
                         and SYSTEM\CurrentControlSet\Enum\<instance>\Device
                         Parameters\PortName. The port name is the absolute
                         link path.
  --registry-append      add this handset to an existing FILE (a second simulated
                         handset) instead of replacing it; on exit only this
                         handset's entries are removed
  --usb-serial TEXT      FTDI serial in the instance path (default: derived from
                         the link path, so two instances differ)
  --report FILE          write the JSON report (see REPORT) on exit

Several handsets:
  --count N              play N handsets (1..64), each in a process of its own
                         with its own pseudo-terminal, link, USB serial and
                         report, all listed in the one --registry-out FILE.
                         Handset K is published as PATH with K appended
                         (--link d/tty: d/tty1 ... d/ttyN), reports to FILE
                         with K before its extension (--report r.json:
                         r1.json ...) and has the USB serial (given or
                         derived from PATH) followed by K in two digits. Each
                         prints its own line. SIGINT and SIGTERM stop them
                         all, SIGUSR1 is passed on to every handset; the exit
                         code is 0 when every handset's was 0, and when one
                         fails the others are stopped.
  --handset K            the options after it (up to the next --handset) apply
                         to handset K only (1..N, needs --count); the options
                         before the first --handset apply to all. --link,
                         --registry-out, --registry-append, --report and
                         --count apply to all and are refused after it.
A handset plugged in later is another vzmini-sim with --registry-out FILE
--registry-append (also on a FILE written with --count).

What the handset reports (defaults upgrade to an image with BSP
"S9AA0000000 V1.2.3", a newer MMI such as VZM_v2.15 and NV "1.00"):
  --bsp TEXT             hardware (BSP) text, answered as "+HWVER: TEXT" and
                         sent in the setup response (default "S9AA0000000 V1.2.3")
  --sw-version TEXT      software-version line answered to at+ggmr
                         (default "VZ_SAT_VEL_NORMAL_V1.4.1 Mar 21 2016 14:05:09")
  --sys-version TEXT     system version, answered as "OK+SYSVer:TEXT"
                         (default "VZM_v2.14_ML_VL_Mar 21 2016 14:05:09")
  --nv TEXT              NV text, exactly 4 characters, answered as "NV_VERTEXT"
                         (default "1.00")
  --emergency            answer at+ggmr with "EMERGENCY"
  --bsp-date DATE        BSP date in the setup response, "YYYY-MM-DD hh:mm:ss"
                         (default "2016-03-21 14:05:09")
  --tet TEXT             TET text in the setup response, at most 16 characters;
                         the product takes it only when it begins with "QVT"
                         (default "QVT_VZM_V1.0.0")
  --tet-date DATE        TET date (default "2016-03-21 14:05:09")
  --third-text TEXT      third text of the setup response (default "VZ_SIM")

Speeds and timing:
  --speeds S             answer the AT dialogue only at 115200, only at 460800,
                         or at both (default both). Bytes that arrive at another
                         speed are ignored, as a handset on a line at the wrong
                         speed hears only noise. After the download switch the
                         handset listens at 460800 only.
  --time-scale X         multiply the handset's own waits (reset and reboot
                         delays) by X, like the product's clock in tests
                         (default 1)
  --reset-delay MS       time off the bus during a reset (default 200, scaled)
  --reboot-delay MS      time off the bus during the reboot after the finish
                         (default 1000, scaled)
  --line-rate BAUD       let bytes flow in both directions no faster than BAUD at
                         10 bits per byte; replies reach the product in packets
                         of up to 62 bytes, a shorter one once the converter's
                         latency timer has run out since its first byte, as
                         from a USB serial converter (default 0: no emulation)
  --latency-timer MS     with --line-rate: the converter's latency timer (default
                         16, as FTDI converters come; 1 is what the driver sets
                         when the product asks for low latency, which a
                         pseudo-terminal cannot pass on)

Scenario and faults (each happens once unless it says otherwise; N and K are segment
numbers):
  --reset-on-switch[=N]  reset N times (default 1) in the download switch: first
                         drop the pseudo-terminal 100 ms after answering
                         AT+MMI="USB_DOWNLOAD", stay away --reset-delay, and come
                         back under the same link in download mode; each further
                         reset comes instead of the answer to AT+UPAPP (no reply,
                         the same 100 ms and --reset-delay), so the N-th AT+UPAPP
                         after the switch is the first one answered
  --no-upapp             never answer AT+UPAPP
  --silent-sysver        never answer AT+SYSVer
  --silent-upgrade       never answer AT+UPGRADE
  --upgrade-error-once   answer the first AT+UPGRADE with "ERROR"
  --drop-reply N         send no reply to the first write of segment N
  --drop-replies-from N  send no reply to any write of segment N or later (the
                         handset's loader has hung; the product gives up)
  --corrupt-reply N      reply to the first write of segment N with a wrong
                         header CRC
  --split-reply N        send the reply to the first write of segment N in two
                         pieces, split inside the header, 20 ms apart
  --seg-error N:K        answer the first write of segment N with RC_SEG_ERROR
                         naming segment K
  --resend-request N     answer the first write of segment N with a 'D' reply
                         (PACKET_CMD_REQ)
  --wrong-mode           answer the setup request with the other mode
  --pull-cable N         after the reply to segment N the handset takes no more
                         input; 100 ms later it drops the pseudo-terminal and
                         removes the link for good (the cable is pulled; the
                         scenario ends)
  --stray-bytes C        put C (0..16) bytes of noise before every loader reply

After the upgrade:
  --stay                 after a completed upgrade the handset does not end: it
                         reboots (off the bus for --reboot-delay; after an NV
                         rebuild it has rebooted already), then answers in
                         normal mode again and can be upgraded again (each
                         upgrade plays the faults again). It runs until
                         SIGINT or SIGTERM. It runs the image it received:
                         its stack (at+ggmr), MMI (AT+SYSVer) and NV versions,
                         and its hardware/BSP text when the bootloader area
                         came too, are read from that image, each found there
                         (a text the image part sent does not hold stays as
                         it was); it leaves EMERGENCY mode
  --keep-versions        with --stay: after an upgrade the handset answers with
                         the versions it had before (a handset whose new
                         firmware did not take)
  --swap-after MS        with --stay: MS (scaled) after an upgrade completed and
                         the handset is back, it is swapped on the cable: the
                         USB serial converter is in the cable, so the
                         pseudo-terminal and the link stay, but nothing
                         answers for --swap-gap; then another handset answers
                         with the versions the program was started with, as
                         switched on
  --swap-gap MS          how long nobody answers during a swap (default 2000,
                         scaled)
SIGUSR1 swaps the handset at once, whatever it is doing (for demos; the
modem-mode handset ignores it).

  -h, --help             show this text

The dialogue: "AT+UPMODE=507;+CEXT=1", "AT" and AT+MMI="NVM_BUILD" get "OK";
at+hwver gets "+HWVER: <bsp>" and "OK"; at+ggmr the software-version line (or
"EMERGENCY") and "OK"; AT+MMI="NV_VER_CHECK" gets "NV_VER<nv>"; AT+SYSVer gets
"OK+SYSVer:<sys-version>"; AT+MMI="USB_DOWNLOAD" gets "OK"; AT+UPAPP gets
"+UPAPP"; AT+UPGRADE gets "+START", and the download loader takes over. Every
reply ends with carriage return and line feed; unknown commands get "ERROR".
After the finish, when the image's NV text (the 4 characters after its last
"NV_VER") differs from --nv, the handset reboots and waits for the opening
command and AT+MMI="NVM_BUILD".

The .reg file is written before the link appears: once the link is there, the
handset is ready. It also prints "vzmini-sim: handset on LINK (/dev/pts/N)".
The scenario ends 3 s at most after the last reply when the product keeps
the port open.

MODEM MODE (--modem): the handset is listed in the .reg file as a USB modem, not
as an FTDI port: a key SYSTEM\CurrentControlSet\Control\Class\{4D36E96D-E325-
11CE-BFC1-08002BE10318}\00NN (NN the first index 00..99 free in the file) with
"DriverDesc" and "AttachedTo" (the absolute link path). The texts are byte
fields of exactly the given length. The options of the handset above (its
texts, --speeds, --reset-delay, --reboot-delay, --line-rate, --usb-serial and
the faults) do not apply and are refused; --link, --registry-out,
--registry-append, --report and --time-scale do.
  --modem                play the modem-mode handset
  --modem-desc TEXT      DriverDesc (default "Velmora VZ USB Modem")
  --modem-version TEXT   version text, 13 bytes (default "VZ_1.10_SATVL")
  --modem-field2 TEXT    second version field, 11 bytes (default "MMI_0000001")
  --modem-field3 TEXT    third version field, 8 bytes (default "20160321")
  --modem-boot TEXT      boot text, 10 bytes (default "DW_VER1.00")
  --modem-nv TEXT        NV text, 10 bytes (default "NV_01.0000")
  --loader-only          start in the flash loader (AT+MMI="AT" never gets "EK")
  --modem-silent         answer nothing at all, never restart, never end by
                         itself (only a signal ends it)
  --modem-pull-cable N   after the N-th write block has been received, take no
                         more input; 100 ms later drop the pseudo-terminal and
                         remove the link for good (the scenario ends)
  --restart-delay MS     time off the bus when restarting into the loader or
                         back (default 2000, scaled)
  --sector-erase-ms MS   time the loader takes to erase a 128 KiB sector, a
                         quarter of it for the 32 KiB sectors 0..3 (default
                         400, scaled); meanwhile it takes no input (see below)

Every answer has the form "\r\n<text>\r\n". A command line ends in CR, LF or
CR LF at any speed; empty lines are ignored. In MMI mode (the start):
AT+CEXT=1 gets OK; AT+GGMM gets "+GGMM: VZ-MINI" and OK; AT+SYSVer gets CR LF,
the version (bytes 2..14), a blank, field 2 (16..26), a blank, field 3
(28..35), nine blanks, the boot text (45..54), CR LF and OK; AT+MMI="AT" gets
"EK"; AT+MMI="NV_VER_CHECK" gets the NV text and OK; AT+MMI="USB_DOWNLOAD"
gets OK, and 100 ms (scaled) after it has gone out the handset drops the
pseudo-terminal, stays away --restart-delay and comes back under the same link
in its loader. Anything else gets ERROR.
In the loader: AT+CEXT=1 and AT+GGMM as above; AT+MMI="USB_DIR_ERASE" gets
"EK"; AT+SYSReset gets OK and the handset restarts into MMI mode the same
way; other lines get ERROR. Input that begins with "defghipq" is a 16-byte
command packet (byte 9 the command, 10..11 the argument, 12..15 the address,
little-endian): 0xD2 reads `argument` bytes (at 0x00200040 the boot text,
"DW_VER" and zeros; elsewhere "DW_LOADER" and zeros); 0xE1 erases the sector
`argument` (no answer), which takes --sector-erase-ms; 0xD1 is followed by `argument` (1..2048) data bytes for
the address (0x00800000 and up; no answer). Input that begins with "AT" or
"at" is a command line; anything else begins the 64 raw head bytes of the
image (in the loader also a CR or LF, unless it is the LF right after a
command's CR: the image may begin with one). Packets the loader cannot take
(byte 8 not 0, an unknown command, a read of 0 bytes, an erase with an address
or of a sector above 258, a block of 0 or more than 2048 bytes or outside the
32 MiB from 0x00800000) get no answer and are reported; a block's data are
taken off the line still. Packets in MMI mode are not understood and ignored.
The loader takes the product's bytes as a busy USB device does: the handset
keeps a descriptor of its own on the pseudo-terminal and holds the product's
output (tcflow), letting it go whenever it is ready for more (never while
erasing) until the first of the product's bytes arrive; so the product's writes wait while the flash is
erased.
As the other handset, it writes the .reg file before the link appears and
prints "vzmini-sim: modem handset on LINK (/dev/pts/N)". The scenario ends
("completed") once at least one write block has come and the product has then
left the port closed for 5 s (scaled) while the handset is on the bus (not
restarting); a restart re-points the link after --restart-delay.

REPORT (JSON object, written on exit):
  personality        "handset" (the modem-mode report is under MODEM REPORT)
  outcome            of the last upgrade: "completed" (finish acknowledged, no
                     NV rebuild needed),
                     "completed_nv_rebuild" (NVM_BUILD received after the
                     reboot), "cable_pulled", or "stopped" (signal before the
                     scenario ended)
  at_commands        every AT command received, in order: {command, speed}
  speeds_seen        every line speed read from the pseudo-terminal, in order
                     of first appearance
  ignored_bytes      bytes ignored because they came at a speed not answered
  resets, reboots    how often the handset reset and rebooted
  upgrades_completed how many upgrades completed (more than 1 only with --stay)
  swaps              how often the handset was swapped on the cable
  mode               transfer mode of the setup request, or null
  setup              {mode, segment_size, image_size, total_segments} or null
  frames             every request frame received: {cmd, seg, body, raw_body,
                     retransmission (earlier copies of the same request),
                     reply (letter, or null when none was sent), code (hex),
                     fault (the fault applied, or null)}
  bad_frames         frames rejected before their command: {code, reason}
  image              {size, received_segments, complete, sha256, nv}
  finish_slots       {a, b}: {text, date} of the finish request, or null
  nv_rebuild_needed  the image's NV text differed from the handset's
  nvm_build          AT+MMI="NVM_BUILD" was received
With --stay, mode, setup, frames, bad_frames, image and finish_slots describe
the last download; the other fields cover the whole run.

MODEM REPORT (JSON object, written on exit):
  personality        "modem"
  outcome            "completed", "cable_pulled" or "stopped" (signal before the
                     scenario ended)
  at_commands        every command line received, in order: {command, speed}
  speeds_seen        every line speed read from the pseudo-terminal, in order
                     of first appearance
  ignored_bytes      bytes of packets sent while in MMI mode
  restarts           the mode of each restart, in order: "loader" or "mmi"
  mode               the mode at the end: "mmi" or "loader"
  modem              {reads: [{address, length}], erased_sectors: [index...],
                     head: {size, sha256, hex} or null, heads (how many came),
                     image: {address (8388608), size, sha256, blocks: [{address,
                     length}], gaps: [{address, size}]}, bad_packets: [{command,
                     argument, address, reason}], dir_erase, sys_reset,
                     usb_download}. The image is the bytes from 0x00800000 up to
                     the end of the highest block written; gaps are zero.

EXIT CODES:
  0  the scenario ended, or SIGINT/SIGTERM stopped the handset (with --count:
     so it was for every handset)
  1  a system failure (pseudo-terminal, link, .reg or report file)
  2  a usage error
)HELP";
}

}  // namespace vzsim
