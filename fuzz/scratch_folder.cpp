/*
 * Gives the fuzz targets a per-process scratch folder and a whole-file writer. ScratchFolder
 * creates the folder on its first call through a function-local static Scratch, which makes it
 * with mkdtemp in the temporary directory and removes it with its contents at exit. WriteWholeFile
 * puts each input into a file under it.
 */
#include "scratch_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace vzfuzz {
namespace {

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vz-fuzz-XXXXXX").string();
    // mkdtemp rewrites the X characters of `pattern` in place, so `pattern` then holds the created
    // name; without a folder no target can run, hence the abort.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("vz-fuzz: mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor at exit.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& ScratchFolder() {
  static const Scratch scratch;
  return scratch.path();
}

bool WriteWholeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  // A write may take fewer bytes than asked: with size 10 and 6 written, data advances 6 and 4
  // remain; zero or a failure ends the loop.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) {
      ok = false;
      break;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  // The close runs even after a failed write, and a failing close alone also makes the result
  // false.
  return ::close(fd) == 0 && ok;
}

}  // namespace vzfuzz
