// The scan of a loaded image for its version block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fake_host.h"
#include "firmware/firmware_versions.h"
#include "fixtures.h"

using firmware::CFirmwareVersions;

namespace {

class ImageScan : public ::testing::Test {
 protected:
  // Each test passes a byte vector here, and the fixture's host records every log line, refusal
  // and information box the scan produces.
  bool Scan(const Bytes& image) { return versions.scan_image_versions(image.data(), image.size()); }

  FakeHost host;
  // versions is built from host, and members are constructed in declaration order, so host must be
  // declared first.
  CFirmwareVersions versions{host};
};

TEST_F(ImageScan, ParsesTheWholeVersionBlock) {
  host.file_path = "image.bin";
  ASSERT_TRUE(Scan(ValidImage()));

  const auto& bsp = versions.m_binBsp;
  EXPECT_TRUE(bsp.valid);
  // The BSP text is read one character per field: S, 9, A, A, then the hardware zeros, then 1.2.3
  // after the V.
  EXPECT_EQ(bsp.base, 'S');
  EXPECT_EQ(bsp.standard, '9');
  EXPECT_EQ(bsp.type, 'A');
  EXPECT_EQ(bsp.variant, 'A');
  for (int hw : bsp.hw) EXPECT_EQ(hw, '0');
  EXPECT_EQ(bsp.major, 1u);
  EXPECT_EQ(bsp.minor, 2u);
  EXPECT_EQ(bsp.build, 3u);

  const auto& stack = versions.m_binStack;
  EXPECT_TRUE(stack.valid);
  // The VEL NORMAL text gives type 2 and mode 1, while the TLM text in the next test gives type 1.
  EXPECT_EQ(stack.type, 2);
  EXPECT_EQ(stack.mode, 1);
  EXPECT_EQ(std::string(stack.text), kGoodStack);
  // The three version parts are packed into one number, so 1.4.2 becomes 142.
  EXPECT_EQ(stack.major * 100 + stack.minor * 10 + stack.build, 142u);

  const auto& mmi = versions.m_binMmi;
  EXPECT_TRUE(mmi.valid);
  EXPECT_TRUE(mmi.time_valid);
  // time_valid and year come from the build time at the end of the MMI text.
  EXPECT_EQ(mmi.year, 2016);

  EXPECT_STREQ(versions.m_szBinaryNvVer, "0102");
  EXPECT_TRUE(host.refusals.empty());
  // A passing scan leaves the chosen path as it was.
  EXPECT_EQ(host.file_path, "image.bin");

  // The log lines in the scan's order, with their colours.
  const std::vector<std::pair<std::string, platform::COLORREF>> expected = {
      {"@@Binary BSP ver : S9AA0000000 V1.2.3\n", 0xFF},
      {"@@Binary MMI ver : " + std::string(kGoodStack) + "\n", 0xFF},
      {"@@Binary ver : " + std::string(kGoodMmi) + "\n", 0xFF},
      {"@@Binary NV ver : NV_VER0102\n", 0xFF},
      {"bianry MMI version check parse bsp ver : pass\n", 0},
      {"bianry MMI NV version check parse bsp ver : pass\n", 0},
      {"@@ZBinary boot = VEL\n", 0xFF},
      {"bianry check parse bsp ver : pass\n", 0},
      {"Velmora_VZ Stack S/W Image loaded\n", 0},
  };
  // The count is asserted first, so the indexed loop cannot read past the recorded lines.
  ASSERT_EQ(host.logs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(host.logs[i].text, expected[i].first);
    EXPECT_EQ(host.logs[i].colour, expected[i].second) << expected[i].first;
    EXPECT_EQ(host.logs[i].kind, platform::LOG_PLAIN);
  }
}

TEST_F(ImageScan, TheLastMatchOfEachWordWins) {
  Bytes image = ValidImage(8192);
  auto put = [&](std::size_t at, std::string_view text) { std::copy(text.begin(), text.end(), image.begin() + at); };
  // A second marker at 3000 carries a TLM stack of 9.8.7, while the block at 1000 has VEL 1.4.2:
  // the later copy must be parsed.
  put(3000, kStackMarker);
  put(3000 + kStackMarker.size(), "VZ_SOC_TYPE_TLM_NORMAL_V9.8.7");
  put(4000, " SOCMN_3.1.7_GL_VL_");  // shares the MMI slot with "VZM_v" at 1500
  put(5000, "NV_VER0203");
  ASSERT_TRUE(Scan(image));
  EXPECT_EQ(versions.m_binStack.type, 1);
  EXPECT_EQ(versions.m_binStack.major, 9u);
  EXPECT_EQ(versions.m_binMmi.major, 3u);
  // mode 2 comes from the SOCMN text at 4000, not from the VZM_v text at 1500.
  EXPECT_EQ(versions.m_binMmi.mode, 2);
  EXPECT_STREQ(versions.m_szBinaryNvVer, "0203");
}

TEST_F(ImageScan, AMarkerNeeds38BytesOfImageFromItsStart) {
  for (const std::size_t tail : {38u, 37u}) {
    Bytes image = ValidImage(4096);
    // Clearing bytes 1000 to 1099 removes the valid block's marker and stack text, so only the
    // marker at 5000 can fill the stack slot.
    std::fill(image.begin() + 1000, image.begin() + 1100, 0);  // the stack text at 1000 is gone
    // The image ends 38 or 37 bytes after the marker's start. With 38 bytes, the V at 5036 is
    // copied; with 37, it still lies in the image but the slot stays empty.
    image.resize(5000 + tail, 0);
    std::copy(kStackMarker.begin(), kStackMarker.end(), image.begin() + 5000);
    image[5000 + 36] = 'V';  // "VZ_SOC..." cut short: the slot still begins with "V"
    host.Clear();
    host.file_path = "x";
    // The result is ignored, because only the stack slot's first character matters here.
    Scan(image);
    EXPECT_EQ(versions.m_szStackText[0], tail == 38 ? 'V' : 0) << tail;
  }
}

TEST_F(ImageScan, AWordIsFoundAtEveryOffsetUpToTheLast) {
  // Offsets of every alignment, just before the BSP offset and up to size - 38, for sizes
  // that leave every length of tail.
  for (std::size_t size = 4096; size < 4096 + 8; ++size) {
    // The word is put 40, 39 and 38 bytes before the end, since size - 38 is the last offset a
    // word can be found at.
    std::vector<std::size_t> offsets = {size - 40, size - 39, size - 38};
    for (std::size_t at = 72; at <= 80; ++at) offsets.push_back(at);  // "VZM_v" at 80 ends at 84
    // Offsets 3000 to 3007 cover every alignment modulo 8.
    for (std::size_t at = 3000; at < 3008; ++at) offsets.push_back(at);
    for (const std::size_t at : offsets) {
      Bytes image = ValidImage(size);
      std::fill(image.begin() + 1500, image.begin() + 1600, 0);  // the only MMI word is ours
      const std::string_view word = "VZM_v";
      std::copy(word.begin(), word.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
      host.Clear();
      ASSERT_TRUE(Scan(image)) << size << " " << at;
      // size - at is at least 38 for every offset tried, so 20 bytes are compared each time.
      const std::size_t compared = std::min<std::size_t>(20, size - at);
      EXPECT_EQ(std::memcmp(versions.m_szMmiText, image.data() + at, compared), 0) << size << " " << at;
    }
  }
}

TEST_F(ImageScan, ShortImagesHaveNoBspText) {
  // 123 bytes is the shortest image whose scan reaches offset 85.
  for (const std::size_t size : {0u, 37u, 122u, 123u}) {
    ImageBuilder image(size);
    // 123 is 85 + 38, the same 38-byte window a word needs from its start.
    if (size >= 123) image.Put(85, "S9AA0000000 V1.2.3");
    host.Clear();
    host.file_path = "x";
    EXPECT_FALSE(Scan(image.bytes())) << size;
    ASSERT_FALSE(host.refusals.empty());
    // Sizes from 123 up parse the BSP and refuse with 138, as the missing-marker row of the table
    // does. Shorter images refuse with 137.
    EXPECT_EQ(host.refusals[0], size >= 123 ? 138 : 137) << size;
    EXPECT_EQ(versions.m_binBsp.valid, size >= 123) << size;
  }
}

TEST_F(ImageScan, NothingOfAnEarlierImageSurvives) {
  ASSERT_TRUE(Scan(ValidImage()));
  // The second image has only a BSP, so every field the first scan filled must be reset rather
  // than kept.
  ImageBuilder bare(4096);
  bare.Put(85, kGoodBsp);
  host.file_path = "x";
  EXPECT_FALSE(Scan(bare.bytes()));
  EXPECT_FALSE(versions.m_binMmi.valid);
  EXPECT_FALSE(versions.m_binStack.valid);
  EXPECT_STREQ(versions.m_szBinaryNvVer, "");
  EXPECT_STREQ(versions.m_szStackText, "");
}

struct Refusal {
  const char* label;
  int dev_mode;
  std::string bsp;
  std::string stack;  // the text behind the marker; empty: no marker
  std::intptr_t text;
  std::vector<std::string> logs;  // lines that must be logged, in order
  bool path_cleared;
};

// Each row builds a 4096-byte image with the row's BSP and stack texts and a good MMI text, and
// expects exactly one refusal.
class ImageScanRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ImageScanRefusal, PostsItsTextAndLogs) {
  const Refusal& c = GetParam();
  FakeHost host;
  host.dev_mode = c.dev_mode;
  host.file_path = "chosen.bin";
  CFirmwareVersions versions(host);
  ImageBuilder image(4096);
  image.Put(85, c.bsp).Put(1500, kGoodMmi);
  // 1036 is directly behind the 36-byte marker at 1000.
  if (!c.stack.empty()) image.Put(1000, kStackMarker).Put(1036, c.stack);

  EXPECT_FALSE(versions.scan_image_versions(image.bytes().data(), image.bytes().size()));
  EXPECT_EQ(host.refusals, std::vector<std::intptr_t>{c.text});
  // Only the rows with a foreign or missing stack marker in normal mode clear the chosen path.
  EXPECT_EQ(host.file_path.empty(), c.path_cleared);
  EXPECT_TRUE(host.info_boxes.empty());
  auto from = host.logs.begin();
  for (const std::string& line : c.logs) {
    // The search restarts from the last match, so the lines must appear in the listed order, with
    // other lines allowed between them.
    from = std::find_if(from, host.logs.end(), [&](const LogLine& l) { return l.text == line; });
    ASSERT_NE(from, host.logs.end()) << line;
    EXPECT_EQ(from->colour, 0xFFu) << line;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ImageScanRefusal, ::testing::Values(
  Refusal{"bsp_s8", 0, "S8AA0000000 V1.2.3", std::string(kGoodStack), 137,
          {"WM_USER_BTN_CTRL BTN_ENABLE IDS_WRONG_BSP_VER occur\n"}, false},
  Refusal{"bsp_t9", 0, "T9AA0000000 V1.2.3", std::string(kGoodStack), 137,
          {"WM_USER_BTN_CTRL BTN_ENABLE IDS_WRONG_BSP_VER occur\n"}, false},
  Refusal{"foreign_stack", 0, std::string(kGoodBsp), "AB_SOC_TYPE_VEL_NORMAL_V1", 138,
          {"Wrong Image loaded, Delimiter[0]=[41],Delimiter[1]=[42],Delimiter[2]=[5f],"}, true},
  Refusal{"no_stack_marker", 0, std::string(kGoodBsp), "", 138,
          {"Wrong Image loaded, Delimiter[0]=[00],Delimiter[1]=[00],Delimiter[2]=[00],"}, true},
  Refusal{"foreign_stack_dev_mode", 1, std::string(kGoodBsp), "AB_SOC_TYPE_VEL_NORMAL_V1", 153,
          {"parse_binary_stack_version fail 1\n", "failed to binary parsing - 1\n"}, false},
  Refusal{"unknown_stack_type", 0, std::string(kGoodBsp), "VZ_SOC_TYPE_ABC_NORMAL_V1", 153,
          {"parse_binary_stack_version fail 2\n", "failed to binary parsing - 1\n"}, false}
), [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(ImageScan, DevelopmentModeAsksForTheInformationBox) {
  // In development mode the final image-loaded line gives way to one information box holding the
  // MMI, stack and boot texts.
  host.dev_mode = 1;
  ASSERT_TRUE(Scan(ValidImage()));
  ASSERT_EQ(host.info_boxes.size(), 1u);
  EXPECT_EQ(host.info_boxes[0], " <<< Binary Version Information >>>\n\n MMI Ver: " + std::string(kGoodMmi) +
                                    "\n\n Stack Ver : " + std::string(kGoodStack) +
                                    "\n\n Boot Ver : " + std::string(kGoodBsp));
  EXPECT_FALSE(host.Logged("Velmora_VZ Stack S/W Image loaded\n"));
}

// With no MMI or NV text the scan still passes, and it logs fail for both checks.
TEST_F(ImageScan, MissingMmiAndNvTextsDoNotStopTheScan) {
  ImageBuilder image(4096);
  image.Put(85, kGoodBsp).Put(1000, kStackMarker).Put(1036, kGoodStack);
  ASSERT_TRUE(Scan(image.bytes()));
  EXPECT_FALSE(versions.m_binMmi.valid);
  EXPECT_STREQ(versions.m_szBinaryNvVer, "");
  EXPECT_TRUE(host.Logged("bianry MMI version check parse bsp ver : fail\n"));
  EXPECT_TRUE(host.Logged("bianry MMI NV version check parse bsp ver : fail\n"));
}

TEST_F(ImageScan, EightBitTextsAreLoggedAsLatin1) {
  Bytes image = ValidImage();
  // The byte 0xE9 after the BSP text is logged as its two-byte UTF-8 form, C3 A9, which shows that
  // texts are read as Latin-1.
  const std::string bsp = "S9AA0000000 V1.2.3 \xE9";
  std::copy(bsp.begin(), bsp.end(), image.begin() + 85);
  ASSERT_TRUE(Scan(image));
  EXPECT_TRUE(host.Logged("@@Binary BSP ver : S9AA0000000 V1.2.3 \xC3\xA9\n"));
}

}  // namespace
