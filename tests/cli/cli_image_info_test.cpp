// vzmini-cli --image-info: what the upgrader reads from a firmware file, no handset and no port.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "firmware_file.h"
#include "sim_handset.h"
#include "zip_file.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kImageSize = 200 * 1024;  // four segments; the stack part two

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
    if (c.package.empty()) {
      WriteFile(file, image);
    } else {
      WriteZip(file, c.package);
    }

    const RunResult r = RunCli({"--image-info", "--json", file.string()}, dir_);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const json result = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(result.is_discarded()) << r.out;
    EXPECT_EQ(result["command"], "image_info");
    EXPECT_EQ(result["file"]["kind"], c.kind);
    EXPECT_EQ(result["file"]["size"], fs::file_size(file));
    const std::string whole = ReadText(file);
    EXPECT_EQ(result["file"]["sha256"], Sha256Hex(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
    if (c.oldBinaryVersion) {
      EXPECT_EQ(result["old_binary"]["version"], c.oldBinaryVersion);
      EXPECT_EQ(result["old_binary"]["header_ok"], true);
    } else {
      EXPECT_TRUE(result["old_binary"].is_null());
    }
    if (c.exitCode != 0) {
      // The refusal the upgrade would show, on standard error as well.
      ASSERT_FALSE(result["text"].is_null());
      EXPECT_NE(r.err.find(result["text"].get<std::string>()), std::string::npos) << r.err;
      EXPECT_TRUE(result["versions"].is_null());
      continue;
    }
    const json& v = result["versions"];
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
    EXPECT_LT(result["wire"]["stack_part"]["compressed_bytes"].get<std::uint64_t>(),
              result["wire"]["whole_image"]["compressed_bytes"].get<std::uint64_t>());
  }
}

TEST_F(CliImageInfoTest, RefusesAFileWithoutVersionsAsTheUpgradeDoes) {
  const fs::path file = dir_ / "random.stf";
  WriteFile(file, std::vector<std::uint8_t>(4096, 0x5A));
  const RunResult r = RunCli({"--image-info", file.string()}, dir_);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("plain image"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("vzmini-cli: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("On the wire"), std::string::npos) << r.out;

  const RunResult missing = RunCli({"--image-info", (dir_ / "absent.stf").string()}, dir_);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("(none)"), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace test
