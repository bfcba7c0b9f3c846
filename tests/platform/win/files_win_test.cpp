// Files and folders on Windows: wide names, the private temporary folder, new files that
// never replace what is there, and deleting a tree.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// A name beyond ASCII, as UTF-8 inside the program.
const std::string kUtf8Name = "Pr\xC3\xBC" "fung \xE2\x82\xAC.bin";

// Each test gets its own folder under the system temporary folder, named with the process id;
// removing it before creating it clears whatever an earlier run left behind.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vz-files-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  // The platform functions take UTF-8 in a std::string, so the path's u8string bytes are copied
  // into one unchanged.
  std::string Utf8(const fs::path& path) const {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }
  fs::path root;
};

// A file made through a UTF-8 name must show up under that same name to std::filesystem, and then
// be opened, sized at 3 bytes and removed through the same UTF-8 text.
TEST_F(WindowsFiles, WideNamesRoundTrip) {
  const fs::path file = root / fs::u8path(kUtf8Name);
  platform::NewFile out;
  ASSERT_TRUE(out.Create(Utf8(file)));
  ASSERT_TRUE(out.Write("abc", 3));
  ASSERT_TRUE(out.Close());
  EXPECT_TRUE(fs::exists(file));  // the wide name the system sees

  std::uint64_t size = 0;
  std::FILE* in = platform::OpenRegularFile(Utf8(file), size);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(size, 3u);
  std::fclose(in);
  EXPECT_TRUE(platform::RemoveFile(Utf8(file)));
  EXPECT_FALSE(fs::exists(file));
}

// Without the second argument Create refuses a file that already exists; with true it opens it,
// and a size of 4 afterwards shows that "new!" took the place of "old".
TEST_F(WindowsFiles, ANewFileNeverOpensWhatIsThereUnlessItMayReplaceItsOwn) {
  const fs::path file = root / "dump.bin";
  std::ofstream(file) << "old";
  platform::NewFile first;
  EXPECT_FALSE(first.Create(Utf8(file)));
  platform::NewFile replacing;
  ASSERT_TRUE(replacing.Create(Utf8(file), true));
  ASSERT_TRUE(replacing.Write("new!", 4));
  ASSERT_TRUE(replacing.Close());
  EXPECT_EQ(fs::file_size(file), 4u);

  fs::create_directory(root / "folder");
  platform::NewFile overFolder;
  // Even with replacing allowed, a folder at the path is refused.
  EXPECT_FALSE(overFolder.Create(Utf8(root / "folder"), true));
}

TEST_F(WindowsFiles, OnlyARegularFileIsOpenedForReading) {
  // size starts at 1, so the final check shows that the last refusal sets it back to 0.
  std::uint64_t size = 1;
  EXPECT_EQ(platform::OpenRegularFile(Utf8(root), size), nullptr);
  EXPECT_EQ(platform::OpenRegularFile(Utf8(root / "missing.bin"), size), nullptr);
  // NUL is a device, not a regular file, so it is refused just like a folder or a missing file.
  EXPECT_EQ(platform::OpenRegularFile("NUL", size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(WindowsFiles, AFileToAppendToIsARegularFileOfThisUsers) {
  const fs::path log = root / fs::u8path(kUtf8Name);
  std::ofstream(log, std::ios::binary) << "earlier\n";
  // refusal starts at System, so reading None afterwards proves that a successful open writes it.
  platform::AppendRefusal refusal = platform::AppendRefusal::System;
  std::string reason;
  std::FILE* file = platform::OpenOwnFileToAppend(Utf8(log), refusal, reason);
  ASSERT_NE(file, nullptr) << reason;
  EXPECT_EQ(refusal, platform::AppendRefusal::None);
  std::fputs("later\n", file);
  std::fclose(file);
  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "earlier\nlater\n") << "appended to, never emptied";

  // A folder and the NUL device are both refused, and each reports its own reason in refusal.
  EXPECT_EQ(platform::OpenOwnFileToAppend(Utf8(root), refusal, reason), nullptr);
  EXPECT_EQ(refusal, platform::AppendRefusal::Folder);
  EXPECT_EQ(platform::OpenOwnFileToAppend("NUL", refusal, reason), nullptr);
  EXPECT_EQ(refusal, platform::AppendRefusal::Device);
}

TEST_F(WindowsFiles, ATreeIsDeletedWholeAndOnlyFolders) {
  fs::create_directories(root / "tree" / "a" / "b");
  std::ofstream(root / "tree" / "a" / "b" / "f.bin") << "x";
  std::ofstream(root / "tree" / fs::u8path(kUtf8Name)) << "y";
  std::ofstream(root / "plain.bin") << "z";
  // A trailing separator, backslash or slash, is accepted both by IsRealFolder and by
  // DeleteFolderTree.
  EXPECT_TRUE(platform::IsRealFolder(Utf8(root / "tree") + "\\"));
  EXPECT_FALSE(platform::IsRealFolder(Utf8(root / "plain.bin")));
  // A plain file is refused and stays on disk, so only folders are ever deleted.
  EXPECT_FALSE(platform::DeleteFolderTree(Utf8(root / "plain.bin")));
  EXPECT_TRUE(fs::exists(root / "plain.bin"));
  EXPECT_TRUE(platform::DeleteFolderTree(Utf8(root / "tree") + "/"));
  EXPECT_FALSE(fs::exists(root / "tree"));
  // The drive root is refused outright.
  EXPECT_FALSE(platform::DeleteFolderTree("C:\\"));
}

TEST_F(WindowsFiles, ThePrivateTemporaryFolderIsTheUsersAndReused) {
  const std::string folder = platform::PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(platform::IsRealFolder(folder));
  // The folder's last part is always "vzmini-upgrader", and a second call gives the same path
  // rather than a new folder.
  EXPECT_EQ(fs::u8path(folder).filename(), "vzmini-upgrader");
  EXPECT_EQ(platform::PrivateTempFolder(), folder);
}

}  // namespace
