// vzmini-cli --image-info: what the upgrader reads from a firmware file, no handset and no port.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "firmware_file.h"
#include "protocol/segment_encoder.h"
#include "sim_handset.h"
#include "zip_file.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 200 KiB in 64 KiB send windows gives four segments (0, 0x10000, 0x20000, 0x30000); the stack
// part starts at 0x20000, so the last two windows, 204800 - 131072 = 73728 bytes, are its share.
constexpr std::size_t kImageSize = 200 * 1024;  // four segments; the stack part two

// One file layout and what --image-info must report for it; the same image bytes back every case,
// so the expected versions and wire counts are shared.
struct ImageInfoCase {
  const char* name;
  const char* file;
  std::vector<ZipItem> package;  // empty: the file is the image alone
  int exitCode;
  const char* kind;
  const char* oldBinaryVersion;  // nullptr: none
};

class CliImageInfoTest : public CliScratchTest {};

TEST_F(CliImageInfoTest, ReadsEachKindOfFileWithoutAHandset) {
  const std::vector<std::uint8_t> image = MakeImage(kImageSize);
  const std::vector<std::uint8_t> oldBinary = MakeOldBinary(0x9000);
  const std::vector<ImageInfoCase> cases = {
      {"plain image", "VZM_v2.15.stf", {}, 0, "plain_image", nullptr},
      {"package", "image.zip", {{"VZM_v2.15.stf", image}}, 0, "package", nullptr},
      {"package with old binary", "both.zip", {{"VZ_old.bin", oldBinary}, {"VZM_v2.15.stf", image}}, 0, "package",
       "VZ_1.20_SATVL"},
      {"foreign package entry", "foreign.zip", {{"readme.txt", image}}, 1, "package", nullptr},
  };
  for (const ImageInfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.file;
    // The plain image is written as raw bytes; every other case wraps the image, and possibly the
    // old binary, in a zip under the listed entry names.
    if (c.package.empty()) {
      WriteFile(file, image);
    } else {
      WriteZip(file, c.package);
    }

    const RunResult r = RunCli({"--image-info", "--json", file.string()}, dir_);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Parsing without exceptions gives a discarded value on malformed output, so the assertion
    // prints stdout instead of aborting the whole test.
    const json result = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << r.out;
    EXPECT_EQ(result["command"], "image_info");
    EXPECT_EQ(result["file"]["kind"], c.kind);
    // Size and digest are of the file as given, which is the zip itself for packages, not the
    // image inside it.
    EXPECT_EQ(result["file"]["size"], fs::file_size(file));
    const std::string whole = ReadText(file);
    EXPECT_EQ(result["file"]["sha256"], Sha256Hex(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
    if (c.oldBinaryVersion) {
      EXPECT_EQ(result["old_binary"]["version"], c.oldBinaryVersion);
      EXPECT_EQ(result["old_binary"]["header_ok"], true);
    } else {
      EXPECT_TRUE(result["old_binary"].is_null());
    }
    // The foreign entry case: the package holds no image the upgrader accepts, so it exits 1 with
    // a refusal text and no versions.
    if (c.exitCode != 0) {
      // The refusal the upgrade would show, on standard error as well.
      ASSERT_FALSE(result["text"].is_null());
      EXPECT_NE(r.err.find(result["text"].get<std::string>()), std::string::npos) << r.err;
      EXPECT_TRUE(result["versions"].is_null());
      // A refused file has no versions or wire counts, so the remaining checks apply only to files
      // that were read.
      continue;
    }
    const json& v = result["versions"];
    // The same strings are expected whether the image came raw or from inside a zip, so the
    // package path must reach the same image bytes.
    EXPECT_EQ(v["mmi"], "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09");
    EXPECT_EQ(v["mmi_date"], "2016-03-21 14:05:09");
    EXPECT_EQ(v["stack_version"], "1.4.2");
    EXPECT_EQ(v["nv"], "1.00");
    EXPECT_EQ(v["bootloader_check"]["bootloader_version"], "1.2.3");
    EXPECT_EQ(v["bootloader_check"]["hardware"], "0000000");
    EXPECT_EQ(result["wire"]["whole_image"]["segments"], 4);
    EXPECT_EQ(result["wire"]["whole_image"]["bytes"], kImageSize);
    EXPECT_EQ(result["wire"]["stack_part"]["segments"], 2);
    EXPECT_EQ(result["wire"]["stack_part"]["bytes"], kImageSize - 0x20000);
    // The stack part is a subset of the same windows, so its compressed total must be smaller.
    EXPECT_LT(result["wire"]["stack_part"]["compressed_bytes"].get<std::uint64_t>(),
              result["wire"]["whole_image"]["compressed_bytes"].get<std::uint64_t>());
  }
}

// The bytes each send window's segments compress to with `compression`.
std::pair<std::uint64_t, std::uint64_t> CompressedSizes(const std::vector<std::uint8_t>& image,
                                                        protocol::Compression compression) {
  // Each 64 KiB window is compressed on its own. The output buffer is twice a window so input that
  // does not compress still fits. The stack total sums only windows starting at or past 0x20000.
  protocol::SegmentEncoder encoder(compression);
  std::vector<std::uint8_t> out(2 * 65536);
  std::uint64_t whole = 0, stack = 0;
  for (std::size_t at = 0; at < image.size(); at += 65536) {
    // Compress takes the room available in size and replaces it with the bytes written, so it is
    // reset before every window.
    std::size_t size = out.size();
    EXPECT_TRUE(encoder.Compress(out.data(), &size, image.data() + at, std::min<std::size_t>(65536, image.size() - at)));
    whole += size;
    if (at >= 0x20000) stack += size;
  }
  return {whole, stack};
}

TEST_F(CliImageInfoTest, CountsTheWireWithTheEncoderTheUpgradeWouldTake) {
  // Text-like filler, on which the stronger encoder saves bytes; the version blocks stay.
  std::vector<std::uint8_t> image = MakeImage(kImageSize);
  // The first 4 KiB of each part is skipped so the version blocks MakeImage wrote stay readable.
  for (std::size_t i = 4096; i < image.size(); ++i) {
    if (i >= 0x20000 && i < 0x20000 + 4096) continue;
    // A 20-character phrase shifted by a value that steps every 4099 bytes through 0..6,
    // repetitive enough for the encoders to differ.
    image[i] = static_cast<std::uint8_t>("segment table entry "[i % 20] + (i / 4099) % 7);
  }
  const fs::path file = dir_ / "VZM_v2.15.stf";
  WriteFile(file, image);
  const auto zlib = CompressedSizes(image, protocol::Compression::Default);
  const auto best = CompressedSizes(image, protocol::Compression::Best);
  // If both encoders gave the same size, the cases below could not show which one the command
  // used.
  ASSERT_NE(zlib.first, best.first) << "the fixture tells the encoders apart";

  struct Case {
    const char* name;
    const char* setting;  // DOWNLOAD/COMPRESSION, nullptr: none
    std::vector<std::string> options;
    const char* compression;
  };
  const std::vector<Case> cases = {
      {"neither", nullptr, {}, "default"},
      {"--compression best", nullptr, {"--compression", "best"}, "best"},
      {"the setting", "best", {}, "best"},
      {"--compression over the setting", "best", {"--compression", "default"}, "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The config folder is removed each time so a setting from one case cannot reach the next.
    fs::remove_all(dir_ / "config");
    if (c.setting) {
      fs::create_directories(dir_ / "config" / "QOVA");
      std::ofstream(dir_ / "config" / "QOVA" / "Velmora VZ-MINI Upgrader (v1.0).ini")
          << "[DOWNLOAD]\nCOMPRESSION=" << c.setting << "\n";
    }
    std::vector<std::string> args = {"--image-info", "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file.string());
    const RunResult r = RunCli(args, dir_);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const json result = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << r.out;
    // The expected sizes follow the encoder the case names: an explicit option wins over the
    // setting, and with neither the default is used.
    const bool strong = std::string(c.compression) == "best";
    const auto expected = strong ? best : zlib;
    EXPECT_EQ(result["wire"]["compression"], c.compression);
    EXPECT_EQ(result["wire"]["whole_image"]["compressed_bytes"], expected.first);
    EXPECT_EQ(result["wire"]["stack_part"]["compressed_bytes"], expected.second);
    const std::string heading = strong ? "compressed with libdeflate at level 12" : "compressed with zlib's default level";
    EXPECT_NE(r.err.find(heading), std::string::npos) << r.err;
  }
}

TEST_F(CliImageInfoTest, RefusesAFileWithoutVersionsAsTheUpgradeDoes) {
  const fs::path file = dir_ / "random.stf";
  // A uniform filler holds no version block, so the image cannot be read.
  WriteFile(file, std::vector<std::uint8_t>(4096, 0x5A));
  const RunResult r = RunCli({"--image-info", file.string()}, dir_);
  EXPECT_EQ(r.exitCode, 1);
  // Without --json the kind is still printed, but the run stops before the wire section.
  EXPECT_NE(r.out.find("plain image"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("vzmini-cli: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("On the wire"), std::string::npos) << r.out;

  // A missing file also exits 1 and reports "(none)" on stdout.
  const RunResult missing = RunCli({"--image-info", (dir_ / "absent.stf").string()}, dir_);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("(none)"), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace test
