/*
 * Gives tests a pseudo-terminal whose master end they keep and whose slave end they reach only by
 * its path. Ok() reports whether openpty succeeded. WriteAll and ReadSome work only on the master.
 * WriteAll loops over partial writes. ReadSome gathers chunks until it has enough or the line
 * stays quiet for too long. PublishSymlink swaps a link in a single rename, and TempDir owns a
 * folder made by mkdtemp.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace vztest {

PtyPair::PtyPair() {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  // On failure nothing is stored, so master_ stays -1 and Ok() is false.
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
  // A child that inherited the master would keep the pty alive after we close it.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Only the path is kept, so the port under test opens the slave by name just as it would open a
  // real device.
  close(slave);
  master_ = master;
  slavePath_ = name;
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

bool PtyPair::WriteAll(const void* data, std::size_t size) const {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(master_, bytes + done, size - done);
    // An interrupted write is retried. A zero-byte write or any other error returns false, with
    // the bytes already written left sent.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::uint8_t> PtyPair::ReadSome(std::size_t size, int timeoutMs) const {
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[65536];
  while (data.size() < size) {
    struct pollfd p {master_, POLLIN, 0};
    // timeoutMs applies to each wait, not to the whole read: with 5000 it gives up at the first 5
    // s gap, so a slow but steady stream can take longer.
    if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) break;
    // The read is bounded by what is still wanted, so the result never holds more than size bytes.
    ssize_t n = read(master_, buffer, std::min(sizeof buffer, size - data.size()));
    if (n <= 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  return data;
}

bool PublishSymlink(const std::string& target, const std::string& link) {
  const std::string temporary = link + ".new";
  // Removes a leftover from an earlier attempt; otherwise symlink would fail because the name
  // already exists.
  unlink(temporary.c_str());
  // rename replaces an existing link in one step, so anything opening link sees either the old
  // target or the new one.
  return symlink(target.c_str(), temporary.c_str()) == 0 && rename(temporary.c_str(), link.c_str()) == 0;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vz-link-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty and the destructor removes
  // nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload does not throw, which matters inside a destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace vztest
