// Deleting a folder tree never reaches outside it through a symbolic link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "firmware/firmware_image.h"
#include "fixtures.h"

namespace fs = std::filesystem;
using firmware::CFirmwareImage;

namespace {

class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, and it is emptied first in case an earlier process
    // with the same id left it behind.
    root = fs::temp_directory_path() / ("vz_folder_tree_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "outside" / "keep");
    // Every test expects this file to survive, so it shows whether a deletion went through a link
    // to the outside.
    WriteFile(root / "outside" / "keep" / "precious.bin", {1, 2, 3});
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
};

TEST_F(FolderTree, DeletesEverythingInsideAndOnlyTheLinksToOutside) {
  const fs::path tree = root / "tree";
  fs::create_directories(tree / "a" / "b");
  WriteFile(tree / "top.bin", {1});
  WriteFile(tree / "a" / "b" / "deep.bin", {2});
  // One link points to a folder outside the tree and one to a file there: the links may go, but
  // their targets must not.
  fs::create_directory_symlink(root / "outside", tree / "a" / "to_outside");
  fs::create_symlink(root / "outside" / "keep" / "precious.bin", tree / "file_link");

  EXPECT_TRUE(CFirmwareImage::delete_folder_tree(tree.string() + "/"));
  // symlink_status does not follow a link, so a dangling link left behind still counts as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(FilesBelow(root / "outside"), std::vector<std::string>{"keep/precious.bin"});
}

TEST_F(FolderTree, AFolderThatIsALinkIsRemovedAsALink) {
  const fs::path link = root / "base";
  fs::create_directory_symlink(root / "outside", link);
  // The tree named is itself a link: only the link is removed, and the folder it points to keeps
  // its file.
  EXPECT_TRUE(CFirmwareImage::delete_folder_tree(link.string() + "/"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(FilesBelow(root / "outside"), std::vector<std::string>{"keep/precious.bin"});
}

TEST_F(FolderTree, NothingToDelete) {
  // An empty path, a missing path and a regular file each return false, and the file stays in
  // place.
  EXPECT_FALSE(CFirmwareImage::delete_folder_tree(""));
  EXPECT_FALSE(CFirmwareImage::delete_folder_tree((root / "missing").string()));
  EXPECT_FALSE(CFirmwareImage::delete_folder_tree((root / "outside" / "keep" / "precious.bin").string()));
  EXPECT_TRUE(fs::exists(root / "outside" / "keep" / "precious.bin"));
}

}  // namespace
