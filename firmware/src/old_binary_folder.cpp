/*
 * Builds and checks the paths used for unpacked old binaries: the base folder under the user's
 * private temporary folder, a subfolder named after the local time, and a purely lexical test that
 * one path lies below another.
 */
#include "old_binary_folder.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/format.h"

namespace firmware {
namespace fs = std::filesystem;

namespace {

constexpr const char* kBaseFolderName = "15a82b0b-4b06-40ce-a9be-46547918955f";

}  // namespace

std::string OldBinaryBaseFolder() {
  const std::string mine = platform::PrivateTempFolder();
  if (mine.empty()) return {};
  return mine + '/' + kBaseFolderName + '/';
}

std::string TimeFolderName(const std::tm& local) {
  // tm_year counts from 1900 and tm_mon from 0, hence the added offsets. Each field is zero-padded
  // to a fixed width.
  return platform::StrFormat("%04d%02d%02d_%02d%02d%02d/", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

bool IsRealFolder(const std::string& folder) { return platform::IsRealFolder(folder); }

bool LiesInside(const std::string& folder, const std::string& path) {
  const fs::path base = fs::path(folder).lexically_normal();
  const fs::path relative = fs::path(path).lexically_normal().lexically_relative(base);
  // Equal paths give "." and paths with different roots give an empty result. Both count as not
  // inside.
  if (relative.empty() || relative == ".") return false;
  const fs::path first = *relative.begin();
  return first != ".." && !relative.is_absolute();
}

}  // namespace firmware
