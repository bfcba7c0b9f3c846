// The .reg export reader: what it takes from a file, in every accepted encoding and line end,
// and how it reports what it cannot take.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/registry_provider.h"
#include "registry_fixtures.h"

namespace {

using platform::RegFileProvider;
using platform::RegistryValue;
using platform::RegistryView;
using regtest::RecordingLog;
using regtest::ScratchFolder;

const char kExport[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; the handset's port\r\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\r\n"
    "\"\\\\Device\\\\VCP0\"=\"COM7\"\r\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum]\r\n"
    "\"0\"=\"FTDIBUS\\\\VID_0403+PID_6001+A1\\\\0000\"\r\n"
    "\"Count\"=dword:0000000a\r\n"
    "\"HardwareID\"=hex(7):46,00,54,00,\\\r\n"
    "  44,00,00,00\r\n"
    "\"After\"=\"still read\"\r\n"
    "[hkey_local_machine\\hardware\\devicemap\\serialcomm]\r\n"
    "\"\\\\DEVICE\\\\vcp0\"=\"COM8\"\r\n";

// The view kExport describes, whatever the encoding or line ends.
void ExpectExportView(const RegistryView& view) {
  // The two sections name this key in different letter case, and both end up in one key.
  const auto* map = view.OpenKey("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM");
  ASSERT_NE(map, nullptr);
  // Three values, not four: the lowercase section's port value replaces the first one instead of
  // being appended.
  ASSERT_EQ(map->ValueCount(), 3u);
  // A later value of the same name in another letter case replaces the first in its place.
  EXPECT_EQ(map->Value(0).name, "\\DEVICE\\vcp0");
  EXPECT_EQ(map->Value(0).text, "COM8");
  EXPECT_EQ(map->Value(1).text, "say \"hi\"");
  // "@" stands for the key's default value, which is stored with an empty name.
  EXPECT_EQ(map->Value(2).name, "");
  EXPECT_EQ(map->Value(2).text, "default");

  // Key lookup ignores letter case.
  const auto* service =
      view.OpenKey("hkey_local_machine\\SYSTEM\\currentcontrolset\\SERVICES\\ftser2k_qv_vz_mini\\enum");
  ASSERT_NE(service, nullptr);
  // Four values: the trailing backslash joins the hex(7) data onto the next line, so that line is
  // not taken as a value and "After" is still read.
  ASSERT_EQ(service->ValueCount(), 4u);
  // Doubled backslashes inside quoted text come back as single ones.
  EXPECT_EQ(service->Value(0).text, "FTDIBUS\\VID_0403+PID_6001+A1\\0000");
  const auto* count = service->FindValue("COUNT");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->type, RegistryValue::Type::kDword);
  // dword data is read as hex: 0000000a gives 10.
  EXPECT_EQ(count->dword, 10u);
  EXPECT_EQ(service->FindValue("HardwareID")->type, RegistryValue::Type::kOther);
  EXPECT_EQ(service->FindValue("after")->text, "still read");
}

// Prefixes the UTF-16LE byte order mark and pads each byte with a zero high byte, which only
// encodes ASCII input correctly.
std::string Utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Removes every carriage return, turning CRLF into LF; a lone CR would be dropped too.
std::string CrlfToLf(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// All four byte forms of kExport must produce the same view and log nothing.
TEST(RegFile, ReadsEveryEncodingAndLineEndAlike) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf8-crlf", kExport},
      {"utf8-lf", CrlfToLf(kExport)},
      {"utf8-bom", "\xEF\xBB\xBF" + std::string(kExport)},
      {"utf16le-bom", Utf16le(kExport)},
  };
  ScratchFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    // Each case is written to a file named after it, so no case reads another's bytes.
    const RegistryView view = RegFileProvider(folder.Write(std::string(c.name) + ".reg", c.bytes)).Snapshot(log);
    ExpectExportView(view);
    // The message is only streamed when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
  }
}

TEST(RegFile, Utf16TextBeyondAsciiArrivesAsUtf8) {
  ScratchFolder folder;
  // "Port \u00e9\U0001F600" in UTF-16LE: e-acute and a character that needs a surrogate pair.
  std::string bytes = Utf16le("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"N\"=\"");
  bytes += std::string("\xE9\x00\x3D\xD8\x00\xDE", 6);
  // substr(2) drops the second byte order mark that Utf16le would add in the middle of the text.
  bytes += Utf16le("\"\r\n").substr(2);
  RecordingLog log;
  const RegistryView view = RegFileProvider(folder.Write("wide.reg", bytes)).Snapshot(log);
  const auto* key = view.OpenKey("HKEY_LOCAL_MACHINE\\K");
  ASSERT_NE(key, nullptr);
  // The wide characters must come out as UTF-8 bytes, not as the raw UTF-16 units.
  EXPECT_EQ(key->FindValue("N")->text, "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(RegFile, MalformedLinesAreSkippedWithFileAndLineNumber) {
  ScratchFolder folder;
  const auto file = folder.Write("bad.reg",
                                 "REGEDIT4\n"
                                 "\"Early\"=\"before any key\"\n"                 // 2
                                 "[HKEY_LOCAL_MACHINE\\Good]\n"                   // 3
                                 "\"A\"=\"kept\"\n"                               // 4
                                 "\"B\"=dword:123456789\n"                        // 5: nine digits
                                 "\"C\"=\"no end\n"                               // 6
                                 "\"D\"=\"bad \\q escape\"\n"                     // 7
                                 "E=\"unquoted name\"\n"                          // 8
                                 "\"F\"=\"x\" trailing\n"                         // 9
                                 "\"G\"=dword:xyz\n"                              // 10
                                 "[HKEY_LOCAL_MACHINE\\Good\n"                    // 11: no ]
                                 "\"H\"=\"after a broken key line\"\n"            // 12
                                 "[-HKEY_LOCAL_MACHINE\\Good]\n"                  // 13
                                 "[HKEY_LOCAL_MACHINE\\A\\\\B]\n"                 // 14: empty name
                                 "[HKEY_LOCAL_MACHINE\\Good]\n"                   // 15
                                 "\"Z\"=\"kept too\"\n");                         // 16
  RecordingLog log;
  const RegistryView view = RegFileProvider(file).Snapshot(log);

  const auto* key = view.OpenKey("HKEY_LOCAL_MACHINE\\Good");
  ASSERT_NE(key, nullptr);
  // Only two values survive. A value before any key, or after a key line that was refused, has no
  // key to go to and is refused as well.
  ASSERT_EQ(key->ValueCount(), 2u);
  EXPECT_EQ(key->Value(0).text, "kept");
  EXPECT_EQ(key->Value(1).text, "kept too");
  // A key path with an empty component is refused whole, so not even its first part gets created.
  EXPECT_EQ(view.OpenKey("HKEY_LOCAL_MACHINE\\A"), nullptr);

  std::vector<int> skipped;
  for (const auto& line : log.lines) {
    const std::string prefix = "registry file " + file.string() + " line ";
    // rfind with position 0 only matches at the start, so this checks that the text begins with
    // the prefix.
    ASSERT_EQ(line.text.rfind(prefix, 0), 0u) << line.text;
    EXPECT_EQ(line.colour, platform::kColourError);
    EXPECT_EQ(line.kind, platform::LOG_PLAIN);
    // stoi reads the digits just after the prefix and stops at the first non-digit.
    skipped.push_back(std::stoi(line.text.substr(prefix.size())));
  }
  EXPECT_EQ(skipped, (std::vector<int>{2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST(RegFile, MissingOrForeignFileGivesAnEmptyViewAndSaysSo) {
  ScratchFolder folder;
  const struct {
    const char* name;
    std::filesystem::path file;
  } cases[] = {
      {"missing", folder.Path() / "none.reg"},
      {"foreign", folder.Write("notes.reg", "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n")},
      {"empty", folder.Write("empty.reg", "")},
#ifndef _WIN32  // Windows has no FIFOs among its files
      {"fifo", folder.Path() / "fifo.reg"},  // opening it would wait for a writer for ever
#endif
      {"folder", folder.Path()},
      {"over_64_mib", folder.Write("huge.reg", "REGEDIT4\n")},
  };
#ifndef _WIN32
  // The FIFO is created after the cases are listed; only its path was needed there.
  ASSERT_EQ(::mkfifo((folder.Path() / "fifo.reg").c_str(), 0600), 0);
#endif
  // Extends the file with zero bytes to 64 MiB plus one byte (67108865), so it has a valid header
  // but is one byte over the size limit.
  std::filesystem::resize_file(folder.Path() / "huge.reg", (64u << 20) + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    // Each refused source still gives an empty view, with exactly one log line that names the
    // path.
    EXPECT_TRUE(RegFileProvider(c.file).Snapshot(log).Empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find(c.file.string()), std::string::npos) << log.lines[0].text;
  }
}

// A hostile file: a key path too deep to walk, and one key with many values.
TEST(RegFile, DeepKeysAreSkippedAndManyValuesRead) {
  // path(n) has n levels: the root plus n-1 "\\k" components, so path(512) is exactly at the
  // limit.
  auto path = [](std::size_t depth) {
    std::string key = "HKEY_LOCAL_MACHINE";
    for (std::size_t i = 1; i < depth; ++i) key += "\\k";
    return key;
  };
  // The 400000-level and 513-level keys are refused as too deep; the 512-level key is accepted.
  std::string text = "REGEDIT4\n[" + path(400000) + "]\n[" + path(513) + "]\n[" + path(512) + "]\n[HKEY_LOCAL_MACHINE\\Many]\n";
  constexpr int kValues = 60000;
  for (int i = 0; i < kValues; ++i) text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
  // "V0" differs from "v0" only in letter case, so it overwrites v0 where it stands and the count
  // stays at 60000.
  text += "\"V0\"=dword:00000002\n";
  ScratchFolder folder;
  const auto file = folder.Write("hostile.reg", text);
  RecordingLog log;
  const RegistryView view = RegFileProvider(file).Snapshot(log);

  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "registry file " + file.string() + " line 2 skipped: key deeper than 512 levels\n",
                             "registry file " + file.string() + " line 3 skipped: key deeper than 512 levels\n"}));
  EXPECT_NE(view.OpenKey(path(512)), nullptr);
  EXPECT_EQ(view.OpenKey(path(513)), nullptr);
  const auto* many = view.OpenKey("HKEY_LOCAL_MACHINE\\MANY");
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->ValueCount(), static_cast<std::size_t>(kValues));
  EXPECT_EQ(many->Value(0).dword, 2u);  // replaced in its place
  // Lookup ignores letter case, but the stored name keeps the spelling it was written with.
  EXPECT_EQ(many->FindValue("V59999")->name, "v59999");
}

TEST(RegFile, EverySnapshotRereadsTheFile) {
  ScratchFolder folder;
  const auto file = folder.Write("live.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n");
  const RegFileProvider provider(file);
  RecordingLog log;
  EXPECT_NE(provider.Snapshot(log).OpenKey("HKEY_LOCAL_MACHINE\\K"), nullptr);
  // Write truncates, so the second snapshot must read new content through the same provider
  // object.
  folder.Write("live.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\L]\n");
  const RegistryView view = provider.Snapshot(log);
  EXPECT_EQ(view.OpenKey("HKEY_LOCAL_MACHINE\\K"), nullptr);
  EXPECT_NE(view.OpenKey("HKEY_LOCAL_MACHINE\\L"), nullptr);
}

}  // namespace
