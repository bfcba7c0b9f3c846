// The handset's end of a pseudo-terminal, published under a stable link path.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace vzsim {

class PtyDevice {
 public:
  PtyDevice() = default;
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;
  ~PtyDevice();

  // Opens a new pseudo-terminal (master non-blocking, close-on-exec), not yet reachable
  // through the link. False with `error` set on failure.
  bool attach(std::string& error);
  // Points `link_path` at the slave by renaming a temporary link over it: from now on the
  // product can open it. False with `error` set (and the pseudo-terminal closed) on failure.
  bool publish(const std::string& link_path, std::string& error);
  // Unplugs: removes the link and closes the master, which hangs up the program on the slave.
  void detach(const std::string& link_path);

  bool attached() const { return master_ >= 0; }
  int master_fd() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // Whether some program has the slave open now. A change from open to closed flushes what
  // the master wrote and nobody read, so a later open does not find stale bytes.
  bool poll_slave_open();

  // Non-blocking read and write on the master; -1 with errno set as read(2)/write(2).
  ssize_t read_some(unsigned char* buffer, size_t size);
  ssize_t write_some(const unsigned char* data, size_t size);

 private:
  void flush_stale_input();

  int master_ = -1;
  std::string slave_path_;
  bool slave_open_ = false;
};

}  // namespace vzsim
