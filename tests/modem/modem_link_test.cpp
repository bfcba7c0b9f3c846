// The modem link against a pseudo-terminal: the .reg file lists it as a modem device, and the
// test reads on the master side what the link writes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "modem/flash_packets.h"
#include "modem/modem_link.h"
#include "platform/clock.h"
#include "platform/registry_provider.h"
#include "pty_pair.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class NoLog : public platform::LogSink {
 public:
  void Log(const std::string&, platform::COLORREF, int) override {}
};

class NoEvents : public modem::ModemLinkEvents {
 public:
  void SearchPosition(int) override {}
  void Progress(modem::ModemPhase, unsigned, unsigned) override {}
  void EnableStartOpen(bool) override {}
  void BootEraseChosen() override {}
  void FlashChangeBegins() override {}
};

class ModemLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetTimeScale(0.01);
    ASSERT_TRUE(pty_.Ok());
  }
  void TearDown() override { platform::Clock::SetTimeScale(1.0); }

  // A .reg file that lists `ports` under the modem class keys 0000, 0001, ... with `description`.
  std::shared_ptr<platform::RegistryProvider> Registry(const std::vector<std::string>& ports,
                                                       const std::string& description) {
    const std::string path = dir_.Path() + "/modems.reg";
    std::ofstream reg(path);
    reg << "Windows Registry Editor Version 5.00\n\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
      reg << "[" << modem::kModemClassKey << (i < 10 ? "0" : "") << i << "]\n"
          << "\"DriverDesc\"=\"" << description << "\"\n"
          << "\"AttachedTo\"=\"" << ports[i] << "\"\n\n";
    }
    return std::make_shared<platform::RegFileProvider>(path);
  }

  vztest::TempDir dir_;
  vztest::PtyPair pty_;
  NoLog log_;
  NoEvents events_;
};

Bytes Append(Bytes bytes, const modem::CommandPacket& packet) {
  bytes.insert(bytes.end(), packet.begin(), packet.end());
  return bytes;
}

TEST_F(ModemLinkTest, ProgramsAnImageAsItsHeadAndBlocksOfAtMost2048Bytes) {
  // Counted without the probe, then reopened through the remembered path.
  modem::ModemLink link(Registry({pty_.SlavePath()}, "QOVA_NETWORK USB Modem"), log_);
  ASSERT_TRUE(link.CountModems(events_));
  EXPECT_EQ(link.ModemCount(), 1);
  link.ReuseRememberedPort(true);

  Bytes image(4097);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const modem::FlashResult result = link.ProgramImage(image, events_);
  ASSERT_TRUE(result.ok) << result.why;

  Bytes expected(image.begin(), image.begin() + 64);
  expected = Append(expected, modem::WriteHeader(2048, 0x00800000));
  expected.insert(expected.end(), image.begin(), image.begin() + 2048);
  expected = Append(expected, modem::WriteHeader(2048, 0x00800800));
  expected.insert(expected.end(), image.begin() + 2048, image.begin() + 4096);
  expected = Append(expected, modem::WriteHeader(1, 0x00801000));
  expected.push_back(image[4096]);
  // The opening search probed the port first: its AT commands come before the image.
  Bytes received = pty_.ReadSome(64 * 1024, 500);
  const std::string text(received.begin(), received.end());
  const std::size_t head = text.find(std::string(image.begin(), image.begin() + 64));
  ASSERT_NE(head, std::string::npos);
  EXPECT_EQ(Bytes(received.begin() + static_cast<std::ptrdiff_t>(head), received.end()), expected);
}

TEST_F(ModemLinkTest, SearchesCountAnsweringPortsAndRefuseWhenNoneOrSeveral) {
  // Nobody answers the probe on the master side: a name that needs the probe is not counted.
  modem::ModemLink probed(Registry({pty_.SlavePath()}, "Velmora VZ USB Modem"), log_);
  EXPECT_FALSE(probed.CountModems(events_));
  EXPECT_EQ(probed.ModemCount(), 0);
  EXPECT_EQ(probed.SearchText(), res::TextId::NoHandset);

  // Two that only need to open.
  vztest::PtyPair second;
  modem::ModemLink two(Registry({pty_.SlavePath(), second.SlavePath()}, "Velmora RK-4410 USB Modem #2"), log_);
  EXPECT_FALSE(two.CountModems(events_));
  EXPECT_EQ(two.ModemCount(), 2);
  EXPECT_EQ(two.SearchText(), res::TextId::SeveralHandsets);

  // A description of only the first ten characters of a known name matches none.
  modem::ModemLink partial(Registry({pty_.SlavePath()}, "Velmora VZ"), log_);
  EXPECT_FALSE(partial.CountModems(events_));
  EXPECT_EQ(partial.ModemCount(), 0);
}

TEST_F(ModemLinkTest, WritesToAPortThatIsGoneFailTheStep) {
  modem::ModemLink link(Registry({pty_.SlavePath()}, "QOVA_NETWORK USB Modem"), log_);
  ASSERT_TRUE(link.CountModems(events_));
  link.ReuseRememberedPort(true);
  pty_.CloseMaster();  // the handset has gone: the remembered port no longer opens
  const modem::FlashResult result = link.ProgramImage(Bytes(4096, 0x5A), events_);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.text, res::TextId::ModemOpenFailed);
}

TEST_F(ModemLinkTest, StopEndsAPauseAtOnce) {
  modem::ModemLink link(Registry({}, ""), log_);
  platform::Clock::SetTimeScale(1.0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    link.Stop();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Pause(60000));
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_FALSE(link.WriteModem("AT\r"));
}

}  // namespace
