// A chosen firmware file, as the user picks it: written to a file in a private folder,
// checked as the dialog checks it (check_chosen_file: an old binary, in the package or as a
// plain file, is unpacked into the private temporary base) and loaded as the worker loads
// it on START (load_image: the image entry into memory, its BSP checked, its versions
// scanned, the segments counted). Nothing may be written outside the temporary base.
//
// Input: one settings byte, then the file's bytes.
//   bit 0 a handset is connected, bit 1 development mode, bit 2 downgrades allowed,
//   bit 3 the file is named "VZ_old.bin" (else "package.zip").
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "firmware/firmware_image.h"
#include "firmware/firmware_versions.h"
#include "fuzz_entries.h"
#include "quiet_firmware_host.h"
#include "scratch_folder.h"

namespace vzfuzz::package_zip {
namespace {

namespace fs = std::filesystem;
using firmware::CFirmwareImage;
using firmware::CFirmwareVersions;

// The worker's Disconnect releases the image and forgets the upgrade's state.
class Host : public QuietFirmwareHost {
 public:
  CFirmwareImage* image = nullptr;
  CFirmwareVersions* versions = nullptr;
  void Disconnect() override {
    QuietFirmwareHost::Disconnect();
    image->ReleaseImage();
    image->ResetUpgradeState();
    versions->ResetUpgradeState();
  }
};

// Points TMPDIR at `folder` (and XDG_RUNTIME_DIR away) for one run, then puts both back.
class TemporaryBase {
 public:
  explicit TemporaryBase(const fs::path& folder) {
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      else saved_.emplace_back(name, std::nullopt);
    }
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ~TemporaryBase() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

bool LiesBelow(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// Everything below `root` is the input file or lies inside the private base.
void CheckWrittenOnlyInsideBase(const fs::path& root, const fs::path& input, const fs::path& base) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (p == input || p == root / "in" || p == root / "tmp") continue;
    FUZZ_CHECK(p == base || LiesBelow(p, base));
    FUZZ_CHECK(!it->is_symlink());
  }
  FUZZ_CHECK(!ec);
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const fs::path root = ScratchFolder() / "package";
  const std::uint8_t settings = data[0];
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "in", ec);
  fs::create_directories(root / "tmp", ec);
  const fs::path input = root / "in" / ((settings & 0x08) ? "VZ_old.bin" : "package.zip");
  if (!WriteWholeFile(input, data + 1, size - 1)) return 0;
  const TemporaryBase temporary(root / "tmp");
  const fs::path base = root / "tmp" / ("vzmini-upgrader-" + std::to_string(::geteuid()));

  Host host;
  CFirmwareVersions versions(host);
  CFirmwareImage image(host, versions);
  host.image = &image;
  host.versions = &versions;
  host.file_path = input.string();
  host.handset_found = (settings & 0x01) != 0;
  host.dev_mode = (settings >> 1) & 0x01;
  host.allow_downgrade = (settings >> 2) & 0x01;

  const bool chosen = image.check_chosen_file();
  CheckWrittenOnlyInsideBase(root, input, base);
  if (image.m_bOldBinary && image.m_strOldBinaryPath != input.string()) {
    FUZZ_CHECK(LiesBelow(image.m_strOldBinaryPath, base));
  }
  if (!chosen) return 0;

  host.file_path = input.string();
  if (image.load_image()) {
    FUZZ_CHECK(image.m_nSendSize <= CFirmwareImage::kMaxImageSize);
    FUZZ_CHECK(image.m_nSendSize == 0 || image.m_pSendPtr != nullptr);
    FUZZ_CHECK(image.m_nTotalSegments == CFirmwareImage::CountSegments(image.m_nSendSize));
    FUZZ_CHECK(versions.m_binBsp.valid);
  }
  CheckWrittenOnlyInsideBase(root, input, base);
  return 0;
}

}  // namespace vzfuzz::package_zip
