/*
 * Answers one handset AT command line at a time. It matches the line case-insensitively against a
 * fixed set of commands and returns the reply bytes, whether to reset, and whether an NVM build
 * was asked for. The phase moves from Normal to DownloadSwitch, Upgrade and then Loader as
 * USB_DOWNLOAD, UPAPP and UPGRADE succeed. UPAPP in Normal and UPGRADE outside Upgrade get ERROR.
 */
#include "at_responder.h"

#include <algorithm>
#include <cctype>

namespace vzsim {
namespace {

constexpr const char* kOk = "OK\r\n";

std::string upper(std::string s) {
  // Casting through unsigned char keeps toupper defined for bytes above 127. Quoted arguments are
  // upper-cased too, so "usb_download" matches.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

AtAction AtResponder::handle(const std::string& command) {
  AtAction a;
  const std::string c = upper(command);
  if (c == "AT" || c == "AT+UPMODE=507;+CEXT=1") {
    a.reply = kOk;
  } else if (c == "AT+HWVER") {
    a.reply = "+HWVER: " + options_.bsp + "\r\n" + kOk;
  } else if (c == "AT+GGMR") {
    a.reply = (options_.emergency ? std::string("EMERGENCY") : options_.sw_version) + "\r\n" + kOk;
  } else if (c == "AT+MMI=\"NV_VER_CHECK\"") {
    // Unlike the other known commands, this reply carries no OK.
    a.reply = "NV_VER" + options_.nv + "\r\n";
  } else if (c == "AT+SYSVER") {
    if (options_.silent_sysver) return a;
    // No "OK" after it: the product would take a later "OK" for the answer to its next command.
    a.reply = "OK+SYSVer:" + options_.sys_version + "\r\n";
  } else if (c == "AT+MMI=\"USB_DOWNLOAD\"") {
    a.reply = kOk;
    phase_ = HandsetPhase::DownloadSwitch;
    // Only the first USB_DOWNLOAD can reset, because resets_done_ is never cleared, not even by
    // reboot().
    if (options_.reset_on_switch > 0 && resets_done_ == 0) {
      resets_done_ = 1;
      a.reset_after = true;
    }
  } else if (c == "AT+UPAPP") {
    if (phase_ == HandsetPhase::Normal) {
      a.reply = "ERROR\r\n";
    } else if (phase_ == HandsetPhase::DownloadSwitch && resets_done_ > 0 &&
               resets_done_ < options_.reset_on_switch) {
      // Back from a reset and still switching: this one resets again without a word.
      ++resets_done_;
      a.reset_after = true;
    } else if (!options_.no_upapp) {
      a.reply = "+UPAPP\r\n";
      phase_ = HandsetPhase::Upgrade;
    }
  } else if (c == "AT+UPGRADE") {
    if (phase_ != HandsetPhase::Upgrade) {
      a.reply = "ERROR\r\n";
    } else if (options_.silent_upgrade) {
      // says nothing, ever
    } else if (options_.upgrade_error_once && !upgrade_error_done_) {
      // The phase stays Upgrade, so a second AT+UPGRADE gets +START.
      upgrade_error_done_ = true;
      a.reply = "ERROR\r\n";
    } else {
      a.reply = "+START\r\n";
      phase_ = HandsetPhase::Loader;
    }
  } else if (c == "AT+MMI=\"NVM_BUILD\"") {
    a.reply = kOk;
    a.nvm_build = true;
  } else {
    a.reply = "ERROR\r\n";
  }
  return a;
}

}  // namespace vzsim
