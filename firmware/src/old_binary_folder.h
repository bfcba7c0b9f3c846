#pragma once
// Where an old binary from a package is unpacked: a base folder in a private folder of the
// user, holding a folder for each run (old_binary_run_folder.h), in which a subfolder named
// after the local time holds the file.
#include <ctime>
#include <string>

namespace firmware {

// The user's private folder for temporary files (platform::PrivateTempFolder) followed by
// "15a82b0b-4b06-40ce-a9be-46547918955f/". Empty when there is no usable private folder.
std::string OldBinaryBaseFolder();

// "YYYYMMDD_HHMMSS/" of the given local time.
std::string TimeFolderName(const std::tm& local);

// The folder exists as a folder of its own, not as a symbolic link.
bool IsRealFolder(const std::string& folder);

// `path` names something strictly inside `folder` once "." and ".." are resolved.
bool LiesInside(const std::string& folder, const std::string& path);

}  // namespace firmware
