// The .reg reader on arbitrary file contents, then the lookups discovery makes.
#include <string>

#include "fuzz_entries.h"
#include "platform/registry_provider.h"
#include "scratch_folder.h"

namespace vzfuzz::reg_file {
namespace {

class NoLog : public platform::LogSink {
 public:
  void Log(const std::string&, platform::COLORREF, int) override {}
};

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = ScratchFolder() / "input.reg";
  if (!WriteWholeFile(file, data, size)) return 0;
  NoLog log;
  const platform::RegistryView view = platform::RegFileProvider(file).Snapshot(log);
  if (const auto* map = view.OpenKey("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM")) {
    for (std::size_t i = 0; i < map->ValueCount(); ++i) {
      // Every value enumerated is found again by its name.
      FUZZ_CHECK(map->FindValue(map->Value(i).name) != nullptr);
    }
  }
  return 0;
}

}  // namespace vzfuzz::reg_file
