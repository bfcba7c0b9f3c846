// The .reg reader on arbitrary file contents, then the lookups discovery makes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry_provider.h"

namespace {

class NoLog : public platform::LogSink {
 public:
  void Log(const std::string&, platform::COLORREF, int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // mkstemp replaces the trailing X characters in place with a unique name and creates the file,
  // so the name must sit in a writable array.
  char file[] = "/tmp/vz-fuzz-reg-XXXXXX";
  const int fd = ::mkstemp(file);
  if (fd < 0) return 0;
  // After a short write the file is not read: an empty view is used instead, and the lookups below
  // find no key.
  const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  NoLog log;
  const platform::RegistryView view = written ? platform::RegFileProvider(file).Snapshot(log) : platform::RegistryView();
  ::unlink(file);
  if (const auto* map = view.OpenKey("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM")) {
    // Each enumerated name is looked up again; the result is not checked here.
    for (std::size_t i = 0; i < map->ValueCount(); ++i) map->FindValue(map->Value(i).name);
  }
  return 0;
}
