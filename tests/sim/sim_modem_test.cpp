// The modem-mode handset (--modem): its .reg key, its AT answers in MMI mode and in the
// flash loader, the restarts between them, the loader's packets and the image it assembles,
// the cable pulled, silence, and its usage errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "firmware_file.h"
#include "sim_handset.h"
#include "sim_peer.h"

namespace simtest {
namespace {

using nlohmann::json;

const std::string kModemKey =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\00";

// Sends `line` (with its own line end) and reads the answer up to its last line: one that
// ends in OK, ERROR or EK. What came by then when none does.
std::string ask(Peer& peer, const std::string& line, int timeout_ms = 2000) {
  peer.send(line);
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto ends_with = [&](const char* end) {
    const size_t n = std::strlen(end);
    return out.size() >= n && out.compare(out.size() - n, n, end) == 0;
  };
  while (!ends_with("\r\nOK\r\n") && !ends_with("\r\nERROR\r\n") && !ends_with("\r\nEK\r\n")) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    Bytes b = peer.read_bytes(1, static_cast<int>(left.count()));
    if (b.empty()) break;
    out.push_back(static_cast<char>(b[0]));
  }
  return out;
}

Bytes packet(unsigned char command, uint16_t argument, uint32_t address) {
  Bytes p = {'d', 'e', 'f', 'g', 'h', 'i', 'p', 'q', 0x00, command,
             static_cast<unsigned char>(argument), static_cast<unsigned char>(argument >> 8)};
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<unsigned char>(address >> (8 * i)));
  return p;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

json report_of(const SimProcess& sim) { return json::parse(sim.report()); }

std::vector<std::string> commands_of(const json& report) {
  std::vector<std::string> commands;
  for (const json& at : report["at_commands"]) commands.push_back(at["command"]);
  return commands;
}

// A modem handset at a twentieth of the real timing (restart 100 ms, end 250 ms after the close).
std::vector<std::string> modem(std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--modem", "--time-scale", "0.05"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Waits for the restart: the line hangs up, the link goes and comes back.
std::unique_ptr<Peer> after_restart(const SimProcess& sim, Peer& peer) {
  EXPECT_TRUE(peer.hung_up_within(2000));
  EXPECT_TRUE(sim.wait_for_relink(5000));
  peer.close_port();
  return std::make_unique<Peer>(sim.link(), 115200);
}

TEST(SimModem, ListedAsAModemUnderTheFirstFreeKeyBesideOtherHandsets) {
  char pattern[] = "/tmp/vzsim-modem-reg-XXXXXX";
  const std::string shared = mkdtemp(pattern);
  const std::string reg = shared + "/dev.reg";
  const auto in_dir = [&](const char* name) {
    std::filesystem::create_directory(shared + "/" + name);
    return shared + "/" + name;
  };
  auto first = std::make_unique<SimProcess>(modem({"--registry-out", reg}), in_dir("a"));
  std::string file = read_text_file(reg);
  EXPECT_EQ(file.find("FTSER2K"), std::string::npos) << "a modem is no FTDI port";
  EXPECT_EQ(file.find("SERIALCOMM"), std::string::npos);

  auto ftdi = std::make_unique<SimProcess>(std::vector<std::string>{"--registry-out", reg, "--registry-append"},
                                           in_dir("b"));
  auto second = std::make_unique<SimProcess>(
      modem({"--registry-out", reg, "--registry-append", "--modem-desc", "Qova RK_4410 USB Modem"}), in_dir("c"));
  file = read_text_file(reg);
  EXPECT_NE(file.find("[" + kModemKey + "00]\n\"DriverDesc\"=\"Velmora VZ USB Modem\"\n\"AttachedTo\"=\"" +
                      first->link() + "\"\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("[" + kModemKey + "01]\n\"DriverDesc\"=\"Qova RK_4410 USB Modem\"\n\"AttachedTo\"=\"" +
                      second->link() + "\"\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("\"PortName\"=\"" + ftdi->link() + "\""), std::string::npos);

  // The freed key is the next one given.
  EXPECT_EQ(first->stop(), 0);
  file = read_text_file(reg);
  EXPECT_EQ(file.find(kModemKey + "00]"), std::string::npos);
  auto third = std::make_unique<SimProcess>(modem({"--registry-out", reg, "--registry-append"}), in_dir("d"));
  EXPECT_NE(read_text_file(reg).find("[" + kModemKey + "00]\n\"DriverDesc\"=\"Velmora VZ USB Modem\"\n\"AttachedTo\"=\"" +
                                     third->link() + "\"\n"),
            std::string::npos);

  // The last FTDI handset takes its driver's keys along; the modems keep the file.
  EXPECT_EQ(ftdi->stop(), 0);
  file = read_text_file(reg);
  EXPECT_EQ(file.find("FTSER2K"), std::string::npos) << file;
  EXPECT_EQ(file.find("SERIALCOMM"), std::string::npos) << file;
  EXPECT_NE(file.find(kModemKey + "01]"), std::string::npos);

  EXPECT_EQ(second->stop(), 0);
  EXPECT_EQ(third->stop(), 0);
  EXPECT_NE(access(reg.c_str(), F_OK), 0);
  std::filesystem::remove_all(shared);
}

TEST(SimModem, AnswersTheMmiCommandsAtAnySpeedAndLineEnd) {
  SimProcess sim(modem({"--modem-version", "VZ_2.03_SATAT", "--modem-field2", "MMI_0000042", "--modem-field3",
                        "20170105", "--modem-boot", "DW_VER2.01", "--modem-nv", "NV_02.0003"}));
  Peer peer(sim.link(), 115200);
  ASSERT_TRUE(peer.ok());
  struct Case {
    const char* line;
    const char* answer;
  } cases[] = {
      {"AT+CEXT=1\n", "\r\nOK\r\n"},  // the product's LF-only line
      {"AT+GGMM\r", "\r\n+GGMM: VZ-MINI\r\n\r\nOK\r\n"},
      {"\r\n\rAT+MMI=\"AT\"\r", "\r\nEK\r\n"},  // empty lines are no commands
      {"AT+MMI=\"NV_VER_CHECK\"\r\n", "\r\nNV_02.0003\r\nOK\r\n"},
      {"at+ggmm\r", "\r\n+GGMM: VZ-MINI\r\n\r\nOK\r\n"},
      {"AT+MMI=\"USB_DIR_ERASE\"\r", "\r\nERROR\r\n"},  // a loader command
      {"AT+SYSReset\r\n", "\r\nERROR\r\n"},
      {"AT+UPMODE=507;+CEXT=1\r", "\r\nERROR\r\n"},  // the other handset's
      {"noise\r", "\r\nERROR\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(peer, c.line), c.answer) << c.line;

  // The version answer at the offsets the product reads, whatever the line speed.
  peer.set_speed(9600);
  const std::string sysver = ask(peer, "AT+SYSVer\r");
  ASSERT_EQ(sysver.size(), 61u) << sysver;
  EXPECT_EQ(sysver.substr(0, 2), "\r\n");
  EXPECT_EQ(sysver.substr(2, 13), "VZ_2.03_SATAT");
  EXPECT_EQ(sysver.substr(15, 1), " ");
  EXPECT_EQ(sysver.substr(16, 11), "MMI_0000042");
  EXPECT_EQ(sysver.substr(27, 1), " ");
  EXPECT_EQ(sysver.substr(28, 8), "20170105");
  EXPECT_EQ(sysver.substr(36, 9), std::string(9, ' '));
  EXPECT_EQ(sysver.substr(45, 10), "DW_VER2.01");
  EXPECT_EQ(sysver.substr(55), "\r\nOK\r\n");

  // A command in pieces.
  peer.send("AT+GG");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ask(peer, "MM\r"), "\r\n+GGMM: VZ-MINI\r\n\r\nOK\r\n");

  EXPECT_EQ(sim.stop(), 0);
  const json report = report_of(sim);
  EXPECT_EQ(report["personality"], "modem");
  EXPECT_EQ(report["outcome"], "stopped");
  EXPECT_EQ(report["mode"], "mmi");
  EXPECT_EQ(commands_of(report),
            (std::vector<std::string>{"AT+CEXT=1", "AT+GGMM", "AT+MMI=\"AT\"", "AT+MMI=\"NV_VER_CHECK\"", "at+ggmm",
                                      "AT+MMI=\"USB_DIR_ERASE\"", "AT+SYSReset", "AT+UPMODE=507;+CEXT=1", "noise",
                                      "AT+SYSVer", "AT+GGMM"}));
  EXPECT_EQ(report["at_commands"][0]["speed"], 115200);
  EXPECT_EQ(report["at_commands"][9]["speed"], 9600);
}

// USB_DOWNLOAD restarts the handset into its loader under the same link; there the MMI check
// fails, the probe still answers, and SYSReset restarts it back into MMI mode.
TEST(SimModem, RestartsIntoTheLoaderAndBackUnderTheSameLink) {
  SimProcess sim(modem());
  auto peer = std::make_unique<Peer>(sim.link(), 115200);
  EXPECT_EQ(ask(*peer, "AT+MMI=\"USB_DOWNLOAD\"\r"), "\r\nOK\r\n");
  peer = after_restart(sim, *peer);
  ASSERT_TRUE(peer->ok());

  EXPECT_EQ(ask(*peer, "AT+MMI=\"AT\"\r"), "\r\nERROR\r\n");
  EXPECT_EQ(ask(*peer, "AT+CEXT=1\n"), "\r\nOK\r\n");
  EXPECT_EQ(ask(*peer, "AT+GGMM\r"), "\r\n+GGMM: VZ-MINI\r\n\r\nOK\r\n");
  EXPECT_EQ(ask(*peer, "AT+SYSVer\r"), "\r\nERROR\r\n");
  EXPECT_EQ(ask(*peer, "AT+MMI=\"NV_VER_CHECK\"\r"), "\r\nERROR\r\n");
  EXPECT_EQ(ask(*peer, "AT+MMI=\"USB_DIR_ERASE\"\r"), "\r\nEK\r\n");
  EXPECT_EQ(ask(*peer, "AT+SYSReset\r\n"), "\r\nOK\r\n");
  peer = after_restart(sim, *peer);
  ASSERT_TRUE(peer->ok());
  EXPECT_EQ(ask(*peer, "AT+MMI=\"AT\"\r"), "\r\nEK\r\n");

  // Closing the port without having written flash does not end the scenario.
  peer->close_port();
  EXPECT_EQ(sim.wait_exit(600), -1);
  EXPECT_EQ(sim.stop(), 0);
  const json report = report_of(sim);
  EXPECT_EQ(report["restarts"], json::parse(R"(["loader", "mmi"])"));
  EXPECT_EQ(report["mode"], "mmi");
  EXPECT_EQ(report["outcome"], "stopped");
  EXPECT_TRUE(report["modem"]["usb_download"]);
  EXPECT_TRUE(report["modem"]["dir_erase"]);
  EXPECT_TRUE(report["modem"]["sys_reset"]);
}

TEST(SimModem, LoaderAnswersReadPacketsAndMmiModeIgnoresThem) {
  SimProcess loader(modem({"--loader-only", "--modem-boot", "DW_VER3.10"}));
  Peer peer(loader.link(), 115200);
  EXPECT_EQ(ask(peer, "AT+MMI=\"AT\"\r"), "\r\nERROR\r\n") << "no EK from a handset in its loader";

  peer.send(packet(0xD2, 64, 0x00200000));
  Bytes probe = peer.read_bytes(64);
  EXPECT_EQ(text(probe), "DW_LOADER" + std::string(55, '\0'));
  peer.send(packet(0xD2, 64, 0x00200040));
  Bytes boot = peer.read_bytes(64);
  EXPECT_EQ(text(boot), "DW_VER3.10DW_VER" + std::string(48, '\0'));
  peer.send(packet(0xD2, 12, 0x00200040));
  EXPECT_EQ(text(peer.read_bytes(12)), "DW_VER3.10DW");
  EXPECT_EQ(peer.read_for(100), "") << "no more than asked for";
  EXPECT_EQ(loader.stop(), 0);
  json report = report_of(loader);
  EXPECT_EQ(report["mode"], "loader");
  EXPECT_EQ(report["restarts"], json::array());
  EXPECT_EQ(report["modem"]["reads"], json::parse(R"([{"address": 2097152, "length": 64},
      {"address": 2097216, "length": 64}, {"address": 2097216, "length": 12}])"));

  // MMI mode takes a packet off the line unanswered, and the next command is intact.
  SimProcess mmi(modem());
  Peer mmi_peer(mmi.link(), 115200);
  Bytes stream = packet(0xD2, 64, 0x00200000);
  const std::string next = "AT+GGMM\r";
  stream.insert(stream.end(), next.begin(), next.end());
  EXPECT_EQ(ask(mmi_peer, text(stream)), "\r\n+GGMM: VZ-MINI\r\n\r\nOK\r\n");
  EXPECT_EQ(mmi.stop(), 0);
  report = report_of(mmi);
  EXPECT_EQ(report["ignored_bytes"], 16);
  EXPECT_EQ(report["modem"]["reads"], json::array());
}

// What the product sends to program a 4097-byte image: its probe, erase packets, the raw
// head, two whole blocks and a 1-byte block, arriving in odd pieces.
TEST(SimModem, AssemblesTheImageFromTheHeadAndBlocksInAnyChunking) {
  Bytes image(4097);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>((i * 31) ^ (i >> 7));
  image[0] = '\r';  // a head may begin with a line end: it is still the head
  image[1] = '\n';
  std::memcpy(&image[2048], "defghipq", 8);  // and a block's data may look like a packet

  SimProcess sim(modem({"--loader-only"}));
  Peer peer(sim.link(), 115200);
  Bytes stream;
  const std::string probe = "AT+CEXT=1\n";
  stream.insert(stream.end(), probe.begin(), probe.end());
  for (uint16_t sector : {3, 0, 1, 2}) append(stream, packet(0xE1, sector, 0));
  stream.insert(stream.end(), image.begin(), image.begin() + 64);
  for (uint32_t offset = 0; offset < image.size(); offset += 2048) {
    const uint32_t length = std::min<uint32_t>(2048, static_cast<uint32_t>(image.size()) - offset);
    append(stream, packet(0xD1, static_cast<uint16_t>(length), 0x00800000 + offset));
    stream.insert(stream.end(), image.begin() + offset, image.begin() + offset + length);
  }
  const size_t pieces[] = {1, 3, 7, 13, 29, 101, 997};
  size_t at = 0;
  for (size_t i = 0; at < stream.size(); ++i) {
    const size_t n = std::min(pieces[i % std::size(pieces)], stream.size() - at);
    peer.send(Bytes(stream.begin() + at, stream.begin() + at + n));
    at += n;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(peer.read_for(200), "\r\nOK\r\n") << "the probe is answered, the packets are not";

  // Once the product has closed the port after programming, the scenario ends by itself.
  peer.close_port();
  ASSERT_EQ(sim.wait_exit(5000), 0);
  const json report = report_of(sim);
  EXPECT_EQ(report["outcome"], "completed");
  EXPECT_EQ(commands_of(report), std::vector<std::string>{"AT+CEXT=1"});
  const json& m = report["modem"];
  EXPECT_EQ(m["erased_sectors"], json::parse("[3, 0, 1, 2]"));
  EXPECT_EQ(m["heads"], 1);
  EXPECT_EQ(m["head"]["size"], 64);
  EXPECT_EQ(m["head"]["sha256"], test::Sha256Hex(image.data(), 64));
  EXPECT_EQ(m["head"]["hex"].get<std::string>().substr(0, 8), "0d0a3e5d");
  EXPECT_EQ(m["image"]["address"], 8388608);
  EXPECT_EQ(m["image"]["size"], 4097);
  EXPECT_EQ(m["image"]["sha256"], test::Sha256Hex(image.data(), image.size()));
  EXPECT_EQ(m["image"]["blocks"], json::parse(R"([{"address": 8388608, "length": 2048},
      {"address": 8390656, "length": 2048}, {"address": 8392704, "length": 1}])"));
  EXPECT_EQ(m["image"]["gaps"], json::array());
  EXPECT_EQ(m["bad_packets"], json::array());
}

// The loader answers nothing while it erases: it keeps the writer of each next packet waiting
// until the sectors taken so far are erased, one write at a time, however busy the machine.
TEST(SimModem, ErasingKeepsEachNextWriteWaiting) {
  SimProcess sim(modem({"--loader-only", "--sector-erase-ms", "400"}));  // 20 ms a sector
  Peer peer(sim.link(), 115200);
  constexpr int kSectors = 12;
  std::vector<std::chrono::steady_clock::time_point> written;
  for (uint16_t sector = 4; sector < 4 + kSectors; ++sector) {
    peer.send(packet(0xE1, sector, 0));
    written.push_back(std::chrono::steady_clock::now());
  }
  // A write passes once the sector before it is erased: none slips through behind another.
  for (size_t i = 1; i < written.size(); ++i)
    EXPECT_GE(written[i] - written[i - 1], std::chrono::milliseconds(15)) << "write " << i;
  EXPECT_EQ(sim.stop(), 0);
  EXPECT_EQ(report_of(sim)["modem"]["erased_sectors"].size(), static_cast<size_t>(kSectors));
}

// Packets the loader cannot take are reported and answered with nothing; a refused block's
// data are still taken off the line, so the packets after it are read in step. Bytes no
// block wrote are zero and reported as gaps.
TEST(SimModem, RefusedPacketsAndGapsAreReported) {
  SimProcess sim(modem({"--loader-only"}));
  Peer peer(sim.link(), 115200);
  Bytes stream = packet(0xD1, 16, 0x00800000);
  append(stream, Bytes(16, 0x11));
  Bytes not_zero = packet(0xD2, 64, 0x00200000);
  not_zero[8] = 0x01;
  struct Refused {
    Bytes packet;
    size_t data;
    const char* reason;
  } refused[] = {
      {not_zero, 0, "byte 8 is not 0"},
      {packet(0xC3, 1, 0), 0, "unknown command"},
      {packet(0xE1, 259, 0), 0, "no such sector"},
      {packet(0xE1, 3, 0x8000), 0, "erase with an address"},
      {packet(0xD1, 2049, 0x00800100), 2049, "block length not 1..2048"},
      {packet(0xD1, 8, 0x007FFFF8), 8, "block below the image address"},
      {packet(0xD1, 8, 0x02800000), 8, "block beyond the flash"},
  };
  for (const Refused& r : refused) {
    append(stream, r.packet);
    append(stream, Bytes(r.data, 0x22));
  }
  append(stream, packet(0xD1, 16, 0x00800020));
  append(stream, Bytes(16, 0x33));
  append(stream, packet(0xD2, 64, 0x00200000));
  peer.send(stream);
  EXPECT_EQ(text(peer.read_bytes(9)), "DW_LOADER") << "only the good read is answered";
  EXPECT_EQ(peer.read_for(100).size(), 55u);
  EXPECT_EQ(sim.stop(), 0);

  const json m = report_of(sim)["modem"];
  ASSERT_EQ(m["bad_packets"].size(), std::size(refused));
  for (size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(m["bad_packets"][i]["reason"], refused[i].reason);
  EXPECT_EQ(m["bad_packets"][1]["command"], "0xc3");
  EXPECT_EQ(m["erased_sectors"], json::array());
  EXPECT_EQ(m["image"]["size"], 48);
  Bytes written(48, 0);
  std::fill(written.begin(), written.begin() + 16, 0x11);
  std::fill(written.begin() + 32, written.end(), 0x33);
  EXPECT_EQ(m["image"]["sha256"], test::Sha256Hex(written.data(), written.size()));
  EXPECT_EQ(m["image"]["gaps"], json::parse(R"([{"address": 8388624, "size": 16}])"));
}

TEST(SimModem, CablePulledAfterTheFirstBlockRemovesTheLinkForGood) {
  SimProcess sim(modem({"--loader-only", "--modem-pull-cable", "1"}));
  Peer peer(sim.link(), 115200);
  Bytes stream(64, 0x44);
  append(stream, packet(0xD1, 2048, 0x00800000));
  append(stream, Bytes(2048, 0x55));
  append(stream, packet(0xD1, 2048, 0x00800800));
  append(stream, Bytes(2048, 0x66));
  peer.send(stream);
  EXPECT_TRUE(peer.hung_up_within(2000));
  EXPECT_EQ(sim.wait_exit(5000), 0);
  EXPECT_TRUE(sim.link_target().empty());
  const json report = report_of(sim);
  EXPECT_EQ(report["outcome"], "cable_pulled");
  EXPECT_EQ(report["modem"]["image"]["blocks"].size(), 1u) << "no input after the pulling block";
  EXPECT_EQ(report["modem"]["image"]["size"], 2048);
}

TEST(SimModem, SilentHandsetAnswersNothingAndNeverEndsByItself) {
  {
    SimProcess sim(modem({"--modem-silent"}));
    Peer peer(sim.link(), 115200);
    EXPECT_EQ(ask(peer, "AT+CEXT=1\r", 300), "");
    EXPECT_EQ(ask(peer, "AT+MMI=\"USB_DOWNLOAD\"\r", 300), "");
    EXPECT_FALSE(peer.hung_up_within(300)) << "no restart either";
    EXPECT_EQ(sim.stop(), 0);
    const json report = report_of(sim);
    EXPECT_EQ(commands_of(report), (std::vector<std::string>{"AT+CEXT=1", "AT+MMI=\"USB_DOWNLOAD\""}));
    EXPECT_EQ(report["restarts"], json::array());
    EXPECT_FALSE(report["modem"]["usb_download"]);
  }
  {
    SimProcess sim(modem({"--modem-silent", "--loader-only"}));
    Peer peer(sim.link(), 115200);
    peer.send(packet(0xD2, 64, 0x00200000));
    EXPECT_EQ(peer.read_for(300), "");
    Bytes block = packet(0xD1, 4, 0x00800000);
    append(block, Bytes(4, 0x77));
    peer.send(block);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.close_port();
    EXPECT_EQ(sim.wait_exit(800), -1) << "the end after programming is not for a silent handset";
    EXPECT_EQ(sim.stop(), 0);
    const json report = report_of(sim);
    EXPECT_EQ(report["outcome"], "stopped");
    EXPECT_EQ(report["modem"]["reads"].size(), 1u);
    EXPECT_EQ(report["modem"]["image"]["size"], 4);
  }
}

TEST(SimModem, RefusesBadUsageNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* names;
  } cases[] = {
      {{"--modem", "--modem-version", "VZ_1.10_SATV"}, "--modem-version"},    // 12 bytes
      {{"--modem", "--modem-version", "VZ_1.10_SATVLX"}, "--modem-version"},  // 14
      {{"--modem", "--modem-field2", "MMI_000001"}, "--modem-field2"},
      {{"--modem", "--modem-field3", "2016032"}, "--modem-field3"},
      {{"--modem", "--modem-boot", "DW_VER1.0"}, "--modem-boot"},
      {{"--modem", "--modem-nv", "NV_01.00000"}, "--modem-nv"},
      {{"--modem", "--modem-desc", ""}, "--modem-desc"},
      {{"--modem", "--modem-pull-cable", "0"}, "--modem-pull-cable"},
      {{"--modem", "--restart-delay", "soon"}, "--restart-delay"},
      {{"--modem", "--pull-cable", "1"}, "--pull-cable"},  // the download loader's faults
      {{"--modem", "--drop-reply", "0"}, "--drop-reply"},
      {{"--modem", "--bsp", "S9AA0000000 V1.2.3"}, "--bsp"},
      {{"--loader-only"}, "--loader-only"},  // without --modem
      {{"--modem-silent"}, "--modem-silent"},
  };
  char pattern[] = "/tmp/vzsim-modem-usage-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--link", dir + "/tty"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const pid_t pid = test::Spawn(VZMINI_SIM_PATH, args, {}, dir + "/err");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(test::WaitFor(pid, std::chrono::seconds(5)), 2) << c.names;
    EXPECT_NE(read_text_file(dir + "/err").find(c.names), std::string::npos) << read_text_file(dir + "/err");
    EXPECT_FALSE(std::filesystem::exists(dir + "/tty"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace simtest
