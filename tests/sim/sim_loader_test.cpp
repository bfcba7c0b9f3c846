// The download loader: a whole transfer, its checks of bad frames, every frame fault, the
// cable pulled, the NV rebuild after the reboot, and the line-rate emulation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "firmware_file.h"
#include "sim_peer.h"

namespace simtest {
namespace {

// Returns the seg-th 65536-byte slice, with the last one shorter. For the 70536-byte test image,
// segment 1 is bytes 65536 to 70535, which is 5000 bytes. seg must name a segment that exists.
Bytes segment(const Bytes& image, uint16_t seg) {
  size_t from = size_t(seg) * 65536;
  return Bytes(image.begin() + from, image.begin() + std::min(image.size(), from + 65536));
}

// The dialogue up to "+START", then the setup exchange.
struct Transfer {
  explicit Transfer(std::vector<std::string> options, const Bytes& image, unsigned char mode = 0)
      : sim(std::move(options)), peer(sim.link(), 115200) {
    EXPECT_EQ(peer.command("AT+MMI=\"USB_DOWNLOAD\""), "OK\r\n");
    peer.set_speed(460800);
    EXPECT_EQ(peer.command("AT+UPAPP"), "+UPAPP\r\n");
    EXPECT_EQ(peer.command("AT+UPGRADE"), "+START\r\n");
    peer.send(frame('S', 0, setup_body(mode, image.size()), 17));
    setup = parse_reply(peer.read_frame());
  }
  // This sends raw bytes and waits up to 2000 ms for one frame; when noise is given, it receives
  // the bytes that came before the frame.
  Reply request(const Bytes& bytes, Bytes* noise = nullptr) {
    peer.send(bytes);
    return parse_reply(peer.read_frame(2000, noise));
  }
  SimProcess sim;
  Peer peer;
  Reply setup;
};

TEST(SimLoader, TakesAWholeImageAndReportsIt) {
  const Bytes image = make_image();
  Transfer t({}, image);
  ASSERT_EQ(t.setup.cmd, 's');
  EXPECT_EQ(t.setup.code, 0xC0);
  EXPECT_TRUE(t.setup.header_crc_ok);
  // The 111-byte body holds the mode at 0, the BSP text from 1, the packed time at 65 to 69, the
  // letters at 70, and at 107 a CRC over bytes 0 to 106.
  ASSERT_EQ(t.setup.body.size(), 111u);
  const Bytes& body = t.setup.body;
  EXPECT_EQ(body[0], 0);  // the mode echoed
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[1])), "S9AA0000000 V1.2.3");
  // 2016-03-21 14:05:09 packed: year | month<<14 | day<<18 | hour<<23 | minute<<28 | second<<34
  const uint64_t packed = 2016 | (3ull << 14) | (21ull << 18) | (14ull << 23) | (5ull << 28) | (9ull << 34);
  // The packed value is stored little-endian: byte 65 holds the lowest eight bits.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(body[65 + i], static_cast<unsigned char>(packed >> (8 * i)));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[70]), 3), "QVT");
  EXPECT_EQ(le32(&body[107]), crc(body.data(), 107));

  // Out of order: segments are placed by number.
  for (uint16_t seg : {1, 0}) {
    Reply w = t.request(write_request(image, seg));
    EXPECT_EQ(w.cmd, 'w');
    EXPECT_EQ(w.code, 0xC0);
    EXPECT_EQ(w.seg, seg);
  }
  Reply f = t.request(frame('F', 0, finish_body("VZ_SOC_TYPE_VEL_", "QVT_VZM_V1.0.0"), 50));
  EXPECT_EQ(f.cmd, 'f');
  EXPECT_EQ(f.code, 0xC0);
  t.peer.close_port();
  EXPECT_EQ(t.sim.wait_exit(5000), 0);  // the scenario ended with the product's close

  const std::string report = t.sim.report();
  EXPECT_NE(report.find("\"outcome\": \"completed\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"mode\": 0"), std::string::npos);
  // 70536 is one full segment of 65536 plus 5000 bytes, hence two segments.
  EXPECT_NE(report.find("\"image_size\": 70536"), std::string::npos);
  EXPECT_NE(report.find("\"total_segments\": 2"), std::string::npos);
  EXPECT_NE(report.find("\"sha256\": \"" + test::Sha256Hex(image.data(), image.size()) + "\""), std::string::npos);
  EXPECT_NE(report.find("\"text\": \"VZ_SOC_TYPE_VEL_\",\n      \"date\": \"2016-03-21 14:05:09\""), std::string::npos);
  EXPECT_NE(report.find("\"nv_rebuild_needed\": false"), std::string::npos);
}

TEST(SimLoader, AnswersBadFramesWithTheirErrorCodes) {
  const Bytes image = make_image();
  Transfer t({}, image);
  Bytes bad_crc = write_request(image, 0);
  // This bit lies in the frame header, so the header check fails and the reply carries 0xC2.
  bad_crc[15] ^= 1;
  Bytes bad_etx = write_request(image, 0);
  bad_etx.back() = 0x00;
  // A request carrying a code byte of 0xC0 is refused with 0xC6.
  Bytes bad_code = frame('W', 0, compressed(segment(image, 0)), 65536, 0xC0);
  Bytes not_zlib = frame('W', 0, Bytes(100, 0x55), 65536);
  // Segment 1 is the last one, and for this image its raw length is 5000, so announcing 100 draws
  // 0xC8.
  Bytes short_raw = frame('W', 1, compressed(Bytes(100, 1)), 100);
  Bytes bad_finish = frame('F', 0, finish_body("A", "B"), 50);
  // This flips one bit inside the finish body so that only its body CRC fails.
  bad_finish[19 + 46] ^= 1;
  struct Case {
    const char* what;
    Bytes request;
    unsigned char reply, code;
  } cases[] = {
      {"header CRC", bad_crc, 'w', 0xC2},
      {"ETX", bad_etx, 'w', 0xC5},
      {"command/code", bad_code, 'w', 0xC6},
      {"unknown letter", frame('X', 0, {}, 0), 'w', 0xC7},  // answered as the last request
      {"not a zlib stream", not_zlib, 'w', 0xC3},
      {"raw length of the last segment", short_raw, 'w', 0xC8},
      {"finish body CRC", bad_finish, 'f', 0xC2},
      {"finish before every segment", frame('F', 0, finish_body("A", "B"), 50), 'f', 0xCD},
  };
  // All cases share one Transfer, so each refused frame must leave the loader ready for the next;
  // the final good write checks that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Noise in front of a frame is skipped.
    const std::string noise = "noise";
    Bytes request(noise.size() + c.request.size());
    std::copy(noise.begin(), noise.end(), request.begin());
    std::copy(c.request.begin(), c.request.end(), request.begin() + noise.size());
    Reply r = t.request(request);
    EXPECT_EQ(r.cmd, c.reply);
    EXPECT_EQ(r.code, c.code);
  }
  // The loader is still in step after all of them.
  EXPECT_EQ(t.request(write_request(image, 0)).code, 0xC0);
}

TEST(SimLoader, PlaysEachFrameFaultOnce) {
  const Bytes image = make_image();
  struct Case {
    std::vector<std::string> options;
    unsigned char cmd, code;
    uint16_t seg;
    bool received, header_crc_ok;
    size_t noise;
  } cases[] = {
      {{"--drop-reply", "1"}, 0, 0, 0, false, false, 0},
      {{"--corrupt-reply", "1"}, 'w', 0xC0, 1, true, false, 0},
      {{"--split-reply", "1"}, 'w', 0xC0, 1, true, true, 0},
      {{"--seg-error", "1:0"}, 'w', 0xCB, 0, true, true, 0},
      {{"--resend-request", "1"}, 'D', 0xB0, 1, true, true, 0},
      {{"--stray-bytes", "7"}, 'w', 0xC0, 1, true, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    Transfer t(c.options, image);
    ASSERT_EQ(t.request(write_request(image, 0)).code, 0xC0);
    t.peer.send(write_request(image, 1));
    Bytes noise;
    // A dropped reply is awaited only 300 ms and a delivered one 2000 ms, so the drop case costs
    // little time.
    Bytes reply = t.peer.read_frame(c.received ? 2000 : 300, &noise);
    // Only --drop-reply yields no frame. The corrupt reply fails its header CRC, the resend case
    // answers 'D' with 0xB0, and the stray case puts 7 bytes of noise before the frame.
    ASSERT_EQ(!reply.empty(), c.received);
    if (c.received) {
      Reply r = parse_reply(reply);
      EXPECT_EQ(r.cmd, c.cmd);
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(r.seg, c.seg);
      EXPECT_EQ(r.header_crc_ok, c.header_crc_ok);
      EXPECT_EQ(noise.size(), c.noise);
    }
    // The same request again is answered normally and counted as a retransmission.
    Reply again = t.request(write_request(image, 1));
    EXPECT_EQ(again.cmd, 'w');
    EXPECT_EQ(again.code, 0xC0);
    t.sim.stop();
    // Each fault leads to exactly one repeated request in the report.
    EXPECT_NE(t.sim.report().find("\"retransmission\": 1"), std::string::npos);
  }
}

TEST(SimLoader, AnswersTheSetupWithTheOtherModeOnce) {
  const Bytes image = make_image();
  // The setup asks for mode 1; --wrong-mode echoes 0 once, and the repeated setup is echoed as 1.
  Transfer t({"--wrong-mode"}, image, 1);
  EXPECT_EQ(t.setup.code, 0xC0);
  EXPECT_EQ(t.setup.body.at(0), 0);
  EXPECT_EQ(t.request(frame('S', 0, setup_body(1, image.size()), 17)).body.at(0), 1);
}

TEST(SimLoader, CablePulledAfterASegmentRemovesTheLinkForGood) {
  const Bytes image = make_image();
  // With "0", the pull follows segment 0: its write is still acknowledged, then the line hangs up
  // and the link is removed.
  Transfer t({"--pull-cable", "0"}, image);
  EXPECT_EQ(t.request(write_request(image, 0)).code, 0xC0);
  EXPECT_TRUE(t.peer.hung_up_within(2000));
  EXPECT_EQ(t.sim.wait_exit(5000), 0);
  EXPECT_TRUE(t.sim.link_target().empty());
  EXPECT_NE(t.sim.report().find("\"outcome\": \"cable_pulled\""), std::string::npos);
}

TEST(SimLoader, RebootsForTheNvRebuildWhenTheImagesNvDiffers) {
  // The image's NV "1.10" differs from the handset's default "1.00", which makes the finish lead
  // to a reboot.
  const Bytes image = make_image("1.10");
  Transfer t({"--time-scale", "0.05"}, image);
  for (uint16_t seg : {0, 1}) ASSERT_EQ(t.request(write_request(image, seg)).code, 0xC0);
  ASSERT_EQ(t.request(frame('F', 0, finish_body("A", "B"), 50)).code, 0xC0);
  t.peer.close_port();  // the product disconnects and waits for the reboot
  ASSERT_TRUE(t.sim.wait_for_relink(5000));

  // After the reboot the handset is back in normal mode at 115200, and this test expects NVM_BUILD
  // before the close ends the scenario.
  Peer rebooted(t.sim.link(), 115200);
  ASSERT_TRUE(rebooted.ok());
  EXPECT_EQ(rebooted.command("AT+UPMODE=507;+CEXT=1"), "OK\r\n");
  EXPECT_EQ(rebooted.command("AT+MMI=\"NVM_BUILD\""), "OK\r\n");
  rebooted.close_port();
  EXPECT_EQ(t.sim.wait_exit(5000), 0);
  const std::string report = t.sim.report();
  EXPECT_NE(report.find("\"outcome\": \"completed_nv_rebuild\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"reboots\": 1"), std::string::npos);
  EXPECT_NE(report.find("\"nv\": \"1.10\""), std::string::npos);
  EXPECT_NE(report.find("\"nvm_build\": true"), std::string::npos);
}

TEST(SimLoader, LineRateHoldsRepliesToTheBaudRateInConverterPackets) {
  const Bytes image = make_image();
  SimProcess sim({"--line-rate", "9600"});
  Peer peer(sim.link(), 115200);
  ASSERT_EQ(peer.command("AT+MMI=\"USB_DOWNLOAD\""), "OK\r\n");
  peer.set_speed(460800);
  ASSERT_EQ(peer.command("AT+UPAPP"), "+UPAPP\r\n");
  ASSERT_EQ(peer.command("AT+UPGRADE"), "+START\r\n");
  peer.send(frame('S', 0, setup_body(0, image.size()), 17));
  // The 131-byte reply needs 131 * 10 / 9600 s on the line; it cannot come sooner.
  const auto start = std::chrono::steady_clock::now();
  Bytes reply = peer.read_frame(3000);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The reply is the 111-byte setup body plus 20 bytes of frame around it.
  EXPECT_EQ(reply.size(), 131u);
  // 131 × 10 / 9600 s is about 136 ms; the bound of 120 ms sits below it.
  EXPECT_GE(elapsed, std::chrono::milliseconds(120));
}

}  // namespace
}  // namespace simtest
