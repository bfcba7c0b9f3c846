// The serial device on the Win32 comm API against a COM port that Wine maps to a
// pseudo-terminal. The test script (scripts/test_windows_serial.sh) holds the other side: it
// echoes what it receives, answers "SPEED?\n" with the line speed the pseudo-terminal was
// given, and hangs up on "HANGUP\n". The port is named by VZ_TEST_COM_PORT.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/serial_device.h"

namespace {

using platform::SerialDevice;
using platform::SerialEvent;
using platform::WakePipe;

std::string PortPath() {
  const char* name = std::getenv("VZ_TEST_COM_PORT");
  return platform::SerialDevicePath(name != nullptr ? name : "COM7");
}

bool Send(SerialDevice& device, const std::string& text) {
  WakePipe never;
  never.Create();
  std::size_t written = 0;
  return device.WriteAll(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), never, written, 2000).Ok() &&
         written == text.size();
}

// What arrives within ten seconds, up to `count` bytes, waiting through the device's own waits.
// (The peer is a script behind Wine; on a busy machine its echo can take seconds.)
std::string Receive(SerialDevice& device, std::size_t count) {
  WakePipe wake;
  wake.Create();
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    const SerialEvent event = device.WaitEvent(wake, 200);
    if (event.kind == SerialEvent::kGone || event.kind == SerialEvent::kFailed) break;
    std::uint8_t buffer[256];
    std::size_t n = 0;
    if (!device.Read(buffer, sizeof buffer, n).Ok()) break;
    got.append(reinterpret_cast<const char*>(buffer), n);
  }
  return got;
}

TEST(SerialDeviceOnWine, AMissingPortIsNotFound) {
  SerialDevice device;
  EXPECT_EQ(device.Open(platform::SerialDevicePath("COM98")).code, platform::syserr::kFileNotFound);
  EXPECT_FALSE(device.IsOpen());
}

// One session with the peer, in the order a port lives: open, settings, data both ways, the
// waits, and the peer hanging up.
TEST(SerialDeviceOnWine, ALifeAgainstThePeer) {
  SerialDevice device;
  // Opened without sharing; that a second opener is refused is the serial driver's part,
  // which Wine's pseudo-terminal ports do not play.
  ASSERT_TRUE(device.Open(PortPath()).Ok()) << PortPath();

  ASSERT_TRUE(device.Configure({460800, 8, "NONE", 1, platform::FlowControl::RtsCts}).Ok());
  ASSERT_TRUE(Send(device, "SPEED?\n"));
  EXPECT_EQ(Receive(device, 7), "460800\n");
  ASSERT_TRUE(device.SetSpeed(115200).Ok());
  ASSERT_TRUE(Send(device, "SPEED?\n"));
  EXPECT_EQ(Receive(device, 7), "115200\n");

  std::string block(3000, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + 1);
  // Less than the pseudo-terminal holds: the echo comes back while nothing reads it yet.
  ASSERT_TRUE(Send(device, block));
  EXPECT_EQ(Receive(device, block.size()), block);

  WakePipe wake;
  ASSERT_TRUE(wake.Create().Ok());
  EXPECT_EQ(device.WaitEvent(wake, 100).kind, SerialEvent::kTimeout);
  wake.Signal();
  EXPECT_EQ(device.WaitEvent(wake, -1).kind, SerialEvent::kWoken);
  std::size_t written = 0;
  const platform::SerialStatus aborted =
      device.WriteAll(reinterpret_cast<const std::uint8_t*>("x"), 1, wake, written, 1000);
  EXPECT_EQ(aborted.code, platform::syserr::kOperationAborted);
  wake.Clear();
  // A pseudo-terminal has no modem lines.
  EXPECT_EQ(device.DsrOn(), std::nullopt);

  ASSERT_TRUE(Send(device, "HANGUP\n"));
  SerialEvent event;
  for (int i = 0; i < 20 && event.kind != SerialEvent::kGone; ++i) event = device.WaitEvent(wake, 200);
  EXPECT_EQ(event.kind, SerialEvent::kGone);
  EXPECT_EQ(event.status.code, platform::syserr::kAccessDenied);
  std::size_t queued = 0;
  EXPECT_FALSE(device.QueuedBytes(queued).Ok());
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Open(PortPath()).code, platform::syserr::kFileNotFound) << "the pseudo-terminal is gone";
}

}  // namespace
