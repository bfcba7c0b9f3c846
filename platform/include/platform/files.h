#pragma once
// Files and folders the upgrader reads, makes and deletes: never through a link, never
// waiting on something that is not a regular file. File names are UTF-8 (wide names on
// Windows).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// The path of a UTF-8 file name (a plain std::string converts by the system's code page on
// Windows, which is not UTF-8 there).
inline std::filesystem::path PathFromUtf8(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// The regular file `path` opened for binary reading, with its length in `size`; nullptr for
// anything else (missing, a folder, a device, a pipe), without waiting on it.
std::FILE* OpenRegularFile(const std::string& path, std::uint64_t& size);

// Why a file to append to was refused.
enum class AppendRefusal {
  None,
  Link,        // the name is a symbolic link (on Windows any reparse point)
  Folder,      // not a regular file: a folder,
  Fifo,        // a FIFO,
  Device,      // a device,
  OtherKind,   // or something else (a socket)
  OthersFile,  // another user owns the file
  OpenFolder,  // another user owns its folder, or others may write there and no sticky bit
               // keeps each entry to its owner
  System,      // the system refused it (the reason is given)
};

// The regular file `path` of this user opened to append to, made when missing (0644 on
// Linux), never through a link and without waiting on it (a FIFO with no reader, a device);
// nullptr with the refusal (and the system's reason for a System refusal) otherwise.
std::FILE* OpenOwnFileToAppend(const std::string& path, AppendRefusal& refusal, std::string& reason);

// The refusal in words, to follow the file's name: " is a folder, not a file". `what` names
// the file's use ("log", "record").
std::string AppendRefusalText(AppendRefusal refusal, const std::string& reason, const std::string& what);

// A new file only this user may use (0600 on Linux; the user's own on Windows), made where
// nothing is yet, never through a link.
class NewFile {
 public:
  NewFile();
  ~NewFile();  // closes
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file; with `replaceOwn`, a regular file of this user already there is deleted
  // first (anything else there, a link or another user's file, refuses the creation).
  bool Create(const std::string& path, bool replaceOwn = false);
  // Writes all of `data`; false when the file refused part of it.
  bool Write(const void* data, std::size_t size);
  // Closes; false when the file could not be completed.
  bool Close();

 private:
  struct Native;  // the open file as the system holds it
  std::unique_ptr<Native> native_;
};

// Deletes the file `path` (a link is deleted as a link); false when it could not.
bool RemoveFile(const std::string& path);

// Deletes the folder `folder` with everything in it, never following a link: a link inside
// is removed as a link, and a folder swapped for a link is left alone. False when the folder
// itself was not deleted.
bool DeleteFolderTree(const std::string& folder);

// Makes the folder `folder` for this user alone (0700 on Linux; on Windows it takes the
// access of the folder it is made in); false when it was not made (it may be there already).
bool MakePrivateFolder(const std::string& folder);

// The folder exists as a folder of its own, not as a link (a "a/b/" names "a/b").
bool IsRealFolder(const std::string& folder);

// This user's private folder for temporary files, made when needed: on Linux
// "vzmini-upgrader-<user id>" in $XDG_RUNTIME_DIR, else in $TMPDIR, else in /tmp (mode 0700,
// refused when it is a link, not a folder, another user's or open to others); on Windows
// "vzmini-upgrader" in the folder GetTempPath names, open to this user alone, refused when it
// is a link or another user's. Empty when there is no usable one. No separator at its end.
std::string PrivateTempFolder();

}  // namespace platform
