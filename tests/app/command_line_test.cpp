// The desktop program's command line.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "command_line.h"
#include "firmware_file.h"
#include "gui_test_support.h"

namespace test {
namespace {

using app::CommandLineResult;

// Builds an argv the way a process receives it, a program name first and a null pointer last. The
// pointers point into the wxStrings in `wide`, so they stay valid only while `wide` lives, that
// is, during the ParseCommandLine call.
CommandLineResult Parse(std::vector<std::string> args, app::StartOptions& options) {
  args.insert(args.begin(), "vzmini-upgrader");
  std::vector<wxString> wide(args.begin(), args.end());
  std::vector<wxChar*> argv;
  for (wxString& arg : wide) argv.push_back(const_cast<wxChar*>(arg.wc_str()));
  argv.push_back(nullptr);
  return app::ParseCommandLine(static_cast<int>(args.size()), argv.data(), options);
}

TEST(CommandLineTest, OptionsAndTheirErrors) {
  TempDir dir;
  const std::string reg = (dir.Path() / "devices.reg").string();
  WriteFile(dir.Path() / "devices.reg", {});
  const struct {
    std::vector<std::string> args;
    CommandLineResult result;
    std::string registry;
    double scale;
  } cases[] = {
      {{}, CommandLineResult::Run, "", 1.0},
      {{"--registry", reg, "--time-scale", "0.2"}, CommandLineResult::Run, reg, 0.2},
      {{"--registry", reg + ".missing"}, CommandLineResult::ExitUsage, "", 1.0},
      {{"--time-scale", "0"}, CommandLineResult::ExitUsage, "", 1.0},
      {{"--time-scale", "fast"}, CommandLineResult::ExitUsage, "", 1.0},
      {{"--port", "ttyUSB0"}, CommandLineResult::ExitUsage, "", 1.0},
      {{"a.stf", "b.stf"}, CommandLineResult::ExitUsage, "", 1.0},
      {{"--version"}, CommandLineResult::ExitSuccess, "", 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    app::StartOptions options;
    EXPECT_EQ(Parse(c.args, options), c.result);
    // The options are compared only after a Run result; for usage errors and --version only the
    // returned value is checked.
    if (c.result != CommandLineResult::Run) continue;
    EXPECT_EQ(options.registryFile, c.registry);
    EXPECT_DOUBLE_EQ(options.timeScale, c.scale);
  }
}

TEST(CommandLineTest, AFirmwareFileIsTakenFromTheStartingFolder) {
  app::StartOptions options;
  // The file does not exist, yet parsing still returns Run.
  ASSERT_EQ(Parse({"VZM_v2.15.zip"}, options), CommandLineResult::Run);
  wxFileName expected("VZM_v2.15.zip");
  // The expected path is the bare name made absolute against the current working directory, so
  // "VZM_v2.15.zip" becomes that folder's path followed by "/VZM_v2.15.zip".
  expected.MakeAbsolute();
  EXPECT_EQ(options.firmware, expected.GetFullPath().utf8_string());
}

}  // namespace
}  // namespace test
