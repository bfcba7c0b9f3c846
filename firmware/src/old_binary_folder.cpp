#include "old_binary_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/format.h"

namespace firmware {
namespace fs = std::filesystem;

namespace {

constexpr const char* kBaseFolderName = "15a82b0b-4b06-40ce-a9be-46547918955f";

// The first of $XDG_RUNTIME_DIR, $TMPDIR and /tmp that names an absolute path.
std::string SharedBase() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/') return value;
  }
  return "/tmp";
}

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 0077) == 0;
}

}  // namespace

std::string OldBinaryBaseFolder() {
  const std::string mine = SharedBase() + "/vzmini-upgrader-" + std::to_string(::geteuid());
  if (::mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(mine)) return {};
  return mine + '/' + kBaseFolderName + '/';
}

std::string TimeFolderName(const std::tm& local) {
  return platform::StrFormat("%04d%02d%02d_%02d%02d%02d/", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

bool IsRealFolder(const std::string& folder) {
  fs::path path(folder);
  if (!path.has_filename()) path = path.parent_path();  // "a/b/" -> "a/b", the entry itself
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec)) && !ec;
}

bool LiesInside(const std::string& folder, const std::string& path) {
  const fs::path base = fs::path(folder).lexically_normal();
  const fs::path relative = fs::path(path).lexically_normal().lexically_relative(base);
  if (relative.empty() || relative == ".") return false;
  const fs::path first = *relative.begin();
  return first != ".." && !relative.is_absolute();
}

}  // namespace firmware
