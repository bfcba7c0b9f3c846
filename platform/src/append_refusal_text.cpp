/*
 * Turns an append refusal into the end of a sentence whose subject, the file's name, the caller
 * puts in front; `what` names the kind of file being written.
 */
#include "platform/files.h"

namespace platform {

std::string AppendRefusalText(AppendRefusal refusal, const std::string& reason, const std::string& what) {
  switch (refusal) {
    case AppendRefusal::Link: return " is a symbolic link; a " + what + " is never written through a link";
    case AppendRefusal::Folder: return " is a folder, not a file";
    case AppendRefusal::Fifo: return " is a FIFO (a named pipe), not a file";
    case AppendRefusal::Device: return " is a device, not a file";
    case AppendRefusal::OtherKind: return " is not a regular file";
    case AppendRefusal::OthersFile: return " belongs to another user; it is left as it is";
    case AppendRefusal::OpenFolder:
      return " is in a folder that other users may write to; a " + what +
             " is only written where no one else can replace it";
    // System and None have no wording of their own, so they fall through to the generic text that
    // carries the system's `reason`.
    case AppendRefusal::System:
    case AppendRefusal::None: break;
  }
  return " cannot be written: " + reason;
}

}  // namespace platform
