// Bytes through the port: writes in the background, aborted writes, received lines, floods.
#include <algorithm>
#include <random>
#include <thread>

#include "ccom_fixture.h"
#include "platform/clock.h"
#include "pty_pair.h"

namespace {

using vztest::CComTest;

class CComOnPty : public CComTest {
 protected:
  void SetUp() override {
    CComTest::SetUp();
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(OpenAndWait(pty.SlavePath()), 0);
  }
  vztest::PtyPair pty;
};

TEST_F(CComOnPty, WriteOf128KiBArrivesWhole) {
  std::vector<std::uint8_t> data(128 * 1024);
  std::mt19937 random(3);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
  ASSERT_TRUE(com.Write(data.data(), data.size()));
  std::fill(data.begin(), data.begin() + 16, 0);  // the port sends its own copy
  std::vector<std::uint8_t> received = pty.ReadSome(data.size(), 5000);
  std::fill(received.begin(), received.begin() + std::min<std::size_t>(16, received.size()), 0);
  EXPECT_EQ(received, data);
  EXPECT_TRUE(com.WaitForWrite());
}

TEST_F(CComOnPty, AbortWriteEndsAWriteThePeerDoesNotRead) {
  std::vector<std::uint8_t> data(1024 * 1024, 'x');
  ASSERT_TRUE(com.Write(data.data(), data.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  com.AbortWrite();
  EXPECT_FALSE(com.WaitForWrite()) << "an aborted write did not succeed";
  ASSERT_TRUE(com.Write("AT\r", 3)) << "the next write goes again";
}

TEST_F(CComOnPty, WritesInARowAllArriveInOrder) {
  // The AT dialogue may write twice without a reply between (a repeated question followed
  // at once by the next command).
  ASSERT_TRUE(com.Write("AT+SYSVer\r", 10));
  ASSERT_TRUE(com.Write("AT+MMI=\"USB_DOWNLOAD\"\r", 22));
  const std::vector<std::uint8_t> received = pty.ReadSome(32, 5000);
  EXPECT_EQ(std::string(received.begin(), received.end()), "AT+SYSVer\rAT+MMI=\"USB_DOWNLOAD\"\r");
}

// A write the peer never takes (a line held by flow control) holds neither the next write
// nor a wait for it; the wait says it did not go out.
TEST_F(CComOnPty, AWriteThePeerNeverTakesIsEndedByTheNextOrByTheWait) {
  platform::Clock::SetTimeScale(0.05);  // the bound: 100 ms
  std::vector<std::uint8_t> data(1024 * 1024, 'x');
  ASSERT_TRUE(com.Write(data.data(), data.size()));
  EXPECT_TRUE(com.Write(data.data(), data.size()));
  EXPECT_FALSE(com.WaitForWrite());  // a hang here is caught by the test's time limit
  platform::Clock::SetTimeScale(1.0);
}

// Write, wait for the write, close (as the NV rebuild leaves the handset): what was written
// reaches the peer even though the peer had not read anything before the close. 8000 bytes are
// more than a pty keeps for a master that does not read; the rest wait in its buffer.
// Closing under a write the peer never takes does not wait for it.
TEST_F(CComOnPty, CloseLetsWrittenBytesGoAndDoesNotWaitForAPeerThatNeverReads) {
  std::string sent = "AT+MMI=\"NVM_BUILD\"\r";
  while (sent.size() < 8000) sent += static_cast<char>('a' + sent.size() % 26);
  ASSERT_TRUE(com.Write(sent.data(), sent.size()));
  ASSERT_TRUE(com.WaitForWrite());
  EXPECT_TRUE(com.Close());
  const std::vector<std::uint8_t> received = pty.ReadSome(sent.size(), 2000);
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_TRUE(std::equal(received.begin(), received.end(), sent.begin()));

  ASSERT_EQ(OpenAndWait(pty.SlavePath()), 0);
  std::vector<std::uint8_t> data(1024 * 1024, 'x');
  ASSERT_TRUE(com.Write(data.data(), data.size()));
  EXPECT_TRUE(com.Close());  // a hang here is caught by the test's time limit
  EXPECT_FALSE(com.IsOpen());
}

TEST_F(CComOnPty, ReceivedBytesBecomeLinesAndAreAnnounced) {
  ASSERT_TRUE(pty.WriteText("AB\r\nC\n"));
  std::intptr_t value;
  ASSERT_TRUE(recorder.WaitForNotice(msg::WM_PORT_RX_DATA, value));
  EXPECT_EQ(ReadLinesUntil("C\n"), (std::vector<std::string>{"AB\r\n", "\n", "C\n"}));
  std::vector<std::uint8_t> dest(CCom::kExtractBufferSize);
  EXPECT_EQ(com.ReadLine(dest.data()), 0);
}

// A megabyte of noise while the worker keeps taking lines: nothing breaks, no line is longer
// than the ring allows, and the port reads clean lines again afterwards. (A burst larger than
// the ring may take the line after it down with it, so the peer repeats it, as the AT
// dialogue repeats its commands.)
TEST_F(CComOnPty, FloodOfNoiseIsSurvived) {
  for (const bool withLineEnds : {false, true}) {
    SCOPED_TRACE(withLineEnds ? "random bytes" : "letters only");
    std::vector<std::uint8_t> noise(1'000'000);
    std::mt19937 random(11);
    for (auto& byte : noise) byte = withLineEnds ? static_cast<std::uint8_t>(random()) : 'A' + random() % 26;
    std::thread peer([&] { pty.WriteAll(noise.data(), noise.size()); });
    std::vector<std::string> lines = ReadLinesUntil("never", std::chrono::milliseconds(300));
    peer.join();
    for (int attempt = 0; attempt < 50 && (lines.empty() || lines.back() != "OK\r\n"); ++attempt) {
      ASSERT_TRUE(pty.WriteText("\r\nOK\r\n"));
      for (std::string& line : ReadLinesUntil("OK\r\n", std::chrono::milliseconds(200))) lines.push_back(std::move(line));
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "OK\r\n");
    for (const std::string& line : lines) ASSERT_LT(line.size(), static_cast<std::size_t>(devlink::ReceiveRing::kOverflowLimit + 2));
  }
}

}  // namespace
