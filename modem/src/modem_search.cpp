// The searches over the system's modem devices, the probe, and the port's settings.
#include <array>
#include <cerrno>

#include "modem/modem_link.h"
#include "modem/modem_waits.h"
#include "platform/access_refusals.h"
#include "platform/format.h"

namespace modem {

// The first entry in table order wins, and a description that merely begins with a known name also
// matches.
const KnownModem* MatchKnownModem(std::string_view description) {
  for (const KnownModem& known : kKnownModems) {
    if (description.starts_with(known.description)) return &known;
  }
  return nullptr;
}

// Closes any open port first, so the link holds at most one port; a refused access adds a hint to
// the log.
bool ModemLink::OpenPort(const std::string& path) {
  ClosePort();
  const platform::SerialStatus status = device_.Open(path);
  if (!status.Ok()) {
    Log(platform::StrFormat("modem port %s does not open: %d (%s)", path.c_str(), status.code,
                            platform::ErrnoText(status.errnum).c_str()));
    if (status.errnum == EACCES || status.errnum == EPERM) Log(platform::AccessHint(path));
  }
  return status.Ok();
}

void ModemLink::ClosePort() { device_.Close(); }

void ModemLink::CloseModem() { ClosePort(); }

// 115200 baud with no flow control; a refusal sets the flag that TakeSettingsRefused reads, and
// closes the port.
bool ModemLink::ConfigureModemPort() {
  platform::LineSettings settings;
  settings.speed = 115200;
  settings.flow = platform::FlowControl::None;
  const platform::SerialStatus status = device_.Configure(settings);
  if (status.Ok()) return true;
  Log(platform::StrFormat("modem port settings refused: %d (%s)", status.code, platform::ErrnoText(status.errnum).c_str()),
      platform::kColourError);
  settingsRefused_ = true;
  ClosePort();
  return false;
}

// Counts as answered only when AT+CEXT=1 and AT+GGMM both got some bytes within the same attempt;
// any failed step moves on to the next attempt, and the port is closed in every case.
bool ModemLink::ProbeModemPort() {
  bool answered = false;
  if (ConfigureModemPort() && Pause(kProbeSettleMs)) {
    std::array<std::uint8_t, 64> answer{};
    for (int attempt = 0; attempt < kProbeAttempts && !answered && !stopped_.load(); ++attempt) {
      if (!WriteModem("AT+CEXT=1\r") || !Pause(kProbeStepMs) || ReadModem(answer, kAnswerWaitMs) == 0) continue;
      if (!Pause(kProbeStepMs) || !WriteModem("AT+GGMM\r") || !Pause(kProbeStepMs)) continue;
      answered = ReadModem(answer, kAnswerWaitMs) != 0;
    }
  }
  ClosePort();
  return answered;
}

// Walks subkeys 00 to 99 and accepts a port when its DriverDesc matches a known modem, AttachedTo
// names a port that opens, and, where required, the probe answers.
bool ModemLink::RunSearch(Search kind, ModemLinkEvents* events) {
  const bool counting = kind == Search::Counting;
  // Only counting resets the count, so the opening search decides with the count from the last
  // counting search and with the path its own loop remembers.
  if (counting) modemCount_ = 0;
  searchText_ = res::TextId::None;
  const platform::RegistryView view = registry_->Snapshot(log_);
  for (int index = 0; index < kModemKeyCount && !stopped_.load(); ++index) {
    if (counting && events) events->SearchPosition(index);
    const platform::RegistryKey* key = view.OpenKey(platform::StrFormat("%s%02d", kModemClassKey, index));
    if (!key) continue;
    // A description that cannot be read is compared as empty and matches nothing.
    const platform::RegistryValue* desc = key->FindValue("DriverDesc");
    const KnownModem* known = MatchKnownModem(desc && desc->type == platform::RegistryValue::Type::kString ? desc->text : "");
    if (!known) continue;
    const platform::RegistryValue* attached = key->FindValue("AttachedTo");
    if (!attached || attached->type != platform::RegistryValue::Type::kString || attached->text.empty()) continue;
    const std::string path = platform::SerialDevicePath(attached->text);
    if (!OpenPort(path)) continue;
    const bool needsProbe = !counting || known->countNeedsProbe;
    if (needsProbe && !ProbeModemPort()) continue;
    // Each accepted port overwrites the path, so the last one found wins; by this point the probe
    // has already closed a probed port.
    rememberedPath_ = path;
    if (counting) {
      ++modemCount_;
      ClosePort();
      if (needsProbe && events) events->SearchPosition(index);
    }
  }
  if (stopped_.load()) return false;
  // Several handsets fail even with reuse set; with reuse set and none found, the path remembered
  // by an earlier search is used.
  if (modemCount_ > 1) {
    searchText_ = res::TextId::SeveralHandsets;
    return false;
  }
  if (modemCount_ == 1 || reuse_) {
    if (counting) return true;
    // The port is reopened and configured because the probe left it closed.
    return OpenPort(rememberedPath_) && ConfigureModemPort();
  }
  searchText_ = res::TextId::NoHandset;
  return false;
}

bool ModemLink::CountModems(ModemLinkEvents& events) { return RunSearch(Search::Counting, &events); }

bool ModemLink::OpenModem() { return RunSearch(Search::Opening, nullptr); }

}  // namespace modem
