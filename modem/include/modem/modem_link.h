#pragma once
// The link to the older handset that shows up as a USB modem: the searches over the system's
// modem devices, the port, the AT checks of its mode and versions, and the flash loader's
// command packets. One handset at a time; one thread at a time uses a link.
//
// Every pause goes through the clock and ends early when the link is stopped (the program
// is closing): the operations then fail at once.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "modem/modem_progress.h"
#include "platform/log_sink.h"
#include "platform/registry_provider.h"
#include "platform/serial_device.h"
#include "res/text_id.h"

namespace modem {

// Where the system lists modem devices: this key followed by "00" and two digits, 00..99.
inline constexpr char kModemClassKey[] =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\00";
inline constexpr int kModemKeyCount = 100;

// The driver descriptions of the handset's modem devices, in the order they are tried, and
// whether the counting search needs the probe's answer as well (the opening search always
// does).
struct KnownModem {
  const char* description;
  bool countNeedsProbe;
};
inline constexpr std::array<KnownModem, 5> kKnownModems{{
    {"QOVA_NETWORK USB Modem", false},
    {"Qova Mobile USB Modem", false},
    {"Qova RK_4410 USB Modem", true},
    {"Velmora VZ USB Modem", true},
    {"Velmora RK-4410 USB Modem", false},
}};
// The known device whose name `description` begins with, or nullptr.
const KnownModem* MatchKnownModem(std::string_view description);

// What the link reports while it works; called on the link's thread.
class ModemLinkEvents {
 public:
  virtual ~ModemLinkEvents() = default;
  // The counting search examines the device key with this index.
  virtual void SearchPosition(int keyIndex) = 0;
  // Erase or program progress in the given phase (phase text and percentage).
  virtual void Progress(ModemPhase phase, unsigned done, unsigned total) = 0;
  // START and OPEN while the flash is erased.
  virtual void EnableStartOpen(bool enable) = 0;
  // The boot check chose to erase the boot sectors as well: the dialog copies its members
  // into its controls.
  virtual void BootEraseChosen() = 0;
  // The first erase packet is about to go: from now on the handset's flash is incomplete
  // until the path has ended.
  virtual void FlashChangeBegins() = 0;
};

// The image's NV text that the handset's NV answer must hold.
using NvText = std::array<char, 10>;

// How a flash step ended.
struct FlashResult {
  bool ok = true;
  res::TextId text = res::TextId::None;  // shown to the user when not ok (None: nothing)
  std::string why;                       // for the log

  static FlashResult Failed(res::TextId text, std::string why) { return {false, text, std::move(why)}; }
};

class ModemLink {
 public:
  ModemLink(std::shared_ptr<platform::RegistryProvider> registry, platform::LogSink& log);
  ~ModemLink();
  ModemLink(const ModemLink&) = delete;
  ModemLink& operator=(const ModemLink&) = delete;

  // Counting search: counts the accepted ports and remembers the last one. True when exactly
  // one was found (or the reuse flag is set); SearchText() then says nothing.
  bool CountModems(ModemLinkEvents& events);
  // Opening search, then opens and configures the remembered path. True when it is open.
  bool OpenModem();
  void CloseModem();
  bool IsOpen() const { return device_.IsOpen(); }
  // Whether a port's settings were refused since the last call (the handset cannot be
  // reached: the user is asked to check the connection).
  bool TakeSettingsRefused() { return std::exchange(settingsRefused_, false); }

  bool WriteModem(std::span<const std::uint8_t> bytes);
  bool WriteModem(std::string_view text);
  // Waits `delayMs`, then takes what is queued, at most `buffer.size()` bytes.
  std::size_t ReadModem(std::span<std::uint8_t> buffer, std::uint32_t delayMs);

  // The checks of the handset's mode and versions.
  bool CheckMmiMode();     // true when the handset answers in its normal mode ("EK")
  bool LoaderAnswers();    // true when the flash loader answers the boot text read ("DW_VER")
  bool HoldsNvText(const NvText& imageNvText);  // true when the handset's NV answer holds the image's
  // True when the boot sectors are erased as well: `bootDiffers` (the version rules found
  // the boot texts differ), or the boot text read from the loader is not the image's.
  bool CheckBoot(std::span<const std::uint8_t> image, bool bootDiffers, ModemLinkEvents& events);
  // Sectors 3 to `lastSector`, then 0 to 2 when `eraseBoot`.
  FlashResult EraseSectors(std::uint16_t lastSector, bool eraseBoot, ModemLinkEvents& events);
  FlashResult ProgramImage(std::span<const std::uint8_t> image, ModemLinkEvents& events);

  // Waits `ms` through the clock; false when the link was stopped meanwhile.
  bool Pause(std::uint32_t ms);
  // Ends every pause and write at once, now and later (the program is closing).
  void Stop();
  bool Stopped() const { return stopped_.load(); }

  int ModemCount() const { return modemCount_; }
  res::TextId SearchText() const { return searchText_; }  // 143 or 57358 after a failed search
  const std::string& RememberedPath() const { return rememberedPath_; }
  // While set, an opening search that accepts no port opens the remembered one all the same
  // (the modem path sets it around the handset's changes of mode; it stays set between phones).
  void ReuseRememberedPort(bool reuse) { reuse_ = reuse; }

 private:
  enum class Search { Counting, Opening };
  bool RunSearch(Search kind, ModemLinkEvents* events);
  bool OpenPort(const std::string& path);
  bool ConfigureModemPort();
  bool ProbeModemPort();
  void ClosePort();
  bool SendPacket(std::span<const std::uint8_t> packet);
  void Log(const std::string& text, platform::COLORREF colour = platform::kColourBlack);

  std::shared_ptr<platform::RegistryProvider> registry_;
  platform::LogSink& log_;
  platform::SerialDevice device_;
  platform::WakePipe abort_;
  std::atomic<bool> stopped_{false};
  std::mutex pauseLock_;
  std::condition_variable pauseWake_;

  std::string rememberedPath_;
  bool reuse_ = false;
  bool settingsRefused_ = false;
  int modemCount_ = 0;
  res::TextId searchText_ = res::TextId::None;
};

}  // namespace modem
