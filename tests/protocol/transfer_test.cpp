// The segment transfer driven as the worker drives it: replies arrive as messages on the
// worker's loop, the response timers are real one-shot window timers (time scale small), and a
// scripted handset answers each request that goes on the line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <iterator>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "peer_frames.h"
#include "platform/clock.h"
#include "platform/message_window.h"
#include "protocol/download_host.h"
#include "protocol/download_transfer.h"
#include "res/messages.h"

namespace protocol {
namespace {

using peer::Bytes;
using peer::Request;

// Private messages the test window posts to itself: one for each reply queued in the inbox, and
// one to start the transfer from inside the running loop.
constexpr platform::UINT kReplyArrived = platform::kWmUser + 1;
constexpr platform::UINT kStartTransfer = platform::kWmUser + 2;
// Ids 99 and 98 stay clear of the response timers 2, 4 and 5, which Handle routes to Retransmit.
constexpr std::uint32_t kHangGuardTimer = 99;
constexpr std::uint32_t kCablePulled = 98;  // a timer, so that it comes after the write it follows

// The clock handed to the transfer; tm_year counts from 1900 and tm_mon from 0. The dump file
// names and the finish body's local date are built from this fixed time.
std::tm FixedLocalTime() {
  std::tm t{};
  t.tm_year = 2014 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 12;
  t.tm_hour = 10;
  t.tm_min = 15;
  t.tm_sec = 30;
  return t;
}

// Image bytes that compress like firmware: code-like words, text and padding.
Bytes MakeImage(std::size_t length) {
  // Linear-congruential bytes kept to 0..31, with every third 4096-byte block filled with 0xFF; a
  // length of 0 gives an empty image.
  Bytes image(length);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    image[i] = (i / 4096) % 3 == 2 ? 0xFF : static_cast<std::uint8_t>((x >> 16) & 0x1F);
  }
  return image;
}

// One Log call as recorded: the text, its colour and its kind (LOG_TX, LOG_RX and so on).
struct LogLine {
  std::string text;
  platform::COLORREF colour;
  int kind;
};

// The worker's side as the transfer sees it: records every call, in order.
class FakeHost : public DownloadHost {
 public:
  // Every frame passed to WritePort, parsed as a request, in the order it was sent.
  std::vector<Request> writes;
  std::vector<std::string> events;  // timers, posts, Disconnect, port and menu calls, in order
  std::vector<LogLine> logs;
  // Run after each write is recorded; TransferRun uses it to make the scripted handset reply.
  std::function<void(const Request&)> onWrite;
  // Run on completion or on a disconnect with a reason, so that TransferRun's loop quits.
  std::function<void()> onEnd;
  // When set, timers are also armed on this real window so they expire; TransferSteps leaves it
  // null, so there timers are only recorded and never fire.
  platform::MessageWindow* window = nullptr;

  // 460800 baud gives a 10000 ms write-response period, the "set 4 10000" most tests look for.
  int baud = 460800;
  int mode = 0;
  bool dump = false;
  bool nvDiffer = false;
  std::function<void()> nvRebuildWaiting;  // what StartNvRebuild was given
  bool bspValid = true;
  Bytes image;
  std::string stackText = "VZ_SAT_STACK_V1.4.2_MAR_21_2016";

  void SetImage(std::size_t length) { image = MakeImage(length); }

  // Each frame is checked for well-formedness and recorded as "write" plus letter and segment,
  // e.g. "write W0", before the reply hook runs.
  void WritePort(const std::uint8_t* data, std::size_t length) override {
    writes.push_back(Request{Bytes(data, data + length)});
    EXPECT_TRUE(writes.back().WellFormed()) << "frame " << writes.size();
    events.push_back(std::string("write ") + writes.back().cmd() + std::to_string(writes.back().seg()));
    if (onWrite) onWrite(writes.back());
  }
  void SwitchPortToLineMode() override { events.push_back("line mode"); }
  void StartNvRebuild(std::function<void()> waiting) override {
    events.push_back("start NV rebuild");
    nvRebuildWaiting = std::move(waiting);
  }
  // No pause after the finish, so the time left reported with the finish reply is 0.
  platform::Clock::Duration WaitAfterFinish() const override { return {}; }
  void SetTimer(std::uint32_t id, std::uint32_t periodMs) override {
    events.push_back("set " + std::to_string(id) + " " + std::to_string(periodMs));
    if (window) window->SetTimer(id, periodMs);
  }
  void KillTimer(std::uint32_t id) override {
    events.push_back("kill " + std::to_string(id));
    if (window) window->KillTimer(id);
  }
  void PostWire(const msg::Wire& m) override {
    events.push_back("post " + std::to_string(m.message) + " " + std::to_string(m.wParam) + " " + std::to_string(m.lParam));
  }
  void Completed(res::TextId text) override {
    PostWire(msg::UpgradeEnd{text}.Encode());
    if (onEnd) onEnd();
  }
  // A plain Disconnect is reason 0 and does not call onEnd; a successful run ends the loop through
  // Completed instead.
  void Disconnect() override { Disconnected(0); }
  void DisconnectShowing(res::TextId text) override { Disconnected(static_cast<int>(res::Number(text))); }
  // Like the worker, it stops the three response timers on the real window; those kills are not
  // recorded as events. Only a nonzero reason calls onEnd.
  void Disconnected(int reason) {
    events.push_back("disconnect " + std::to_string(reason));
    if (window) {
      for (std::uint32_t id : {timer::IDT_SETUP_RESPONSE, timer::IDT_WRITE_RESPONSE, timer::IDT_FINISH_RESPONSE}) {
        window->KillTimer(id);
      }
    }
    if (reason != 0 && onEnd) onEnd();
  }
  void RemoveCloseFromSystemMenu() override { events.push_back("menu without close"); }
  void RestoreSystemMenu() override { events.push_back("menu restored"); }
  void Log(const std::string& text, platform::COLORREF colour, int kind) override {
    logs.push_back({text, colour, kind});
  }

  int BaudRate() const override { return baud; }
  int SetupMode() const override { return mode; }
  // Rounds up to whole 65536-byte segments: 2*65536 + 1000 bytes give 3, and an empty image gives
  // 0.
  std::uint32_t TotalSegments() const override {
    return static_cast<std::uint32_t>((image.size() + 65535) / 65536);
  }
  bool SegmentDump() const override { return dump; }
  bool NvDiffer() const override { return nvDiffer; }
  bool HandsetBspValid() const override { return bspValid; }
  // The send window is the whole image from its first byte.
  SendWindow GetSendWindow() const override { return {image.data(), image.size()}; }
  std::string ImageStackVersion() const override { return stackText; }

  std::vector<char> Commands() const {
    std::vector<char> c;
    for (const auto& w : writes) c.push_back(w.cmd());
    return c;
  }
  std::vector<int> WriteSegments() const {
    std::vector<int> s;
    for (const auto& w : writes)
      if (w.cmd() == 'W') s.push_back(w.seg());
    return s;
  }
  // Matches a whole logged text exactly, including its line ending.
  bool Logged(const std::string& text) const {
    for (const auto& l : logs)
      if (l.text == text) return true;
    return false;
  }
  bool HasEvent(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  std::size_t Count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }
};

// What the scripted handset does with one request: the reply, or nothing (a lost reply).
using Script = std::function<std::optional<Bytes>(const Request&, int transmission)>;

// The handset that answers everything as it should.
std::optional<Bytes> Accept(const Request& r, int, std::uint8_t mode) {
  // Answers 'S' with a setup body in the given mode, 'W' with a 'w' acknowledgement echoing the
  // segment, and 'F' with 'f'. Any other letter gets no reply; the transmission count is ignored.
  switch (r.cmd()) {
    case 'S': return peer::Reply('s', 0xC0, 0, peer::SetupResponseBody(mode));
    case 'W': return peer::Reply('w', 0xC0, r.seg());
    case 'F': return peer::Reply('f', 0xC0);
    default: return std::nullopt;
  }
}

// The worker's loop around the transfer: replies as messages, timers 2/4/5 to Retransmit.
class TransferRun : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetTimeScale(1e-4);  // 40 s of write period -> 4 ms
    host.window = &window;
    // Counts sendings per letter and segment (key "W1" and so on), so a script can answer a first
    // sending differently from a resend. A reply is queued and announced by a posted message, so
    // the transfer sees it later on the loop, not from inside WritePort.
    host.onWrite = [this](const Request& r) {
      const std::string key = std::string(1, r.cmd()) + std::to_string(r.seg());
      const int transmission = ++transmissions[key];
      const std::optional<Bytes> reply = script ? script(r, transmission) : Accept(r, transmission, host.mode);
      if (reply) {
        inbox.push_back(*reply);
        window.Post(kReplyArrived);
      }
    };
    // Completion, or a disconnect with a reason, quits the loop so that Run returns.
    host.onEnd = [this] { loop.Quit(); };
  }
  void TearDown() override { platform::Clock::SetTimeScale(1.0); }

  // Replaces the transfer with one built with these options; the member starts with the transfer's
  // default options.
  void Use(TransferOptions options) { transfer.emplace(host, FixedLocalTime, options); }

  // Runs the transfer until it ends (completion or Disconnect with a text); false if it hung.
  bool Run() {
    // Posted rather than called, so SendSetup runs inside the loop like every reply and timer
    // after it.
    window.Post(kStartTransfer);
    // 100000000 ms at the 1e-4 time scale is 10 s of real time; if the transfer has not ended by
    // then, the run counts as hung.
    window.SetTimer(kHangGuardTimer, 100000000);  // 10 s real
    loop.Run();
    return !hung;
  }

  platform::LRESULT Handle(platform::UINT message, platform::WPARAM wParam) {
    if (message == kStartTransfer) {
      transfer->SendSetup();
    } else if (message == kReplyArrived) {
      // Frames are taken in the order their messages arrive, one frame for each kReplyArrived.
      const Bytes frame = inbox.front();
      inbox.pop_front();
      transfer->OnDownloadReply(frame.data(), frame.size());
    } else if (message == platform::kWmTimer) {
      // Each timer is killed as it fires, which makes the window's timers one-shot; a response
      // timer that expires therefore causes one Retransmit.
      window.KillTimer(static_cast<platform::UINT>(wParam));
      if (wParam == kHangGuardTimer) {
        hung = true;
        loop.Quit();
      } else if (wParam == kCablePulled) {
        // What the worker does when the cable goes: the timers stop, the transfer is reset.
        for (auto id : {timer::IDT_SETUP_RESPONSE, timer::IDT_WRITE_RESPONSE, timer::IDT_FINISH_RESPONSE}) {
          window.KillTimer(id);
        }
        // With the count and retry count reset, the same transfer object must start the next image
        // from segment 0.
        transfer->SetCurDataCount(0);
        transfer->ResetRetryCount();
        loop.Quit();
      } else if (wParam == timer::IDT_SETUP_RESPONSE || wParam == timer::IDT_WRITE_RESPONSE ||
                 wParam == timer::IDT_FINISH_RESPONSE) {
        transfer->Retransmit();
      }
    }
    return 0;
  }

  platform::MessageLoop loop;
  platform::MessageWindow window{loop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM) {
                                   return Handle(m, w);
                                 }};
  FakeHost host;
  // Built in place with the default options; Use replaces it for tests that choose options.
  std::optional<CDownloadTransfer> transfer{std::in_place, host, FixedLocalTime};
  Script script;
  std::map<std::string, int> transmissions;
  std::deque<Bytes> inbox;
  bool hung = false;
};

// Builds the same text that FakeHost::PostWire records, for matching events.
std::string Post(std::uint32_t message, std::uintptr_t w, std::intptr_t l) {
  return "post " + std::to_string(message) + " " + std::to_string(w) + " " + std::to_string(l);
}

// The figures beside the bar: image bytes sent of the total, and the time left once known.
std::string PostFigures(std::uint32_t sent, std::uint32_t total, std::uint32_t secondsLeft) {
  // Encoded through msg::TransferProgress itself, with the rate left unknown, so the expected text
  // uses the same packing as the transfer.
  const msg::Wire w = msg::TransferProgress{sent, total, msg::TransferProgress::kUnknown, secondsLeft}.Encode();
  return Post(w.message, w.wParam, w.lParam);
}

// Each image must go as S, then one W per 65536-byte segment with only the last one short, then F;
// the empty image goes as S then F. The inflated bodies must rebuild the image, progress must be
// posted as segment i+1, and each write must arm timer 4 for 10000 ms.
TEST_F(TransferRun, SegmentsCoverTheWindowExactly) {
  struct Case {
    std::size_t length;
    std::vector<std::uint32_t> raw;
  };
  const Case cases[] = {
      {3 * 65536, {65536, 65536, 65536}},
      {2 * 65536 + 1000, {65536, 65536, 1000}},
      {1, {1}},
      {0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    host.SetImage(c.length);
    // The fixture is reused across cases, so the recorded writes, events and logs are cleared;
    // transmissions may stay, since Accept ignores it.
    host.writes.clear();
    host.events.clear();
    host.logs.clear();
    ASSERT_TRUE(Run());

    std::vector<char> expected{'S'};
    expected.insert(expected.end(), c.raw.size(), 'W');
    expected.push_back('F');
    EXPECT_EQ(host.Commands(), expected);

    Bytes received;
    for (std::size_t i = 0; i < c.raw.size(); ++i) {
      const Request& w = host.writes[1 + i];
      EXPECT_EQ(w.seg(), i);
      EXPECT_EQ(w.rawBody(), c.raw[i]);
      const Bytes raw = w.Inflated();
      EXPECT_EQ(raw.size(), c.raw[i]);
      received.insert(received.end(), raw.begin(), raw.end());
      EXPECT_TRUE(host.HasEvent(Post(msg::WM_USER_PROG_PROC, 0, static_cast<std::intptr_t>(i + 1))));
    }
    EXPECT_EQ(received, host.image);
    EXPECT_EQ(host.Count("set 4 10000"), c.raw.size()) << "every write request arms its response timer";
    EXPECT_TRUE(host.HasEvent(Post(msg::WM_USER_PROG_SETUP, c.raw.size(), msg::UPGRADE_PART)));
    EXPECT_TRUE(host.HasEvent(Post(msg::WM_USER_END, 0, 149)));
    EXPECT_TRUE(host.HasEvent("disconnect 0"));
    EXPECT_TRUE(host.Logged("Finish response received\n"));
    EXPECT_TRUE(host.Logged("FINISH!!!\n"));
  }
}

TEST_F(TransferRun, EveryFrameSentAndReceivedIsLogged) {
  // 65541 bytes make two segments, so S, W0, W1 and F go out and four replies come back. Frame log
  // lines start with "cmd['" and are told apart by their kind and colour.
  host.SetImage(65536 + 5);
  ASSERT_TRUE(Run());
  int tx = 0;
  int rx = 0;
  for (const auto& l : host.logs) {
    if (l.text.rfind("cmd['", 0) != 0) continue;
    if (l.kind == platform::LOG_TX) {
      EXPECT_EQ(l.colour, 0x3399u);
      ++tx;
    } else {
      EXPECT_EQ(l.kind, platform::LOG_RX);
      EXPECT_EQ(l.colour, 0xFF0000u);
      ++rx;
    }
  }
  EXPECT_EQ(tx, 4);  // S, W0, W1, F
  EXPECT_EQ(rx, 4);
  const Bytes setupReply = peer::Reply('s', 0xC0, 0, peer::SetupResponseBody(0));
  char crc[16];
  // The expected line prints, in upper-case hex, the 32-bit value at offset 14 of the setup reply
  // frame.
  std::snprintf(crc, sizeof crc, "%X", peer::Get32(setupReply, 14));
  EXPECT_TRUE(host.Logged(std::string("cmd['s'/'c0],Seg=0,Body=111,R_Body=111,crc[0x") + crc + "]\n"));
}

TEST_F(TransferRun, SixTimeOutsPutSixIdenticalFramesOnTheLineThenFail) {
  // Segment 1 is never answered: a first sending plus five retransmissions gives six identical
  // frames, logged as counts 1 to 5 and then "Full". The transfer then kills timer 4, disconnects
  // with reason 146, restores the menu and leaves its retry count at 0.
  host.SetImage(3 * 65536);
  script = [this](const Request& r, int t) -> std::optional<Bytes> {
    if (r.cmd() == 'W' && r.seg() == 1) return std::nullopt;  // the handset never answers segment 1
    return Accept(r, t, host.mode);
  };
  ASSERT_TRUE(Run());

  std::vector<Request> seg1;
  for (const auto& w : host.writes)
    if (w.cmd() == 'W' && w.seg() == 1) seg1.push_back(w);
  ASSERT_EQ(seg1.size(), 6u);
  for (const auto& w : seg1) EXPECT_EQ(w.bytes, seg1[0].bytes);
  EXPECT_EQ(host.writes.back().seg(), 1) << "nothing after the give-up";

  for (int n = 1; n <= 5; ++n) {
    EXPECT_TRUE(host.Logged("reTransmission count = [" + std::to_string(n) + "], segment:1"));
  }
  EXPECT_TRUE(host.Logged("reTransmission count Full = [5], segment:1"));
  const auto last = std::vector<std::string>(host.events.end() - 3, host.events.end());
  EXPECT_EQ(last, (std::vector<std::string>{"kill 4", "disconnect 146", "menu restored"}));
  EXPECT_EQ(transfer->RetryCount(), 0u);
}

TEST_F(TransferRun, ErrorRepliesAreRetriedUpToTheLimit) {
  struct Case {
    int errorReplies;
    bool completes;
  };
  // Five 0xC3 replies still leave room for the sixth sending to be accepted, so the run completes.
  // Six use up every sending, so the transfer gives up; both cases send W1 six times.
  for (const Case c : {Case{5, true}, Case{6, false}}) {
    SCOPED_TRACE(c.errorReplies);
    host.SetImage(3 * 65536);
    host.writes.clear();
    host.events.clear();
    host.logs.clear();
    transmissions.clear();
    script = [this, c](const Request& r, int t) -> std::optional<Bytes> {
      if (r.cmd() == 'W' && r.seg() == 1 && t <= c.errorReplies) return peer::Reply('w', 0xC3, 1);
      return Accept(r, t, host.mode);
    };
    ASSERT_TRUE(Run());
    EXPECT_EQ(transmissions["W1"], 6);
    EXPECT_TRUE(host.Logged("Reason = scp_uncompress error !!!\r\n"));
    if (c.completes) {
      EXPECT_EQ(host.WriteSegments(), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 2}));
      EXPECT_TRUE(host.HasEvent(Post(msg::WM_USER_END, 0, 149)));
      EXPECT_EQ(transfer->RetryCount(), 0u);
    } else {
      EXPECT_TRUE(host.HasEvent("disconnect 146"));
      EXPECT_FALSE(host.HasEvent(Post(msg::WM_USER_END, 0, 149)));
    }
  }
}

// A 0xCB reply to segment 5 naming segment 3 makes the transfer resend from 3, giving 0..5, then
// 3, 4, 5, then 6 and 7.
TEST_F(TransferRun, SegmentErrorGoesBackToTheNamedSegment) {
  host.SetImage(8 * 65536);
  script = [this](const Request& r, int t) -> std::optional<Bytes> {
    if (r.cmd() == 'W' && r.seg() == 5 && t == 1) return peer::Reply('w', 0xCB, 3);
    return Accept(r, t, host.mode);
  };
  ASSERT_TRUE(Run());
  EXPECT_EQ(host.WriteSegments(), (std::vector<int>{0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(host.Logged("Reason = RC_SEG_ERROR received !!!\r\n"));
  EXPECT_TRUE(host.HasEvent(Post(msg::WM_USER_END, 0, 149)));
}

TEST_F(TransferRun, LostReplyToAnySegmentIsRetransmitted) {
  // A lost acknowledgement of segment 10 is recovered by the write-response timer like any other.
  host.SetImage(12 * 65536);
  script = [this](const Request& r, int t) -> std::optional<Bytes> {
    if (r.cmd() == 'W' && r.seg() == 10 && t == 1) return std::nullopt;
    return Accept(r, t, host.mode);
  };
  ASSERT_TRUE(Run()) << "a lost reply must not hang the transfer";
  EXPECT_EQ(transmissions["W10"], 2);
  EXPECT_TRUE(host.HasEvent(Post(msg::WM_USER_END, 0, 149)));
}

// S and F each go unanswered twice, so each is sent three times, and each sending arms its 30000
// ms timer (2 for setup, 5 for finish).
TEST_F(TransferRun, LostSetupAndFinishRepliesAreRetransmittedToo) {
  host.SetImage(65536);
  script = [this](const Request& r, int t) -> std::optional<Bytes> {
    if ((r.cmd() == 'S' || r.cmd() == 'F') && t <= 2) return std::nullopt;
    return Accept(r, t, host.mode);
  };
  ASSERT_TRUE(Run());
  EXPECT_EQ(host.Commands(), (std::vector<char>{'S', 'S', 'S', 'W', 'F', 'F', 'F'}));
  EXPECT_EQ(host.Count("set 2 30000"), 3u);
  EXPECT_EQ(host.Count("set 5 30000"), 3u);
}

// The first run's finish uses two retries; in the next run, a handset that never answers still
// gets six setup frames, so the finish's retries do not carry over.
TEST_F(TransferRun, RetriesOfAFinishDoNotShortenTheNextUpgrade) {
  host.SetImage(65536);
  script = [this](const Request& r, int t) -> std::optional<Bytes> {
    if (r.cmd() == 'F' && t <= 2) return std::nullopt;
    return Accept(r, t, host.mode);
  };
  ASSERT_TRUE(Run());
  ASSERT_TRUE(host.HasEvent(Post(msg::WM_USER_END, 0, 149)));

  // Next phone: its setup request is never answered and still gets six transmissions.
  host.writes.clear();
  // A silent handset: every request goes unanswered.
  script = [](const Request&, int) -> std::optional<Bytes> { return std::nullopt; };
  ASSERT_TRUE(Run());
  EXPECT_EQ(host.Commands(), std::vector<char>(6, 'S'));
  EXPECT_TRUE(host.HasEvent("disconnect 146"));
}

// Two segments at each speed: each write arms timer 4 with that speed's period, 40000 ms at 115200
// and 10000 ms at 460800.
TEST_F(TransferRun, WritePeriodFollowsTheLineSpeed) {
  for (int baud : {115200, 460800}) {
    host.baud = baud;
    host.SetImage(2 * 65536);
    host.events.clear();
    ASSERT_TRUE(Run());
    const std::string expected = baud == 115200 ? "set 4 40000" : "set 4 10000";
    EXPECT_EQ(host.Count(expected), 2u) << baud;
  }
}

// Every frame on the line, from the first setup request on, with the next segment prepared
// ahead or made only when it is due: they must be the same, byte for byte.
TEST_F(TransferRun, PreparingAheadPutsTheSameFramesOnTheLine) {
  struct Case {
    std::string name;
    int mode;
    std::size_t length;
    Script script;
    bool cablePulledAtSegment3 = false;
  };
  // Answers every request as expected, in the mode the case sets on the host.
  const auto accept = [this](const Request& r, int t) { return Accept(r, t, host.mode); };
  const Case cases[] = {
      {"whole image", 1, 6 * 65536 + 777, accept},
      {"stack part", 0, 5 * 65536, accept},
      {"with a retransmission and a segment error",
       0,
       7 * 65536 + 5,
       [this](const Request& r, int t) -> std::optional<Bytes> {
         if (r.cmd() == 'W' && r.seg() == 2 && t == 1) return std::nullopt;            // lost reply: resent
         if (r.cmd() == 'W' && r.seg() == 5 && t == 1) return peer::Reply('w', 0xCB, 3);  // back to 3
         if (r.cmd() == 'W' && r.seg() == 6 && t == 1) return peer::Reply('w', 0xC3, 6);  // error reply
         return Accept(r, t, host.mode);
       }},
      {"with a cable pull mid-transfer, then another image",
       0,
       6 * 65536,
       [this](const Request& r, int t) -> std::optional<Bytes> {
         if (r.cmd() == 'W' && r.seg() == 3) {
           // A 0 ms timer fires only after this write returns, so the cable is pulled with segment
           // 3 already on the line and its reply lost.
           window.SetTimer(kCablePulled, 0);
           return std::nullopt;
         }
         return Accept(r, t, host.mode);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // frames[0] holds the frames made when due and frames[1] those made with the next segment
    // prepared ahead; the bool indexes the array.
    std::vector<Bytes> frames[2];
    for (const bool ahead : {false, true}) {
      // The transfer is rebuilt for each pass, so both passes start from the same state.
      Use({Compression::Default, ahead});
      host.mode = c.mode;
      host.SetImage(c.length);
      host.writes.clear();
      transmissions.clear();
      script = c.script;
      ASSERT_TRUE(Run());
      if (c.cablePulledAtSegment3) {
        // The next upgrade sends another image from the start: nothing of the first may show.
        host.image = Bytes(4 * 65536 + 3, 0x5A);
        script = nullptr;
        transmissions.clear();
        ASSERT_TRUE(Run());
        EXPECT_EQ(host.writes.back().cmd(), 'F');
      }
      for (const auto& w : host.writes) frames[ahead].push_back(w.bytes);
    }
    EXPECT_EQ(frames[true].size(), frames[false].size());
    EXPECT_TRUE(frames[true] == frames[false]) << "the frames differ";
  }
}

// The stronger encoder: the handset's inflate gives the image back, with fewer bytes sent.
TEST_F(TransferRun, BestCompressionInflatesToTheImageWithFewerBytes) {
  // The summed compressed body sizes of the W frames, [0] for Default and [1] for Best.
  std::size_t bodyBytes[2] = {};
  for (const Compression compression : {Compression::Default, Compression::Best}) {
    Use({compression, true});
    host.SetImage(5 * 65536 + 1234);
    host.writes.clear();
    ASSERT_TRUE(Run());
    Bytes received;
    for (const auto& w : host.writes) {
      if (w.cmd() != 'W') continue;
      const Bytes raw = w.Inflated();
      received.insert(received.end(), raw.begin(), raw.end());
      bodyBytes[compression == Compression::Best] += w.body();
    }
    EXPECT_EQ(received, host.image);
    EXPECT_TRUE(host.HasEvent(Post(msg::WM_USER_END, 0, 149)));
  }
  EXPECT_LT(bodyBytes[1], bodyBytes[0]);
}

TEST_F(TransferRun, ProgressReportsBytesAndAnEstimateAsSegmentsAreAcknowledged) {
  // 4*65536 + 10 bytes make five segments, and progress is posted after the setup response, after
  // each of the five acks and after the finish reply: seven reports.
  host.SetImage(4 * 65536 + 10);
  ASSERT_TRUE(Run());
  std::vector<msg::TransferProgress> reports;
  for (const auto& e : host.events) {
    const std::string prefix = "post " + std::to_string(msg::WM_USER_TRANSFER_PROGRESS) + " ";
    if (e.rfind(prefix, 0) != 0) continue;
    // The event reads "post <message> <wParam> <lParam>"; both numbers are cut out at the spaces
    // and decoded back into a report.
    const auto space = e.find(' ', prefix.size());
    reports.push_back(msg::TransferProgress::Decode(std::stoull(e.substr(prefix.size(), space - prefix.size())),
                                                    std::stoll(e.substr(space + 1))));
  }
  // The setup response, each of the five acknowledgements, the finish reply.
  ASSERT_EQ(reports.size(), 7u);
  for (const auto& r : reports) EXPECT_EQ(r.totalBytes, host.image.size());
  EXPECT_EQ(reports[0].sentBytes, 0u);
  EXPECT_EQ(reports[0].secondsLeft, msg::TransferProgress::kUnknown);
  EXPECT_EQ(reports[1].bytesPerSecond, msg::TransferProgress::kUnknown) << "one interval is not a rate yet";
  EXPECT_EQ(reports[5].sentBytes, host.image.size());
  EXPECT_NE(reports[5].bytesPerSecond, msg::TransferProgress::kUnknown);
  EXPECT_EQ(reports[6].secondsLeft, 0u) << "nothing waits after this finish";
}

// The rows fit the bytes per second (baud/8) divided into a segment, times 10 s, with at least 10
// s. At 115200 that is 14400 bytes/s, so 65536 div 14400 = 4 and the period is 40000 ms. At 524296
// the quotient is 0, yet 10000 is expected. At 8 baud it is 65536 × 10 s.
TEST(WriteResponsePeriod, Table) {
  const std::pair<int, std::uint32_t> cases[] = {
      {460800, 10000}, {115200, 40000}, {9600, 540000},  // (65536 div 1200) x 10 s
      {524288, 10000}, {524296, 10000}, {8, 655360000},
      {7, 40000},      {0, 40000},      {-460800, 40000},  // no speed to divide by: timed as 115200
  };
  for (const auto& [baud, period] : cases) {
    EXPECT_EQ(CDownloadTransfer::WriteResponsePeriodMs(baud), period) << baud;
  }
}

// A host that records without a loop, for replies handed over one at a time.
class TransferSteps : public ::testing::Test {
 protected:
  // Hands a reply straight to the transfer; with no window, timers are only recorded, so tests
  // call Retransmit themselves.
  void Reply(const Bytes& frame) { transfer.OnDownloadReply(frame.data(), frame.size()); }
  // Setup accepted and `acked` segments acknowledged.
  void Advance(int acked) {
    // Sends setup, accepts it in the host's mode, then acknowledges segments 0 to acked-1 in turn;
    // each acceptance makes the transfer send the next write or the finish.
    transfer.SendSetup();
    Reply(peer::Reply('s', 0xC0, 0, peer::SetupResponseBody(static_cast<std::uint8_t>(host.mode))));
    for (int i = 0; i < acked; ++i) Reply(peer::Reply('w', 0xC0, static_cast<std::uint16_t>(i)));
  }

  FakeHost host;
  CDownloadTransfer transfer{host, FixedLocalTime};
};

TEST_F(TransferSteps, PacketCmdReqResendsTheLastFrame) {
  host.SetImage(4 * 65536);
  Advance(1);
  const Bytes last = host.writes.back().bytes;
  // 'D' with 0xB0 is the handset asking for the last packet again: W1 is resent unchanged, one
  // retry is counted and timer 4 is armed again.
  Reply(peer::Reply('D', 0xB0));
  EXPECT_EQ(host.writes.back().bytes, last);
  EXPECT_EQ(transfer.RetryCount(), 1u);
  EXPECT_TRUE(host.Logged("Reason = PACKET_CMD_REQ received !!!\r\n"));
  EXPECT_EQ(host.events.back(), "set 4 10000");
}

TEST_F(TransferSteps, SegmentErrorBeyondTheTotalSendsNothing) {
  host.SetImage(4 * 65536);
  Advance(2);
  const Bytes last = host.writes.back().bytes;
  host.events.clear();
  // Segment 100 is beyond the 4 segments: the overflow is logged, the count goes to 0 and a retry
  // is counted, but nothing is written and no timer is touched.
  Reply(peer::Reply('w', 0xCB, 100));
  EXPECT_TRUE(host.Logged("FAIL - cause OVERFLOW segment number\n"));
  EXPECT_EQ(transfer.CurDataCount(), 0);
  EXPECT_EQ(host.events, std::vector<std::string>{}) << "no write, no timer touched";
  EXPECT_EQ(transfer.RetryCount(), 1u);
  // The write timer of segment 2 still runs; its expiry resends segment 2.
  transfer.Retransmit();
  EXPECT_EQ(host.writes.back().bytes, last);
}

TEST_F(TransferSteps, AcknowledgementAdvancesWhateverItsSegment) {
  host.SetImage(4 * 65536);
  Advance(1);
  // The acknowledged segment number is not compared with the one sent: after W1, an ack for 42
  // still moves on to segment 2.
  Reply(peer::Reply('w', 0xC0, 42));
  EXPECT_EQ(transfer.CurDataCount(), 2);
  EXPECT_EQ(host.writes.back().seg(), 2);
}

TEST_F(TransferSteps, MalformedRepliesAreRetransmitted) {
  host.SetImage(4 * 65536);
  Advance(1);
  const Bytes last = host.writes.back().bytes;
  Bytes badCrc = peer::Reply('w', 0xC0, 1);
  badCrc[14] ^= 0xFF;
  Bytes noEtx = peer::Reply('w', 0xC0, 1);
  noEtx.back() = 0;
  // A bad header CRC, a missing ETX, the code 0x00, and a 'd' reply while a write is pending each
  // resend W1 once, so four retries are counted and the count stays at 1.
  for (const Bytes& bad : {badCrc, noEtx, peer::Reply('w', 0x00, 1), peer::Reply('d', 0xC0)}) {
    const std::size_t before = host.writes.size();
    Reply(bad);
    ASSERT_EQ(host.writes.size(), before + 1);
    EXPECT_EQ(host.writes.back().bytes, last);
  }
  EXPECT_EQ(transfer.RetryCount(), 4u);
  EXPECT_EQ(transfer.CurDataCount(), 1);
}

TEST_F(TransferSteps, SetupResponseWithAnotherModeEndsTheUpgrade) {
  host.SetImage(4 * 65536);
  transfer.SendSetup();
  // A mode-1 response while the host is in mode 0 is logged and ends with a plain disconnect; the
  // setup is not resent.
  Reply(peer::Reply('s', 0xC0, 0, peer::SetupResponseBody(1)));
  EXPECT_TRUE(host.Logged("setup response에서 잘못된 mode 값이 왔다!!"));
  EXPECT_EQ(host.events.back(), "disconnect 0");
  EXPECT_EQ(host.writes.size(), 1u) << "nothing resent";
}

TEST_F(TransferSteps, SetupResponseWithBadBodyChecksumResendsTheSetup) {
  host.SetImage(4 * 65536);
  transfer.SendSetup();
  Bytes body = peer::SetupResponseBody(0);
  // Offset 107 starts the body checksum. The mismatch is reported as RC_HEADER_CRC_ERROR and the
  // setup frame is resent byte for byte, with no progress setup posted.
  body[107] ^= 1;
  Reply(peer::Reply('s', 0xC0, 0, body));
  EXPECT_EQ(transfer.ReplyResult(), RC_HEADER_CRC_ERROR);
  ASSERT_EQ(host.writes.size(), 2u);
  EXPECT_EQ(host.writes[1].bytes, host.writes[0].bytes);
  EXPECT_FALSE(host.HasEvent(Post(msg::WM_USER_PROG_SETUP, 4, msg::UPGRADE_PART)));
}

TEST_F(TransferSteps, AcceptedSetupStepsInOrder) {
  host.SetImage(4 * 65536);
  transfer.SendSetup();
  EXPECT_EQ(host.writes[0].bytes.size(), 37u);
  host.events.clear();
  Reply(peer::Reply('s', 0xC0, 0, peer::SetupResponseBody(0)));
  // On acceptance the transfer kills timer 2 twice, posts the progress setup for 4 segments,
  // removes close from the menu, posts zero figures, writes W0 and arms timer 4, in that order.
  EXPECT_EQ(host.events, (std::vector<std::string>{"kill 2", Post(msg::WM_USER_PROG_SETUP, 4, msg::UPGRADE_PART),
                                                   "menu without close", "kill 2",
                                                   PostFigures(0, 4 * 65536, msg::TransferProgress::kUnknown),
                                                   "write W0", "set 4 10000"}));
  EXPECT_TRUE(host.Logged("WM_USER_PROG_SETUP 3 UPGRADE_PART occur[4]\n"));
  EXPECT_TRUE(host.Logged("Setup complete(between MS and Downloader)\n"));
  EXPECT_TRUE(host.Logged("Binary file read complete\n"));
}

Bytes Slot(const std::string& text) {
  // The text in a 16-byte zero-filled slot, cut at 16 bytes.
  Bytes slot(16, 0);
  std::copy_n(text.begin(), std::min<std::size_t>(16, text.size()), slot.begin());
  return slot;
}

TEST_F(TransferSteps, FinishSlotsByMode) {
  const Bytes localDate = {0xDE, 0x07, 3, 12, 10, 15, 30};    // 2014-03-12 10:15:30
  const Bytes bspDate = {0xDE, 0x07, 1, 3, 2, 1, 0};          // packed in the setup response
  const Bytes tetDate = {0xDF, 0x07, 6, 7, 8, 9, 10};
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    host.mode = mode;
    host.SetImage(65536);
    // With one segment, the ack of W0 leads straight to the finish, which is the last write.
    Advance(1);
    const Request& finish = host.writes.back();
    ASSERT_EQ(finish.cmd(), 'F');
    // The 70-byte frame carries a 50-byte body sent as is (raw and body lengths equal). The body
    // holds 46 bytes of two 16-byte texts, each followed by its 7-byte date, and then a 32-bit CRC
    // of those 46.
    ASSERT_EQ(finish.bytes.size(), 70u);
    EXPECT_EQ(finish.body(), 50u);
    EXPECT_EQ(finish.rawBody(), 50u);
    const Bytes body = finish.Body();
    Bytes expected;
    const Bytes stack = Slot(host.stackText);
    if (mode == 1) {
      const Bytes bsp = Slot("VZ_BSP_V1.2.3_BOOTLOADER_TEXT");
      expected.insert(expected.end(), bsp.begin(), bsp.end());
      expected.insert(expected.end(), bspDate.begin(), bspDate.end());
      expected.insert(expected.end(), stack.begin(), stack.end());
      expected.insert(expected.end(), localDate.begin(), localDate.end());
    } else {
      const Bytes tet = Slot("QVT_TET_V0.9.1");
      expected.insert(expected.end(), stack.begin(), stack.end());
      expected.insert(expected.end(), localDate.begin(), localDate.end());
      expected.insert(expected.end(), tet.begin(), tet.end());
      expected.insert(expected.end(), tetDate.begin(), tetDate.end());
    }
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 46), expected);
    EXPECT_EQ(peer::Get32(body, 46), peer::Crc(body.data(), 46));
    EXPECT_EQ(host.events.back(), "set 5 30000");
  }
}

TEST_F(TransferSteps, FinishCarriesClearedDates) {
  host.bspValid = false;
  host.mode = 1;
  host.SetImage(0);
  // An empty image means the accepted setup goes straight to the finish, so the last write is F.
  Advance(0);
  const Bytes body = host.writes.back().Body();
  // In mode 1 the BSP date follows the 16-byte BSP text at bytes 16..22; with the host's BSP
  // record invalid, it is sent as zeros.
  EXPECT_EQ(Bytes(body.begin() + 16, body.begin() + 23), Bytes(7, 0)) << "BSP date of an invalid BSP record";
}

TEST_F(TransferSteps, FinishWithDifferentNvHandsOverToTheRebuild) {
  host.nvDiffer = true;
  host.SetImage(0);
  Advance(0);
  host.events.clear();
  Reply(peer::Reply('f', 0xC0));
  // With a different NV, the finish reply starts the rebuild where a plain finish would restore
  // the menu and post the end. FINISH is logged, and line mode set, only when the callback given
  // to StartNvRebuild runs.
  EXPECT_EQ(host.events, (std::vector<std::string>{PostFigures(0, 0, 0), "disconnect 0", "kill 5", "start NV rebuild"}));
  EXPECT_FALSE(host.Logged("FINISH!!!\n")) << "told once the worker waits for the rebuilt handset";
  ASSERT_TRUE(host.nvRebuildWaiting);
  host.nvRebuildWaiting();
  EXPECT_EQ(host.events.back(), "line mode");
  EXPECT_TRUE(host.Logged("FINISH!!!\n"));
}

TEST_F(TransferSteps, FinishCompletesTheUpgrade) {
  host.SetImage(0);
  Advance(0);
  host.events.clear();
  Reply(peer::Reply('f', 0xC0));
  // A plain finish reports zero figures, disconnects, kills timer 5, restores the menu, posts the
  // end and switches the port to line mode, in that order.
  EXPECT_EQ(host.events, (std::vector<std::string>{PostFigures(0, 0, 0), "disconnect 0", "kill 5", "menu restored",
                                                   Post(msg::WM_USER_END, 0, 149), "line mode"}));
}

TEST_F(TransferSteps, EverySegmentArmsItsResponseTimer) {
  // Segments 10, 266 and 522 are no different from the others.
  host.SetImage(523 * 65536);
  for (int seg : {10, 266, 522}) {
    // Whatever the segment number, SendNext writes that segment and arms timer 4 at 10000 ms.
    transfer.SetCurDataCount(seg);
    host.events.clear();
    transfer.SendNext();
    EXPECT_EQ(host.events, (std::vector<std::string>{"write W" + std::to_string(seg), "set 4 10000"}));
  }
}

class SegmentDumpFiles : public TransferSteps {
 protected:
  void SetUp() override {
    // Dump files go to the current folder, so each test works in a per-process folder made
    // current; TearDown restores the previous folder and removes this one.
    folder = std::filesystem::temp_directory_path() / ("vz_dump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
  static Bytes Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path folder;
  std::filesystem::path previous;
};

TEST_F(SegmentDumpFiles, WrittenInTheCurrentFolderOnlyWhenSwitchedOn) {
  host.SetImage(65536 + 100);
  Advance(0);  // segment 0 sent without dumps
  host.dump = true;
  // Dumps are on only from segment 1, so only its compressed body and raw bytes are written, named
  // with the 4-digit segment number and the fixed time, and readable and writable by the owner
  // only.
  Reply(peer::Reply('w', 0xC0, 0));  // segment 1 sent with them
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0001_comp_ReceivedData_20140312-101530",
                                             "0001_raw_ReceivedData__20140312-101530"}));
  EXPECT_EQ(Read("0001_comp_ReceivedData_20140312-101530"), host.writes.back().Body());
  // The raw dump is the last segment of the image, its 100 bytes after the first 65536.
  EXPECT_EQ(Read("0001_raw_ReceivedData__20140312-101530"), Bytes(host.image.begin() + 65536, host.image.end()));
#ifndef _WIN32  // Windows keeps access lists, not permission bits
  EXPECT_EQ(std::filesystem::status("0001_comp_ReceivedData_20140312-101530").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

#ifndef _WIN32  // symbolic links and permission bits as Linux has them
// The names are predictable: a link planted under one is never written through, a stale
// file of ours is replaced.
TEST_F(SegmentDumpFiles, PlantedNamesAreNotWrittenThrough) {
  namespace fs = std::filesystem;
  // A link at the comp name points outside; the stale raw file has every permission bit set.
  const fs::path outside = folder / "outside";
  std::ofstream(outside) << "precious";
  fs::create_symlink(outside, "0001_comp_ReceivedData_20140312-101530");
  std::ofstream("0001_raw_ReceivedData__20140312-101530") << "stale";
  fs::permissions("0001_raw_ReceivedData__20140312-101530", fs::perms::all);
  host.SetImage(65536 + 100);
  Advance(0);
  host.dump = true;
  Reply(peer::Reply('w', 0xC0, 0));

  // The file behind the link still holds its text and the link is still there, while the stale raw
  // file now holds the segment with owner-only read and write.
  EXPECT_EQ(Read(outside.string()), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("0001_comp_ReceivedData_20140312-101530")));
  EXPECT_EQ(Read("0001_raw_ReceivedData__20140312-101530"), Bytes(host.image.begin() + 65536, host.image.end()));
  EXPECT_EQ(fs::status("0001_raw_ReceivedData__20140312-101530").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}
#endif

}  // namespace
}  // namespace protocol
