// Deleting a folder with everything in it. Symbolic links are removed as links and never
// followed, so nothing outside the folder is touched.
#include <filesystem>
#include <string>

#include "firmware/firmware_image.h"

namespace firmware {
namespace fs = std::filesystem;

namespace {

// The folder without trailing separators: "a/b/" names the link itself as "a/b", not its target.
fs::path WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return fs::path(folder);
}

bool DeleteTree(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(status)) return false;
  if (fs::is_symlink(status)) return fs::remove(folder, ec) && !ec;
  if (!fs::is_directory(status)) return false;

  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    std::error_code entry_ec;
    if (fs::is_directory(it->symlink_status(entry_ec))) {
      DeleteTree(entry);
    } else if (!fs::remove(entry, entry_ec) || entry_ec) {
      break;  // a file that cannot be deleted ends the walk of this folder
    }
  }
  return fs::remove(folder, ec) && !ec;
}

}  // namespace

bool CFirmwareImage::delete_folder_tree(const std::string& folder) {
  if (folder.empty()) return false;
  return DeleteTree(WithoutTrailingSeparators(folder));
}

}  // namespace firmware
