#pragma once
// Which other program holds a serial device. The serial device takes an advisory lock on
// every device it opens (besides TIOCEXCL, which does not stop a privileged second opener),
// so the holder of that lock is the program that has the port; the system lists the locks
// without the device being opened. Windows cannot tell: there the answer is always "nobody
// known".
//
// Ports refused because another program held them are remembered for the whole process, so
// that a front end can say at the end of a run which ports were taken and by whom.
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PortHolder {
  int pid = 0;          // 0 when the lock's owner cannot be seen from here
  std::string command;  // its command name ("vzmini-cli"); empty when unknown
};

// The process other than this one that holds an exclusive lock on the device `path` (a link
// is followed), looked up in `procRoot`'s "locks" table and its "<pid>/comm"; nothing when
// none does or the device does not exist.
std::optional<PortHolder> FindPortHolder(const std::string& path, const std::string& procRoot = "/proc");

// "ttyUSB0 is in use by another program (vzmini-cli, process 1234)"; without what is not
// known of the holder.
std::string PortInUseText(const std::string& logName, const std::optional<PortHolder>& holder);

// Remembers `path` as refused because another program held it, with its holder as last
// found at a refusal. Any thread.
void NotePortHeld(const std::string& path);

struct HeldPort {
  std::string path;
  std::optional<PortHolder> holder;
};
// The ports noted so far, in the order first refused.
std::vector<HeldPort> HeldPorts();

}  // namespace platform
