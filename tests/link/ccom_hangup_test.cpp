// The peer goes away under an open port (a cable pulled, a handset that resets), and the
// handset comes back under the same name.
#include <chrono>

#include "ccom_fixture.h"
#include "platform/serial_device.h"
#include "pty_pair.h"

namespace {

using vztest::CComTest;

// The device is reached through a symlink, so the same name can point to a new pseudo-terminal
// after the first one is gone.
TEST_F(CComTest, PeerGoneThenBackUnderTheSameName) {
  vztest::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string published = dir.Path() + "/handset";
  auto pty = std::make_unique<vztest::PtyPair>();
  ASSERT_TRUE(pty->Ok());
  ASSERT_TRUE(vztest::PublishSymlink(pty->SlavePath(), published));
  ASSERT_EQ(OpenAndWait(published), 0);

  pty->CloseMaster();
  // DSR off once, then access denied on every failed wait.
  ASSERT_TRUE(recorder.WaitUntil([](const vztest::PortRecorder& r) { return r.CountOf(msg::WM_PORT_COMM_ERROR) >= 3; }));
  // The notices are kept in order, so counting DSR changes while walking them shows that the DSR
  // change came before every comm error.
  std::vector<vztest::PortNotice> notices = recorder.NoticesCopy();
  std::size_t dsrChanges = 0;
  for (const auto& notice : notices) {
    if (notice.code == msg::WM_PORT_DSR_CHANGE) {
      ++dsrChanges;
      EXPECT_EQ(notice.value, 0);
    }
    if (notice.code == msg::WM_PORT_COMM_ERROR) {
      EXPECT_EQ(dsrChanges, 1u) << "DSR off comes first";
      EXPECT_EQ(notice.value, platform::syserr::kAccessDenied);
    }
  }
  EXPECT_EQ(dsrChanges, 1u);

  // Close must return within the fixture's scaled two seconds plus one second of slack, even with
  // the peer gone.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(com.Close());
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            platform::Clock::Scaled(std::chrono::milliseconds(2000)) + std::chrono::seconds(1));
  EXPECT_FALSE(com.IsOpen());

  auto next = std::make_unique<vztest::PtyPair>();
  ASSERT_TRUE(next->Ok());
  // The symlink is switched to the new pair before the old pair is destroyed.
  ASSERT_TRUE(vztest::PublishSymlink(next->SlavePath(), published));
  pty.reset();
  ASSERT_EQ(OpenAndWait(published), 0);
  ASSERT_TRUE(next->WriteText("OK\r\n"));
  // Reading and writing both succeed on the reopened port, so no state from the lost peer is left
  // behind.
  EXPECT_EQ(ReadLinesUntil("OK\r\n").back(), "OK\r\n");
  ASSERT_TRUE(com.Write("AT\r", 3));
  EXPECT_EQ(next->ReadSome(3, 5000), (std::vector<std::uint8_t>{'A', 'T', '\r'}));
}

// After StopEvents the only notice expected is the cable warning, which was armed before the peer
// closed.
TEST_F(CComTest, StoppedEventsDeliverNothingMore) {
  vztest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  ASSERT_EQ(OpenAndWait(pty.SlavePath()), 0);
  com.StopEvents();
  com.ShowCableLostWarning();
  const std::size_t before = recorder.NoticesCopy().size();
  pty.CloseMaster();
  ASSERT_TRUE(recorder.WaitUntil([](const vztest::PortRecorder& r) { return r.CableWarnings() == 1; }));
  std::this_thread::sleep_for(platform::Clock::Scaled(std::chrono::milliseconds(500)));
  // Half a scaled second is waited, and within it no notice may be added to the count taken before
  // the peer closed.
  EXPECT_EQ(recorder.NoticesCopy().size(), before);
  EXPECT_TRUE(com.IsOpen()) << "the device stays open until Close";
  EXPECT_TRUE(com.Close());
}

}  // namespace
