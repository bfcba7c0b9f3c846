/*
 * Makes one run's own folder inside the base folder and deletes it with all its contents when the
 * object ends. Before choosing a name, the constructor clears base-folder entries whose owner,
 * read from a "run-<pid>-..." name by RunFolderOwner, no longer runs. The base folder and the new
 * run folder are each kept only when they check as real folders, and the run folder must also lie
 * inside the base.
 */
#include "old_binary_run_folder.h"

#include <charconv>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "old_binary_folder.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/process.h"

namespace firmware {
namespace {

constexpr std::string_view kRunPrefix = "run-";
// Names taken by chance (a crashed run of a reused pid) are skipped; this many are tried.
constexpr int kNameTries = 8;

// Removes what no running run owns from the base folder; entries are removed, never followed.
void RemoveEndedRuns(const std::string& base) {
  // Names are collected first and deleted after the loop, so the folder is not changed while it is
  // being iterated. An iteration error leaves the list empty.
  std::vector<std::string> ended;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(platform::PathFromUtf8(base), error)) {
    const std::u8string name = entry.path().filename().u8string();
    std::string utf8(name.begin(), name.end());
    if (!platform::ProcessRuns(RunFolderOwner(utf8))) ended.push_back(std::move(utf8));
  }
  for (const std::string& name : ended) {
    // When deleting the entry as a folder tree fails, it is removed as a file instead.
    if (!platform::DeleteFolderTree(base + name)) platform::RemoveFile(base + name);
  }
}

}  // namespace

int RunFolderOwner(const std::string& name) {
  if (name.compare(0, kRunPrefix.size(), kRunPrefix) != 0) return 0;
  const char* first = name.data() + kRunPrefix.size();
  const char* last = name.data() + name.size();
  int pid = 0;
  const auto [end, error] = std::from_chars(first, last, pid);
  // A '-' must follow the digits. "run-42-ab" gives 42, while "run-42", "run-x-1" and "run--5-a"
  // give 0, and so does a pid too large for int.
  if (error != std::errc() || end == first || end == last || *end != '-' || pid <= 0) return 0;
  return pid;
}

OldBinaryRunFolder::OldBinaryRunFolder() {
  const std::string base = OldBinaryBaseFolder();
  if (base.empty()) return;
  // A base that is not a real folder, a link for example, is deleted before the folder is made
  // again.
  if (!IsRealFolder(base)) platform::DeleteFolderTree(base);
  platform::MakePrivateFolder(base);
  if (!IsRealFolder(base)) return;
  RemoveEndedRuns(base);

  std::random_device random;
  for (int i = 0; i < kNameTries; ++i) {
    const std::string folder =
        base + platform::StrFormat("run-%d-%08x/", platform::CurrentProcessId(), static_cast<unsigned>(random()));
    // A name failing any of the three checks is skipped and a new random suffix is tried. After
    // kNameTries failures Path stays empty.
    if (platform::MakePrivateFolder(folder) && IsRealFolder(folder) && LiesInside(base, folder)) {
      path_ = folder;
      return;
    }
  }
}

OldBinaryRunFolder::~OldBinaryRunFolder() {
  if (!path_.empty()) platform::DeleteFolderTree(path_);
}

}  // namespace firmware
