// The port on one end of a pair of pseudo-terminals that socat joins, the other end played
// by the test.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "ccom_fixture.h"
#include "pty_pair.h"

extern char** environ;

namespace {

using vztest::CComTest;

// Starts socat to join two pseudo-terminals, each published as a symlink at one of the given
// paths, and stops it again at destruction.
class Socat {
 public:
  Socat(const std::string& a, const std::string& b) {
    const std::string left = "pty,raw,echo=0,link=" + a;
    const std::string right = "pty,raw,echo=0,link=" + b;
    // posix_spawnp takes non-const char pointers; left and right stay alive until the constructor
    // ends, so the pointers outlive the call.
    char* argv[] = {const_cast<char*>("socat"), const_cast<char*>(left.c_str()), const_cast<char*>(right.c_str()), nullptr};
    // posix_spawnp finds socat on PATH; on failure pid_ stays -1, so Started() is false and the
    // destructor does nothing.
    if (posix_spawnp(&pid_, "socat", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Socat() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the child. Because socat is declared after dir, it ends before the temporary folder
    // holding its links is removed.
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST_F(CComTest, TalksThroughASocatPair) {
  if (system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed";
  vztest::TempDir dir;
  const std::string portSide = dir.Path() + "/port";
  const std::string peerSide = dir.Path() + "/peer";
  Socat socat(portSide, peerSide);
  ASSERT_TRUE(socat.Started());
  // socat creates the links only after it has started, so this polls up to 500 times 10 ms (about
  // 5 s) for both of them; if they never appear, the open below fails.
  for (int i = 0; i < 500 && !(std::filesystem::exists(portSide) && std::filesystem::exists(peerSide)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  int peer = open(peerSide.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(peer, 0);
  // Raw mode on the peer end keeps its line discipline from echoing or translating what the port
  // sends.
  struct termios raw {};
  tcgetattr(peer, &raw);
  cfmakeraw(&raw);
  tcsetattr(peer, TCSANOW, &raw);

  ASSERT_EQ(OpenAndWait(portSide, 460800), 0);
  ASSERT_TRUE(com.Write("AT\r", 3));
  char received[3] = {};
  std::size_t got = 0;
  // The reads block, so the 500 bound counts only reads that return nothing or fail; the three
  // bytes may arrive in more than one piece.
  for (int i = 0; i < 500 && got < 3; ++i) {
    ssize_t n = read(peer, received + got, 3 - got);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(std::string(received, got), "AT\r");

  // 18 bytes: 14 for "+CGMR: VZ1.0\r\n" and 4 for "OK\r\n".
  ASSERT_EQ(write(peer, "+CGMR: VZ1.0\r\nOK\r\n", 18), 18);
  // Each CR LF comes back as the line that ends with it, followed by a separate "\n" line.
  EXPECT_EQ(ReadLinesUntil("OK\r\n"), (std::vector<std::string>{"+CGMR: VZ1.0\r\n", "\n", "OK\r\n"}));
  close(peer);
  EXPECT_TRUE(com.Close());
}

}  // namespace
