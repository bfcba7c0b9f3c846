// The USB serial number of a port, read from the handset driver's device instances: each
// instance path names the converter by its ids and serial number, and its Device Parameters
// name the port.
#include <cstdio>

#include "platform/registry_provider.h"

namespace platform {
namespace {

constexpr const char* kDriverServiceEnum =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum";
constexpr const char* kEnum = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\";

class NoLog : public LogSink {
 public:
  void Log(const std::string&, COLORREF, int) override {}
};

// "FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000": the part after the ids; empty for another shape.
std::string SerialOfInstance(const std::string& instance) {
  unsigned vendor = 0, product = 0;
  char serial[128] = {};
  if (std::sscanf(instance.c_str(), "FTDIBUS\\VID_%4x+PID_%4x+%127[^\\]", &vendor, &product, serial) != 3) return {};
  return serial;
}

// A port named in the view as the serial device map names it: "ttyUSB0" is "/dev/ttyUSB0".
bool SamePort(const std::string& named, const std::string& port) {
  return named == port || "/dev/" + named == port;
}

}  // namespace

std::string RegistryProvider::UsbSerialNumber(const std::string& port) const {
  NoLog noLog;
  const RegistryView view = Snapshot(noLog);
  const RegistryKey* instances = view.OpenKey(kDriverServiceEnum);
  for (std::size_t i = 0; instances != nullptr && i < instances->ValueCount(); ++i) {
    const RegistryValue& instance = instances->Value(i);
    if (instance.type != RegistryValue::Type::kString) continue;
    const RegistryKey* parameters = view.OpenKey(kEnum + instance.text + "\\Device Parameters");
    const RegistryValue* name = parameters != nullptr ? parameters->FindValue("PortName") : nullptr;
    if (name != nullptr && name->type == RegistryValue::Type::kString && SamePort(name->text, port)) {
      return SerialOfInstance(instance.text);
    }
  }
  return {};
}

}  // namespace platform
