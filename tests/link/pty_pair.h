#pragma once
// A pseudo-terminal for the port to open: the test keeps the master side and the port opens
// the slave by its path (or through a symlink the test publishes).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vztest {

class PtyPair {
 public:
  PtyPair();  // on failure Ok() is false
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_ >= 0; }
  int Master() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }
  void CloseMaster();

  // Writes everything from the master side; false if the pty refused.
  bool WriteAll(const void* data, std::size_t size) const;
  bool WriteText(const std::string& text) const { return WriteAll(text.data(), text.size()); }
  // Reads from the master until `size` bytes arrived or `timeoutMs` passed without any.
  std::vector<std::uint8_t> ReadSome(std::size_t size, int timeoutMs) const;

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Points `link` at `target` atomically (a temporary symlink renamed over it).
bool PublishSymlink(const std::string& target, const std::string& link);

// A fresh folder under the temporary directory, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vztest
