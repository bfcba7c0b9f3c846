#pragma once
// The folder of one run's old binaries: "run-<pid>-<random>/" inside the base folder
// (OldBinaryBaseFolder), for this user alone. Each run (each image object) has its own, so
// that two runs of one user never delete each other's old binary; it goes with everything in
// it when the object ends. A run that crashed leaves its folder behind: the next run removes
// it once that process is gone, with anything else in the base folder that no running run
// owns (an earlier version unpacked straight into the base folder).
#include <string>

namespace firmware {

class OldBinaryRunFolder {
 public:
  // Makes the base folder (a link there is removed, never followed) and the run's folder in it.
  OldBinaryRunFolder();
  ~OldBinaryRunFolder();  // removes the run's folder
  OldBinaryRunFolder(const OldBinaryRunFolder&) = delete;
  OldBinaryRunFolder& operator=(const OldBinaryRunFolder&) = delete;

  // The run's folder with a separator at its end; empty when none could be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The pid in a run's folder name "run-<pid>-<anything>"; 0 for any other name.
int RunFolderOwner(const std::string& name);

}  // namespace firmware
