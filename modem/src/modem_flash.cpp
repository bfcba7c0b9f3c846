// The handset's mode and version checks and the flash loader's erase and program steps.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "modem/flash_packets.h"
#include "modem/modem_link.h"
#include "modem/modem_waits.h"
#include "modem/old_binary.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace modem {
namespace {

// EraseSectors measures this against the scaled clock, and a whole erase that finishes sooner
// fails without a text of its own.
constexpr std::chrono::seconds kShortestErase{10};

// Lets a command packet be passed where WriteModem and SendPacket take a byte span.
std::span<const std::uint8_t> Bytes(const CommandPacket& packet) { return packet; }

}  // namespace

// Opens through the opening search, asks up to kModeCheckAttempts times, and closes the port
// whatever the answer; a stop ends the attempts early and reports false.
bool ModemLink::CheckMmiMode() {
  bool mmiMode = false;
  OpenModem();
  std::array<std::uint8_t, 30> answer{};
  for (int attempt = 0; attempt < kModeCheckAttempts && !stopped_.load(); ++attempt) {
    // A failed write still uses up an attempt: the port rests, and then the read goes ahead
    // anyway.
    if (!WriteModem("AT+MMI=\"AT\"\r")) Pause(kFailedWriteRestMs);
    answer.fill(0);
    const std::size_t got = ReadModem(answer, kAnswerWaitMs);
    // Only the bytes actually read are searched, so bytes left in the buffer by an earlier attempt
    // cannot match.
    if (MarkerWithin(std::span(answer.data(), got), "EK")) {
      mmiMode = true;
      break;
    }
  }
  CloseModem();
  Log(mmiMode ? "modem handset answers in its normal mode" : "modem handset does not answer AT+MMI=\"AT\"");
  return mmiMode;
}

// Wakes the loader with reads of the probe address, discarding their answers, across a close and a
// reopen, then asks for the boot text until "DW_VER" appears within the answer's first 25 bytes;
// it ends with the port closed and the long pause even when the loader answered.
bool ModemLink::LoaderAnswers() {
  std::array<std::uint8_t, 64> answer{};
  OpenModem();
  SendPacket(Bytes(ReadPacket(kReadProbeAddress)));
  ReadModem(answer, kAnswerWaitMs);
  SendPacket(Bytes(ReadPacket(kReadProbeAddress)));
  ReadModem(answer, kAnswerWaitMs);
  CloseModem();
  Pause(kLoaderReopenMs);
  OpenModem();
  SendPacket(Bytes(ReadPacket(kReadProbeAddress)));
  ReadModem(answer, kAnswerWaitMs);
  bool loader = false;
  // Stops at the first answer that holds the marker; a stop ends the loop with whatever result it
  // has so far.
  for (int attempt = 0; attempt < kModeCheckAttempts && !loader && !stopped_.load(); ++attempt) {
    SendPacket(Bytes(ReadPacket(kBootTextAddress)));
    answer.fill(0);
    const std::size_t got = ReadModem(answer, kLoaderAnswerWaitMs);
    loader = MarkerWithin(std::span(answer.data(), got), "DW_VER");
  }
  CloseModem();
  Pause(kAfterLoaderProbeMs);
  Log(loader ? "modem handset answers in its loader" : "modem handset's loader does not answer");
  return loader;
}

// Looks among the first 25 answer positions for an 'N' at which the image's 10 NV bytes begin, and
// the match must lie wholly within the bytes read.
bool ModemLink::HoldsNvText(const NvText& imageNvText) {
  OpenModem();
  std::array<std::uint8_t, 30> answer{};
  bool found = false;
  for (int attempt = 0; attempt < kModeCheckAttempts && !found && !stopped_.load(); ++attempt) {
    WriteModem("AT+MMI=\"NV_VER_CHECK\"\r");
    answer.fill(0);
    const std::size_t got = ReadModem(answer, kAnswerWaitMs);
    // With got = 20, a match can start no later than position 10 (10 + 10 <= 20); the buffer has
    // 30 bytes, so answer[i] for i < 25 stays in range.
    for (std::size_t i = 0; i < 25 && !found; ++i) {
      found = answer[i] == 'N' && i + imageNvText.size() <= got &&
              std::memcmp(answer.data() + i, imageNvText.data(), imageNvText.size()) == 0;
    }
  }
  CloseModem();
  Log(found ? "modem handset's NV is the image's" : "modem handset's NV differs from the image's");
  return found;
}

// Sends the same wake-up reads as LoaderAnswers but without its long pauses, then makes one
// boot-text read and compares that answer's first 10 bytes with the image's bytes at
// kBootTextOffset; BootEraseChosen is called while the port is still open.
bool ModemLink::CheckBoot(std::span<const std::uint8_t> image, bool bootDiffers, ModemLinkEvents& events) {
  std::array<std::uint8_t, 64> answer{};
  OpenModem();
  for (int i = 0; i < 2; ++i) {
    SendPacket(Bytes(ReadPacket(kReadProbeAddress)));
    ReadModem(answer, kAnswerWaitMs);
  }
  CloseModem();
  OpenModem();
  SendPacket(Bytes(ReadPacket(kReadProbeAddress)));
  ReadModem(answer, kAnswerWaitMs);
  SendPacket(Bytes(ReadPacket(kBootTextAddress)));
  answer.fill(0);
  ReadModem(answer, kLoaderAnswerWaitMs);
  // An image shorter than kBootTextOffset + 10 never counts as the same, so the boot sectors are
  // erased; a missing or short answer compares as the zeros left by fill(0).
  const bool same = image.size() >= kBootTextOffset + 10 &&
                    std::equal(answer.begin(), answer.begin() + 10, image.begin() + kBootTextOffset);
  const bool eraseBoot = !same || bootDiffers;
  if (eraseBoot) events.BootEraseChosen();
  CloseModem();
  Log(eraseBoot ? "modem boot sectors are erased as well" : "modem boot sectors are kept");
  return eraseBoot;
}

// Erases sectors 3 to lastSector in order, then 0 to 2 when eraseBoot is set; any failed write
// closes the port and returns ModemWriteFailed naming that sector.
FlashResult ModemLink::EraseSectors(std::uint16_t lastSector, bool eraseBoot, ModemLinkEvents& events) {
  if (!OpenModem()) return FlashResult::Failed(res::TextId::ModemOpenFailed, "the port did not open for the erase");
  events.Progress(ModemPhase::Erasing, 0, 1);
  events.EnableStartOpen(false);
  // Announced only after the port has opened, so a failed open returns before the handset is
  // touched.
  events.FlashChangeBegins();
  Log(platform::StrFormat("erasing sectors 3 to %u%s", static_cast<unsigned>(lastSector),
                          eraseBoot ? " and the boot sectors 0 to 2" : ""));
  const auto started = platform::Clock::Now();
  // steps counts sectors 0 to lastSector, while step starts at 0 for sector 3: with lastSector 9,
  // sectors 3 to 9 are steps 0 to 6 of 10, and the bar reaches 100% only through the final
  // Progress(1, 1).
  const unsigned steps = static_cast<unsigned>(lastSector) + 1;
  unsigned step = 0;
  for (unsigned sector = 3; sector <= lastSector; ++sector, ++step) {
    if (!WriteModem(Bytes(ErasePacket(static_cast<std::uint16_t>(sector))))) {
      CloseModem();
      return FlashResult::Failed(res::TextId::ModemWriteFailed, platform::StrFormat("erasing sector %u failed", sector));
    }
    if (step % 2 == 0) events.Progress(ModemPhase::Erasing, step, steps);
  }
  for (std::uint16_t sector = 0; eraseBoot && sector < 3; ++sector) {
    if (!WriteModem(Bytes(ErasePacket(sector)))) {
      CloseModem();
      return FlashResult::Failed(res::TextId::ModemWriteFailed, platform::StrFormat("erasing boot sector %u failed", sector));
    }
  }
  // The loader answers nothing; an erase that took less than this did not really happen.
  if (platform::Clock::Now() - started < platform::Clock::Scaled(kShortestErase)) {
    // Returns with no text, which the path shows as its one-line failure on the status line.
    CloseModem();
    return FlashResult::Failed(res::TextId::None, "the erase ended too soon to be real");
  }
  events.Progress(ModemPhase::Erasing, 1, 1);
  CloseModem();
  // Divides the elapsed time by the clock's scale, so the log shows the handset's seconds.
  Log(platform::StrFormat("erase done in %.1f s", std::chrono::duration<double>(platform::Clock::Now() - started).count() /
                                                     platform::Clock::TimeScale()));
  return {};
}

// Sends the image's head bare, then each whole kWriteBlockSize block behind a WriteHeader
// addressed to kImageBaseAddress + offset, then the remainder behind a header carrying its shorter
// length; for 2.5 blocks there are headers at offset 0 and kWriteBlockSize plus one for the half
// block at 2 * kWriteBlockSize.
FlashResult ModemLink::ProgramImage(std::span<const std::uint8_t> image, ModemLinkEvents& events) {
  const auto size = static_cast<std::uint32_t>(image.size());
  const std::uint32_t blocks = size / kWriteBlockSize;
  const std::uint32_t rest = size % kWriteBlockSize;
  if (!OpenModem()) return FlashResult::Failed(res::TextId::ModemOpenFailed, "the port did not open for programming");
  events.Progress(ModemPhase::Programming, 0, 1);
  Log(platform::StrFormat("programming %u bytes at 0x%08X in %u blocks", size, kImageBaseAddress, blocks + (rest ? 1 : 0)));
  // Each failure closes the port and names the offset of the block whose header or data did not
  // go.
  const auto failed = [this](std::uint32_t offset) {
    CloseModem();
    return FlashResult::Failed(res::TextId::ModemWriteFailed, platform::StrFormat("writing at offset %u failed", offset));
  };
  // The head goes before any header, and these bytes are sent again inside block 0 below; an image
  // shorter than kImageHeadSize is sent whole.
  if (!WriteModem(image.first(std::min<std::size_t>(kImageHeadSize, image.size())))) return failed(0);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::uint32_t offset = kWriteBlockSize * i;
    if (!WriteModem(Bytes(WriteHeader(static_cast<std::uint16_t>(kWriteBlockSize), kImageBaseAddress + offset))) ||
        !WriteModem(image.subspan(offset, kWriteBlockSize))) {
      return failed(offset);
    }
    // Reports progress on every 15th block, starting with block 0 at offset 0.
    if (i % 15 == 0) events.Progress(ModemPhase::Programming, offset, size);
  }
  if (rest != 0) {
    const std::uint32_t offset = kWriteBlockSize * blocks;
    if (!WriteModem(Bytes(WriteHeader(static_cast<std::uint16_t>(rest), kImageBaseAddress + offset))) ||
        !WriteModem(image.subspan(offset, rest))) {
      return failed(offset);
    }
  }
  CloseModem();
  Log("programming done");
  return {};
}

}  // namespace modem
