#include "modem_at_responder.h"

#include <algorithm>
#include <cctype>

namespace vzsim {
namespace {

const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";
const std::string kEk = "\r\nEK\r\n";

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

const char* modem_mode_name(ModemMode mode) { return mode == ModemMode::Mmi ? "mmi" : "loader"; }

// Bytes 0..1 CR LF, 2..14 the version, 15 a blank, 16..26 field 2, 27 a blank, 28..35
// field 3, 36..44 blanks, 45..54 the boot text; then CR LF OK CR LF.
std::string modem_sysver_answer(const ModemOptions& o) {
  return "\r\n" + o.version + " " + o.field2 + " " + o.field3 + std::string(9, ' ') + o.boot + kOk;
}

ModemAtAction modem_at_answer(const ModemOptions& o, ModemMode mode, const std::string& command) {
  ModemAtAction a;
  const std::string c = upper(command);
  // Both modes answer the product's port probe.
  if (c == "AT+CEXT=1") {
    a.reply = kOk;
  } else if (c == "AT+GGMM") {
    a.reply = "\r\n+GGMM: VZ-MINI\r\n" + kOk;
  } else if (mode == ModemMode::Mmi) {
    if (c == "AT+SYSVER") {
      a.reply = modem_sysver_answer(o);
    } else if (c == "AT+MMI=\"AT\"") {
      a.reply = kEk;
    } else if (c == "AT+MMI=\"NV_VER_CHECK\"") {
      a.reply = "\r\n" + o.nv + "\r\n" + kOk.substr(2);
    } else if (c == "AT+MMI=\"USB_DOWNLOAD\"") {
      a.reply = kOk;
      a.restart = true;
      a.usb_download = true;
    } else {
      a.reply = kError;
    }
  } else {
    if (c == "AT+MMI=\"USB_DIR_ERASE\"") {
      a.reply = kEk;
      a.dir_erase = true;
    } else if (c == "AT+SYSRESET") {
      a.reply = kOk;
      a.restart = true;
      a.sys_reset = true;
    } else {
      a.reply = kError;  // AT+MMI="AT" among them: the loader has no MMI
    }
  }
  return a;
}

}  // namespace vzsim
