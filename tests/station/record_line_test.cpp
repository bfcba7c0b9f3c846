// A record line stays under the size a pipe takes whole, however long or hostile the texts
// from outside are, and keeps every field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "station/exit_codes.h"
#include "station/station_record.h"

namespace {

using namespace station;

// Each case fits the record of one failed row into kRecordLineLimit and parses it back. The fixed
// fields must survive whatever the version and text hold.
TEST(RecordLineTest, LongAndEscapedTextsAreShortenedToFit) {
  // Both the version and the text use this string, so each field comes to 3000 × 6 = 18000 bytes
  // once escaped.
  const std::string controls(3000, '\x01');  // each becomes six bytes in JSON
  const std::string wide(5000, 'v');
  struct Case {
    const char* name;
    std::string version, text;
  };
  const std::vector<Case> cases = {
      {"short texts stay as they are", "VZM_v2.15", "Upgrade has been completed!"},
      {"control characters", controls, controls},
      {"long texts", wide, wide},
      {"a character of several bytes at the cut", std::string(3000, 'a') + std::string(1000, '\xC3') , "\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandsetRow row;
    row.port = "/dev/ttyUSB0";
    row.serial = "VZF10F62E702";
    row.result = RowResult::Failed;
    row.text = c.text;
    row.exitStatus = kExitFailed;
    RunEnded run;
    run.handset = VersionSet{c.version, c.version, c.version, "0301"};
    run.image = VersionSet{"HW1", "VZM_v2.15", "STACK", "0302"};
    run.imageBytesSent = 131072;
    row.run = run;

    const std::string line = FittedLine(RecordJson(row, "VZM_v2.15.zip"), kRecordLineLimit);
    EXPECT_LE(line.size(), kRecordLineLimit);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(record.is_object()) << line;
    EXPECT_EQ(record["port"], "/dev/ttyUSB0");
    EXPECT_EQ(record["serial"], "VZF10F62E702");
    EXPECT_EQ(record["bytes"], 131072);
    EXPECT_EQ(record["outcome"], "failed");
    EXPECT_EQ(record["image_versions"]["mmi"], "VZM_v2.15") << "a short text is not cut for a long one";
    // Only short versions and texts are compared whole. Longer ones may have been shortened to
    // fit, so for them only the fixed fields above are checked.
    if (c.version.size() < 100) {
      EXPECT_EQ(record["versions_before"]["mmi"], c.version);
      EXPECT_EQ(record["text"], c.text);
    }
  }
}

}  // namespace
