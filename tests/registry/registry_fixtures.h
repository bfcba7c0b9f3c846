#pragma once
// Fixtures shared by the registry and discovery tests: a scratch folder, a log that keeps
// its lines, and a fake sysfs tree laid out as the kernel lays it out.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log_sink.h"

namespace regtest {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // Writes `bytes` to the file `name` in the folder and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

struct LogLine {
  std::string text;
  platform::COLORREF colour;
  int kind;
};

class RecordingLog : public platform::LogSink {
 public:
  void Log(const std::string& text, platform::COLORREF colour, int kind) override {
    lines.push_back({text, colour, kind});
  }
  std::vector<std::string> Texts() const;
  std::vector<LogLine> lines;
};

// A sysfs tree: /devices with the real parent chain, /bus/.../drivers, and /class/tty links.
class FakeSysfs {
 public:
  explicit FakeSysfs(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& Root() const { return root_; }

  // A USB device on the root hub, e.g. port "1-1"; returns its folder.
  std::filesystem::path AddUsbDevice(const std::string& port, std::uint16_t vendor, std::uint16_t product,
                                     const std::string& product_text);
  // An FTDI converter port: interface <dev>:1.<n> bound to ftdi_sio, the usb-serial port
  // device below it, and the tty.
  void AddFtdiTty(const std::filesystem::path& usb_device, int interface, const std::string& tty);
  // A CDC-ACM modem: the tty's device is the interface bound to cdc_acm.
  void AddAcmTty(const std::filesystem::path& usb_device, int interface, const std::string& tty);
  // A built-in 8250 UART; `type` is its "type" attribute (0: no UART behind the name).
  void AddPlatformUart(const std::string& tty, int type);
  // A Bluetooth RFCOMM tty whose device is the adapter's hci device (no driver).
  void AddRfcommTty(const std::filesystem::path& usb_adapter, const std::string& tty);
  // A virtual tty: no device link.
  void AddVirtualTty(const std::string& tty);

 private:
  std::filesystem::path Driver(const std::string& bus, const std::string& name);
  void AddClassTty(const std::filesystem::path& parent_device, const std::string& tty);

  std::filesystem::path root_;
};

}  // namespace regtest
