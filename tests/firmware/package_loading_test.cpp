// Loading a chosen file: plain images, zip packages, old binaries and every kind of bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "environment.h"
#include "fake_host.h"
#include "firmware/firmware_image.h"
#include "fixtures.h"

namespace fs = std::filesystem;
using firmware::CFirmwareImage;
using firmware::CFirmwareVersions;
using Texts = std::vector<std::intptr_t>;

namespace {

// The largest image accepted; CountSegments gives 464 for it.
constexpr std::uint64_t kLimit = CFirmwareImage::kMaxImageSize;
// The base folder's name inside the private folder; the expected paths are built from it.
constexpr const char* kBaseName = "15a82b0b-4b06-40ce-a9be-46547918955f";
#ifdef _WIN32
// Windows takes the temporary folder from TMP; the private folder there is the user's alone.
constexpr const char* kTempVariable = "TMP";
const std::string kPrivateName = "vzmini-upgrader";
#else
constexpr const char* kTempVariable = "TMPDIR";
// Here the private folder's name carries the effective user id, so all runs of one user share it.
const std::string kPrivateName = "vzmini-upgrader-" + std::to_string(::geteuid());
#endif

// "YYYYMMDD_HHMMSS"
bool IsTimeFolderName(const std::string& name) {
  // Only the shape is checked: fifteen characters, '_' at index 8, and digits elsewhere.
  if (name.size() != 15 || name[8] != '_') return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c == '_' || (c >= '0' && c <= '9'); });
}

// "run-<this process's id>-<8 hex digits>"
bool IsRunFolderName(const std::string& name) {
  const std::string prefix = "run-" + std::to_string(::getpid()) + "-";
  // rfind(prefix, 0) tests for a leading prefix. The rest must be exactly 8 hex digits, as in
  // run-1234-0badc0de for process 1234.
  if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 8) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return std::isxdigit(c) != 0; });
}

class PackageLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder name joins the process id with the suite and test names, so tests run in parallel
    // do not share files.
    root = fs::temp_directory_path() /
           ("vz_firmware_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name());
    fs::remove_all(root);
    fs::create_directories(root / "in");
    fs::create_directories(root / "tmp");
    // The caller's temporary variable and XDG_RUNTIME_DIR are saved, to be put back in TearDown.
    if (const char* old = std::getenv(kTempVariable)) saved_tmpdir = old;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_runtime = old;
    // The temporary variable is pointed at root/tmp and XDG_RUNTIME_DIR is unset, so the private
    // folder is expected at Private().
    testenv::Set(kTempVariable, (root / "tmp").string().c_str());
    testenv::Unset("XDG_RUNTIME_DIR");
    // What the worker's Disconnect does to the image.
    host.on_disconnect = [this] {
      image.ReleaseImage();
      image.ResetUpgradeState();
      versions.ResetUpgradeState();
    };
  }
  void TearDown() override {
    // A variable that was unset before is unset again, not left pointing at the deleted folder.
    if (saved_tmpdir.empty()) testenv::Unset(kTempVariable);
    else testenv::Set(kTempVariable, saved_tmpdir.c_str());
    // XDG_RUNTIME_DIR is restored only if it held a value.
    if (!saved_runtime.empty()) testenv::Set("XDG_RUNTIME_DIR", saved_runtime.c_str());
    host.on_disconnect();  // Windows deletes no file that is still open
    fs::remove_all(root);
  }

  fs::path In(const std::string& name) const { return root / "in" / name; }
  fs::path Private() const { return root / "tmp" / kPrivateName; }
  // Base() is the folder the run folders are expected in: Private()/kBaseName.
  fs::path Base() const { return Private() / kBaseName; }

  bool Check(const fs::path& file) {
    // The image reads the chosen file through host.FilePath(), so both helpers set it before the
    // call.
    host.file_path = file.string();
    return image.check_chosen_file();
  }
  bool Load(const fs::path& file) {
    host.file_path = file.string();
    return image.load_image();
  }
  // The loaded bytes are copied out of the image's buffer, so they can be compared with what was
  // written.
  Bytes Loaded() const { return Bytes(image.m_pImageBase, image.m_pImageBase + image.m_nImageSize); }

  // Files written by the run, relative to the test's folder, the inputs left out.
  std::vector<std::string> Written() const {
    std::vector<std::string> written;
    // Inputs under in/ are left out, so an empty result means the code under test wrote nothing.
    for (const std::string& f : FilesBelow(root)) if (f.rfind("in/", 0) != 0) written.push_back(f);
    return written;
  }

  fs::path root;
  std::string saved_tmpdir;
  std::string saved_runtime;
  FakeHost host;
  CFirmwareVersions versions{host};
  // image is built from host and versions, so those must be declared, and therefore constructed,
  // first.
  CFirmwareImage image{host, versions};
};

TEST_F(PackageLoading, PlainFilesAndPackagesLoadWhateverTheirExtension) {
  // 2 * 65536 + 1 bytes need three 65536-byte segments, the last one holding a single byte.
  const Bytes image_bytes = ValidImage(2 * 65536 + 1);
  WriteFile(In("plain.bin"), image_bytes);
  WriteFile(In("plain.stf"), image_bytes);
  WriteZip(In("package.stf"), {{"SOCMN_image.bin", image_bytes}});
  WriteZip(In("package.bin"), {{"VZM_v2.15.bin", image_bytes}});

  for (const char* name : {"plain.bin", "plain.stf", "package.stf", "package.bin"}) {
    SCOPED_TRACE(name);
    host.Clear();
    ASSERT_TRUE(Load(In(name)));
    const bool package = std::string(name).starts_with("package");
    EXPECT_EQ(image.m_bFromPackage, package);
    if (!package) {
      // Only a plain file is expected to stay open after loading.
      EXPECT_TRUE(image.m_bFileOpen);
    }
    EXPECT_EQ(Loaded(), image_bytes);
    // After a load the send window covers the whole image, starting at its first byte.
    EXPECT_EQ(image.m_pSendPtr, image.m_pImageBase);
    EXPECT_EQ(image.m_nSendSize, image_bytes.size());
    EXPECT_EQ(image.m_nTotalSegments, 3u);
    EXPECT_TRUE(versions.m_binBsp.valid);
    EXPECT_TRUE(host.refusals.empty());
    // A file that has loaded also passes the check afterwards.
    EXPECT_TRUE(Check(In(name)));
  }
  // Neither plain files nor packages holding only an image write anything to disk.
  EXPECT_TRUE(Written().empty());
}

TEST_F(PackageLoading, SegmentsOfTheSendWindow) {
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {
      {0, 0}, {1, 1}, {65535, 1}, {65536, 1}, {65537, 2}, {3 * 65536, 3}, {kLimit, 464}};
  for (const auto& [size, segments] : cases) EXPECT_EQ(CFirmwareImage::CountSegments(size), segments) << size;
}

TEST_F(PackageLoading, TheLimitIsInclusiveForPlainFilesAndPackageEntries) {
  Bytes at_limit = ValidImage(kLimit);
  WriteFile(In("limit.bin"), at_limit);
  WriteZip(In("limit.stf"), {{"SOCMN_image.bin", at_limit}});
  // One byte more than the limit makes both the over-limit file and the over-limit package entry.
  at_limit.push_back(0);
  WriteFile(In("over.bin"), at_limit);
  WriteZip(In("over.stf"), {{"SOCMN_image.bin", at_limit}});

  EXPECT_TRUE(Load(In("limit.bin")));
  EXPECT_EQ(image.m_nTotalSegments, 464u);
  EXPECT_TRUE(Load(In("limit.stf")));
  EXPECT_EQ(image.m_nImageSize, kLimit);
  EXPECT_TRUE(host.refusals.empty());

  EXPECT_FALSE(Load(In("over.bin")));
  // A plain file over the limit refuses 134 and then 57361, and is closed again.
  EXPECT_EQ(host.refusals, (Texts{134, 57361}));
  EXPECT_TRUE(host.Logged("WM_USER_BTN_CTRL BTN_ENABLE IDS_FILE_SIZE_BIG occur\n"));
  EXPECT_FALSE(image.m_bFileOpen);

  host.Clear();
  EXPECT_FALSE(Load(In("over.stf")));
  // The package entry over the limit refuses 134 alone, both on load and on check.
  EXPECT_EQ(host.refusals, (Texts{134}));
  EXPECT_TRUE(host.Logged("IDS_FILE_SIZE_BIG occur\n"));
  host.Clear();
  EXPECT_FALSE(Check(In("over.stf")));
  EXPECT_EQ(host.refusals, (Texts{134}));
}

TEST_F(PackageLoading, AnOldBinaryIsUnpackedIntoTheTimeNamedFolderAndTheImageLoaded) {
  // 70000 bytes of 0x5A make the old binary easy to tell apart from the image in the same package.
  const Bytes old_binary(70000, 0x5A);
  const Bytes image_bytes = ValidImage();
  WriteZip(In("both.stf"), {{"VZ_old.bin", old_binary}, {"SOCMN_image.bin", image_bytes}});

  ASSERT_TRUE(Check(In("both.stf")));
  EXPECT_TRUE(image.m_bOldBinary);
  // The unpacked file lies at base/run-<pid>-<hex>/<time>/VZ_old.bin, and m_strTempFolder is its
  // time folder.
  const fs::path runFolder = fs::path(image.m_strTempFolder).parent_path();
  EXPECT_EQ(runFolder.parent_path(), Base());
  EXPECT_TRUE(IsRunFolderName(runFolder.filename().string())) << runFolder;
  const fs::path unpacked(image.m_strOldBinaryPath);
  EXPECT_EQ(unpacked.filename(), "VZ_old.bin");
  EXPECT_EQ(unpacked.parent_path().parent_path(), runFolder);
  EXPECT_TRUE(IsTimeFolderName(unpacked.parent_path().filename().string())) << unpacked;
  EXPECT_EQ(ReadFile(image.m_strOldBinaryPath), old_binary);
  // Only the old binary is written to disk; the image entry is not unpacked.
  ASSERT_EQ(Written().size(), 1u);
  EXPECT_EQ(root / Written()[0], fs::path(image.m_strOldBinaryPath));
  EXPECT_TRUE(host.refusals.empty());
#ifndef _WIN32  // Windows keeps access lists, not permission bits
  for (const fs::path& folder : {Private(), Base(), runFolder, unpacked.parent_path()}) {
    // Every folder on the path is owner-only 0700, and the file is 0600.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  }
  EXPECT_EQ(fs::status(unpacked).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif

  // Loading the same package afterwards loads its image entry and keeps the old-binary flag set.
  ASSERT_TRUE(Load(In("both.stf")));
  EXPECT_EQ(Loaded(), image_bytes);
  EXPECT_TRUE(image.m_bOldBinary);
}

// Two runs of one user (two image objects, as in two processes) unpack side by side: each
// empties only its own folder, and a run's folder goes when the run ends.
TEST_F(PackageLoading, TwoRunsKeepEachOthersOldBinary) {
  // The contents {1,1} and {2,2} show which run's file each path holds.
  WriteZip(In("first.stf"), {{"VZ_first.bin", {1, 1}}, {"SOCMN_image.bin", ValidImage()}});
  WriteZip(In("second.stf"), {{"VZ_second.bin", {2, 2}}, {"SOCMN_image.bin", ValidImage()}});
  FakeHost otherHost;
  CFirmwareVersions otherVersions{otherHost};
  auto other = std::make_unique<CFirmwareImage>(otherHost, otherVersions);

  ASSERT_TRUE(Check(In("first.stf")));
  otherHost.file_path = In("second.stf").string();
  ASSERT_TRUE(other->check_chosen_file());
  // A second check in the first run replaces its earlier unpacking, so each run keeps one file.
  ASSERT_TRUE(Check(In("first.stf"))) << "a second unpacking in the first run";

  EXPECT_NE(image.m_strTempFolder, other->m_strTempFolder);
  EXPECT_EQ(ReadFile(image.m_strOldBinaryPath), (Bytes{1, 1}));
  EXPECT_EQ(ReadFile(other->m_strOldBinaryPath), (Bytes{2, 2}));
  EXPECT_EQ(Written().size(), 2u) << "each run keeps its latest only";

  const fs::path otherFolder = other->m_strTempFolder;
  // Destroying the other image removes its run folder and leaves this run's file readable.
  other.reset();
  EXPECT_FALSE(fs::exists(otherFolder));
  EXPECT_EQ(ReadFile(image.m_strOldBinaryPath), (Bytes{1, 1}));
}

#ifndef _WIN32
// A run that crashed left its folder: the next run removes it once its process has gone, and
// what an earlier version left straight in the base folder; a running run's folder stays.
TEST_F(PackageLoading, AFolderOfAnEndedRunIsRemovedByTheNext) {
  // The child exits at once and is reaped, which gives a process id known to have ended.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string endedRun = "run-" + std::to_string(ended) + "-0badc0de";
  // The parent process stands for a run that is still alive, so its folder must stay.
  const std::string runningRun = "run-" + std::to_string(::getppid()) + "-00000001";
  ASSERT_EQ(::mkdir(Private().c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Base().c_str(), 0700), 0);
  // Left behind are an ended run's folder, a time folder directly in the base folder, a folder
  // named like no run, and the live run's folder.
  for (const std::string& left : {endedRun + "/20260101_000000", std::string("20250101_000000"),
                                  std::string("run-x-1"), runningRun + "/20260101_000000"}) {
    fs::create_directories(Base() / left);
    WriteFile(Base() / left / "VZ_left.bin", {7});
  }
  WriteZip(In("both.stf"), {{"VZ_old.bin", {1, 2}}, {"SOCMN_image.bin", ValidImage()}});

  ASSERT_TRUE(Check(In("both.stf")));
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(Base())) kept.push_back(entry.path().filename().string());
  std::sort(kept.begin(), kept.end());
  const std::string mine = fs::path(image.m_strTempFolder).parent_path().filename().string();
  std::vector<std::string> expected{mine, runningRun};
  std::sort(expected.begin(), expected.end());
  // Only this run's folder and the live one remain: the ended run, the bare time folder and
  // run-x-1 are all removed.
  EXPECT_EQ(kept, expected) << "ended: " << endedRun;
}
#endif

TEST_F(PackageLoading, PackageContentsDecideTheOutcome) {
  const Bytes good = ValidImage();
  struct Case {
    const char* label;
    std::vector<ZipItem> items;
    bool handset_found;
    bool check;
    Texts check_texts;
    bool load;
    Texts load_texts;
  };
  // Each row gives the entries, whether a handset is found, and the result and refused texts first
  // of check and then of load.
  const Case cases[] = {
      {"readme_beside_image", {{"SOCMN_image.bin", good}, {"readme.txt", {'h', 'i'}}}, false, true, {}, false, {201}},
      {"image_inside_a_folder", {{"fw/", {}}, {"fw/SOCMN_x.bin", good}}, false, true, {}, false, {201}},
      {"only_folders_and_old_binaries", {{"fw/", {}}, {"VZ_a.bin", {1}}, {"VZ_b.bin", {2}}}, false, true, {}, false, {57361}},
      {"lone_old_binary_with_handset", {{"VZ_x.bin", {1, 2}}}, true, false, {57361}, false, {57361}},
      {"old_binary_and_image_with_handset", {{"VZ_x.bin", {1, 2}}, {"SOCMN_i.bin", good}}, true, true, {}, true, {}},
      {"climbing_name_is_foreign", {{"SOCMN_i.bin", good}, {"../VZ_up.bin", {1}}}, false, true, {}, false, {201}},
      {"lowercase_prefix_is_foreign", {{"socmn_i.bin", good}}, false, true, {}, false, {201}},
      // minizip does not open an archive without entries: it is read as a plain image.
      {"empty_package", {}, false, true, {}, false, {137, 57361}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = In(std::string(c.label) + ".stf");
    WriteZip(file, c.items);
    host.Clear();
    host.handset_found = c.handset_found;
    // The host is cleared before check and before load, so their refusals are recorded apart.
    EXPECT_EQ(Check(file), c.check);
    EXPECT_EQ(host.refusals, c.check_texts);
    host.Clear();
    EXPECT_EQ(Load(file), c.load);
    EXPECT_EQ(host.refusals, c.load_texts);
    // The foreign-name line is logged exactly when the load refuses with 201 alone.
    EXPECT_EQ(host.Logged("바이너리 이름이 VZ_ or VZM_가 아님\n"), c.load_texts == Texts{201});
    // No package content in this table ends the connection.
    EXPECT_TRUE(host.disconnects.empty());
  }
}

TEST_F(PackageLoading, ALoneOldBinaryWithAHandsetConnectedIsNotUnpacked) {
  WriteZip(In("lone.stf"), {{"VZ_x.bin", {1, 2}}});
  host.handset_found = true;
  EXPECT_FALSE(Check(In("lone.stf")));
  EXPECT_TRUE(host.Logged("WM_USER_BTN_CTRLoccur\n"));
  // With a handset found, the lone old binary is refused before unpacking starts, so the base
  // folder is never created.
  EXPECT_FALSE(fs::exists(Base()));
}

TEST_F(PackageLoading, TheLastImageEntryIsTheImage) {
  // The second entry is 8192 bytes with BSP 2.0.0, so its size and major version show that it
  // replaced the first.
  WriteZip(In("two.stf"), {{"SOCMN_first.bin", ValidImage(4096, "S9AA0000000 V1.2.3")},
                           {"VZM_v_second.bin", ValidImage(8192, "S9AA0000000 V2.0.0")}});
  ASSERT_TRUE(Load(In("two.stf")));
  EXPECT_EQ(image.m_nImageSize, 8192u);
  EXPECT_EQ(versions.m_binBsp.major, 2u);
}

TEST_F(PackageLoading, APackagedImageWithAWrongBspFailsItsCheck) {
  WriteZip(In("s7.stf"), {{"SOCMN_image.bin", ValidImage(4096, "S7AA0000000 V1.2.3")}});
  EXPECT_FALSE(Load(In("s7.stf")));
  EXPECT_EQ(host.refusals, (Texts{57361}));
  // The packaged image logs its own BSP check line in colour 0 and refuses only 57361.
  const LogLine* line = host.Find("zipped bianry check parse bsp ver : fail\n");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, 0u);
}

TEST_F(PackageLoading, APlainOldBinaryIsRefusedOnlyWithAHandsetConnected) {
  WriteFile(In("VZ_legacy.bin"), {1, 2, 3});
  EXPECT_TRUE(Check(In("VZ_legacy.bin")));
  EXPECT_TRUE(image.m_bOldBinary);
  EXPECT_EQ(image.m_strOldBinaryPath, In("VZ_legacy.bin").string());
  // The plain old binary is used where it lies, and its path is logged in colour 0.
  const LogLine* line = host.Find("old binary path = " + In("VZ_legacy.bin").string());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, 0u);

  host.handset_found = true;
  EXPECT_FALSE(Check(In("VZ_legacy.bin")));
  EXPECT_EQ(host.refusals, (Texts{57361}));
  // The prefix is looked for in the file's name only, not in its folder.
  fs::create_directory(In("VZ_folder"));
  WriteFile(In("VZ_folder") / "image.bin", {1});
  host.Clear();
  // The flag is reset by hand because it stayed set from the earlier check.
  image.m_bOldBinary = false;
  EXPECT_TRUE(Check(In("VZ_folder") / "image.bin"));
  EXPECT_FALSE(image.m_bOldBinary);
}

// Overwrites the uncompressed size of the first central directory record.
void SetDirectorySize(const fs::path& file, std::uint32_t size) {
  Bytes bytes = ReadFile(file);
  const std::uint8_t signature[] = {0x50, 0x4B, 0x01, 0x02};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
  ASSERT_NE(at, bytes.end());
  // A zip central directory header starts with PK 1 2 and keeps the uncompressed size 24 bytes in;
  // the value is copied in the machine's byte order.
  std::memcpy(&*(at + 24), &size, 4);
  WriteFile(file, bytes);
}

TEST_F(PackageLoading, BadInputEndsWithItsText) {
  const Bytes good = ValidImage();
  WriteFile(In("text.bin"), {'h', 'e', 'l', 'l', 'o'});
  WriteFile(In("empty.bin"), {});
  WriteZip(In("whole.stf"), {{"SOCMN_image.bin", good}});
  Bytes zip = ReadFile(In("whole.stf"));
  // Half of the archive loses its end record, and it is expected to fail like text.bin.
  WriteFile(In("truncated.stf"), Bytes(zip.begin(), zip.begin() + static_cast<long>(zip.size() / 2)));
  // Cutting 30 bytes removes the whole 22-byte end record and 8 bytes of the directory.
  WriteFile(In("cut_directory.stf"), Bytes(zip.begin(), zip.end() - 30));
  WriteZip(In("bigger.stf"), {{"SOCMN_image.bin", good}});
  // A directory size 100 bytes above or below the real one passes the check, but the load ends
  // with disconnect 200.
  SetDirectorySize(In("bigger.stf"), static_cast<std::uint32_t>(good.size() + 100));
  WriteZip(In("smaller.stf"), {{"SOCMN_image.bin", good}});
  SetDirectorySize(In("smaller.stf"), static_cast<std::uint32_t>(good.size() - 100));
  {
    // The end record intact, the central directory zeroed.
    Bytes zeroed = zip;
    const std::uint8_t signature[] = {0x50, 0x4B, 0x01, 0x02};
    const auto from = std::search(zeroed.begin(), zeroed.end(), std::begin(signature), std::end(signature));
    // Every byte from the first directory record up to the 22-byte end record becomes zero.
    std::fill(from, zeroed.end() - 22, 0);
    WriteFile(In("zeroed_directory.stf"), zeroed);
  }
  {
    // Deflate data damaged in the middle of the entry.
    Bytes damaged = zip;
    // The 30-byte local header and the 15-byte name end at 45, so bytes 100 to 139 fall within the
    // deflate data.
    for (std::size_t i = 100; i < 140; ++i) damaged[i] ^= 0xA5;
    WriteFile(In("damaged.stf"), damaged);
  }
  fs::create_directory(In("folder.bin"));
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(In("pipe.bin").c_str(), 0600), 0);
#endif

  struct Case {
    const char* file;
    bool check;
    std::vector<int> check_disconnects;
    Texts load_texts;
    std::vector<int> load_disconnects;
  };
  // Only the zeroed directory fails the check, disconnecting with 200. Every other case fails at
  // load, either refusing a text then 57361, or disconnecting with 200.
  const Case cases[] = {
      {"text.bin", true, {}, {137, 57361}, {}},
      {"empty.bin", true, {}, {137, 57361}, {}},
      {"truncated.stf", true, {}, {137, 57361}, {}},
      {"cut_directory.stf", true, {}, {137, 57361}, {}},
      {"bigger.stf", true, {}, {}, {200}},
      {"smaller.stf", true, {}, {}, {200}},
      {"zeroed_directory.stf", false, {200}, {}, {200}},
      {"damaged.stf", true, {}, {}, {200}},
      {"missing.bin", true, {}, {133, 57361}, {}},
      {"folder.bin", true, {}, {133, 57361}, {}},
#ifndef _WIN32  // Windows has no FIFOs among its files
      {"pipe.bin", true, {}, {133, 57361}, {}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    host.Clear();
    EXPECT_EQ(Check(In(c.file)), c.check);
    EXPECT_EQ(host.disconnects, c.check_disconnects);
    // The check refuses no text in any of these cases.
    EXPECT_TRUE(host.refusals.empty());
    host.Clear();
    EXPECT_FALSE(Load(In(c.file)));
    EXPECT_EQ(host.refusals, c.load_texts);
    EXPECT_EQ(host.disconnects, c.load_disconnects);
    // Whatever failed, nothing of the image is held any more.
    EXPECT_FALSE(image.m_bFileOpen);
    EXPECT_FALSE(image.m_bImageBufOwned);
    EXPECT_EQ(image.m_pImageBase, nullptr);
  }
  // At least one case logs the open-failure line.
  EXPECT_TRUE(host.Logged("WM_USER_BTN_CTRL BTN_ENABLE IDS_FILE_OPEN_FAIL occur\n"));
  EXPECT_TRUE(Written().empty());
}

// Permissions, links and owners as Linux has them; the Windows side of the private folder is
// tested with the platform (tests/platform/win).
#ifndef _WIN32
TEST_F(PackageLoading, AnUnreadableFileCannotBeOpened) {
  // Root ignores permission bits, so the load would succeed and the test has nothing to show.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  WriteFile(In("locked.bin"), ValidImage());
  fs::permissions(In("locked.bin"), fs::perms::none);
  EXPECT_FALSE(Load(In("locked.bin")));
  EXPECT_EQ(host.refusals, (Texts{133, 57361}));
}
#endif

TEST_F(PackageLoading, EntryNamesNeverLeadOutOfTheTimeNamedFolder) {
  const Bytes good = ValidImage();
  // Each name tries to leave the time folder by a parent step, a leading slash or backslash, or a
  // drive prefix.
  WriteZip(In("names.stf"), {{"../VZ_up.bin", {1}},
                             {"..\\VZ_up2.bin", {2}},
                             {"/VZ_root.bin", {3}},
                             {"\\VZ_back.bin", {4}},
                             {"C:VZ_drive.bin", {5}},
                             {"SOCMN_image.bin", good}});
  ASSERT_TRUE(Check(In("names.stf")));
  // Each unpacking starts from an empty folder of the run's: the last old binary remains.
  ASSERT_EQ(Written().size(), 1u);
  // The last old binary, VZ_drive.bin, is the one kept, and its contents confirm it.
  EXPECT_EQ(fs::path(image.m_strOldBinaryPath).filename(), "VZ_drive.bin");
  EXPECT_EQ(ReadFile(image.m_strOldBinaryPath), Bytes{5});
  EXPECT_TRUE(host.disconnects.empty());
}

TEST_F(PackageLoading, AnEntryThatCannotBeUnpackedInsideEndsTheAttempt) {
  struct Case {
    const char* label;
    std::vector<ZipItem> items;
    bool check;
  };
  // An entry naming the folder itself, or lying in a folder the package does not create,
  // disconnects with 200 and writes nothing. The check still passes when an image entry is
  // present.
  const Case cases[] = {
      {"names_the_folder_itself", {{"VZ_a/..", {1}}, {"SOCMN_i.bin", ValidImage()}}, true},
      {"lone_entry_names_the_folder_itself", {{"VZ_a/..", {1}}}, false},
      {"inside_a_missing_folder", {{"VZ_dir/VZ_x.bin", {1}}, {"SOCMN_i.bin", ValidImage()}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteZip(In("bad.stf"), c.items);
    host.Clear();
    EXPECT_EQ(Check(In("bad.stf")), c.check);
    EXPECT_EQ(host.disconnects, std::vector<int>{200});
    EXPECT_FALSE(image.m_bOldBinary);
    EXPECT_TRUE(Written().empty());
  }
}

#ifndef _WIN32
TEST_F(PackageLoading, APlantedLinkAsTheBaseFolderIsNotFollowed) {
  fs::create_directories(root / "outside");
  WriteFile(root / "outside" / "precious.bin", {9});
  ASSERT_EQ(::mkdir(Private().c_str(), 0700), 0);
  // The base folder is planted as a link to outside; the check replaces it with a real folder and
  // leaves outside untouched.
  fs::create_directory_symlink(root / "outside", Base());
  WriteZip(In("both.stf"), {{"VZ_old.bin", {1, 2}}, {"SOCMN_image.bin", ValidImage()}});

  ASSERT_TRUE(Check(In("both.stf")));
  EXPECT_EQ(FilesBelow(root / "outside"), std::vector<std::string>{"precious.bin"});
  EXPECT_FALSE(fs::is_symlink(Base()));
  EXPECT_EQ(ReadFile(image.m_strOldBinaryPath), (Bytes{1, 2}));
}

// Another local user may plant the private folder before the first run: it is used only when
// it is a folder of this user's alone, and nothing in a refused one is touched.
TEST_F(PackageLoading, APlantedPrivateFolderIsRefused) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> plant;
    bool needsRoot;
  };
  const fs::path outside = root / "outside";
  const Case cases[] = {
      {"owned_by_another_user", [](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); }, true},
      {"open_to_others", [](const fs::path& p) { fs::permissions(p, fs::perms::all); }, false},
      {"a_link_to_a_folder_of_ours",
       [&](const fs::path& p) {
         fs::rename(p, outside);
         fs::create_directory_symlink(outside, p);
       },
       false},
  };
  WriteZip(In("both.stf"), {{"VZ_old.bin", {1, 2}}, {"SOCMN_image.bin", ValidImage()}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsRoot && ::geteuid() != 0) continue;
    fs::remove_all(outside);
    fs::remove_all(Private());
    // Each case starts from a 0700 private folder with a planted file under the base folder, and
    // that file must survive the refusal.
    fs::create_directories(Private() / kBaseName / "20260101_000000");
    WriteFile(Private() / kBaseName / "20260101_000000" / "VZ_planted.bin", {7});
    ASSERT_EQ(::chmod(Private().c_str(), 0700), 0);
    c.plant(Private());
    host.Clear();

    EXPECT_TRUE(Check(In("both.stf")));
    // The check still passes, but it disconnects with 200 and sets no old binary.
    EXPECT_EQ(host.disconnects, std::vector<int>{200});
    EXPECT_FALSE(image.m_bOldBinary);
    // In the link case the real folder was moved to outside, so the planted file is looked for
    // there.
    const fs::path kept = fs::exists(outside) ? outside : Private();
    EXPECT_EQ(FilesBelow(kept), std::vector<std::string>{std::string(kBaseName) + "/20260101_000000/VZ_planted.bin"});
  }
}
#endif

TEST_F(PackageLoading, APackageMadeByTheZipProgramLoads) {
  // The test is skipped where no zip program is installed.
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zip program";
  fs::create_directory(root / "src");
  const Bytes good = ValidImage(100000);
  WriteFile(root / "src" / "SOCMN_image.bin", good);
  // -X leaves out extra file attributes, so the package holds only what zip always writes.
  const std::string command = "cd '" + (root / "src").string() + "' && zip -q -X '" +
                              In("by_zip.stf").string() + "' SOCMN_image.bin";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(Load(In("by_zip.stf")));
  EXPECT_TRUE(image.m_bFromPackage);
  EXPECT_EQ(Loaded(), good);
}

TEST_F(PackageLoading, DisconnectReleasesEverything) {
  WriteFile(In("plain.bin"), ValidImage());
  ASSERT_TRUE(Load(In("plain.bin")));
  ASSERT_TRUE(image.m_bFileOpen);
  // Disconnect runs the hook set in SetUp, which releases the image and resets both objects.
  host.Disconnect();
  EXPECT_FALSE(image.m_bFileOpen);
  EXPECT_FALSE(image.m_bImageBufOwned);
  EXPECT_EQ(image.m_pSendPtr, nullptr);
  EXPECT_EQ(image.m_nSendSize, 0u);
  EXPECT_FALSE(versions.m_binBsp.valid);
}

}  // namespace
