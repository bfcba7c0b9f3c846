/*
 * Checks the parsing of an old binary image and of the handset's version answer, and the rules
 * that compare the two. Image and Answer build inputs with their fields at fixed offsets.
 * ParseOldBinary and ParseVersionAnswer turn these inputs into fixed-size field arrays, and
 * ApplyVersionRules compares the two results into a warning, a flag that disables start, and a
 * boot difference. MarkerWithin and MatchKnownModem are checked on their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modem/modem_link.h"
#include "modem/old_binary.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Grows the buffer first when it ends short of the text. No terminating zero is copied, so callers
// append '\0' where a field needs one.
void Put(Bytes& bytes, std::size_t offset, const std::string& text) {
  if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size());
  std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// An old binary: header, a version block after " VZ_" and the boot text at 0x8000.
Bytes Image(const std::string& version, const std::string& second = "MMI_0000001", const std::string& third = "20160321",
            const std::string& nv = "NV_01.0000", const std::string& boot = "DW_VER1.00") {
  // The extra 64 bytes after 0x8000 make room for the boot text, and every byte left unwritten
  // stays 0xFF.
  Bytes image(0x8000 + 64, 0xFF);
  Put(image, 28, "Velmora VZ New LCD");
  const std::size_t p = 200;
  // The blank lands at 199 and the version at 200. A 13-character version fills 200 to 212, then
  // the second field starts at 215, the third at 227 and the NV text at 239.
  Put(image, p - 1, " " + version);
  Put(image, p + 15, second);
  Put(image, p + 27, third);
  Put(image, p + 39, nv + std::string(1, '\0'));
  Put(image, 0x8000, boot + std::string(1, '\0'));
  return image;
}

// The handset's AT+SYSVer answer with the version starting at `at`.
Bytes Answer(const std::string& version, std::size_t at = 2, const std::string& second = "MMI_0000001",
             const std::string& third = "20160321", const std::string& boot = "DW_VER1.00") {
  // The fields sit relative to `at`: with the default 2, the version is at 2, the second field at
  // 16 and the third at 28. The boot text is always at 45, whatever `at` is.
  Bytes answer(64, ' ');
  Put(answer, 0, "\r\n");
  Put(answer, at, version);
  Put(answer, at + 14, second);
  Put(answer, at + 26, third);
  Put(answer, 45, boot);
  return answer;
}

TEST(OldBinary, ReadsHeaderVersionBlockAndBootText) {
  const modem::OldBinaryInfo info = modem::ParseOldBinary(Image("VZ_1.23_SATVL"));
  EXPECT_TRUE(info.headerOk);
  ASSERT_TRUE(info.markerFound);
  EXPECT_EQ(std::string(info.fields.version.data(), 13), "VZ_1.23_SATVL");
  EXPECT_EQ(std::string(info.fields.second.data(), 11), "MMI_0000001");
  EXPECT_EQ(std::string(info.fields.third.data(), 8), "20160321");
  EXPECT_EQ(std::string(info.nvText.data(), 10), "NV_01.0000");
  // Eleven bytes are compared, so the zero after the ten-character boot text is part of what must
  // have been read.
  EXPECT_EQ(std::string(info.bootText.data(), 11), std::string("DW_VER1.00") + '\0');
}

TEST(OldBinary, RefusesWrongHeaderAndFindsNoMarkerWhereThereIsNone) {
  Bytes wrong = Image("VZ_1.23_SATVL");
  // Lowering a single letter of the header text at 28 is enough to fail the header check.
  wrong[28] = 'v';
  EXPECT_FALSE(modem::ParseOldBinary(wrong).headerOk);
  // The header text would run from 28 to 46, past the end of 40 bytes, so the header is refused.
  EXPECT_FALSE(modem::ParseOldBinary(Bytes(40, 0)).headerOk);

  Bytes noMarker(0x9000, 0);
  Put(noMarker, 28, "Velmora VZ New LCD");
  // The header is good, but without a blank before it this version text is not taken as the
  // marker.
  Put(noMarker, 100, "VZ_1.23_SATVL");  // no blank before it
  const modem::OldBinaryInfo info = modem::ParseOldBinary(noMarker);
  EXPECT_TRUE(info.headerOk);
  EXPECT_FALSE(info.markerFound);

  // A marker too close to the end to hold its block is none either (nothing read past the end).
  Bytes shortBlock(100, 0);
  Put(shortBlock, 28, "Velmora VZ New LCD");
  // With the blank at 60, the version starts at 61 and the NV text would start at 100, the
  // buffer's end, so the block does not fit.
  Put(shortBlock, 60, " VZ_1.23");
  EXPECT_FALSE(modem::ParseOldBinary(shortBlock).markerFound);
}

TEST(HandsetVersionAnswer, FieldsFollowTheFirstVzWithinThirteenPositions) {
  // Here "VZ_" starts at 2, inside the first 13 bytes, so the fields are read from there.
  const modem::HandsetVersion at2 = modem::ParseVersionAnswer(Answer("VZ_1.10_SATVL"));
  EXPECT_EQ(std::string(at2.fields.version.data(), 13), "VZ_1.10_SATVL");
  EXPECT_EQ(std::string(at2.fields.second.data(), 11), "MMI_0000001");
  EXPECT_EQ(std::string(at2.bootText.data(), 10), "DW_VER1.00");

  // Without "VZ_" in the first 13 bytes the fields are read from position 13 on.
  Bytes none(64, 'x');
  // No "VZ_" appears anywhere in this answer, so the version field is read from position 13.
  Put(none, 13, "ABCDEFGHIJKLM");
  EXPECT_EQ(std::string(modem::ParseVersionAnswer(none).fields.version.data(), 13), "ABCDEFGHIJKLM");
  // A short answer is zero-filled, never read past.
  EXPECT_EQ(modem::ParseVersionAnswer(Bytes{'O', 'K'}).bootText[0], 0);
}

TEST(VersionRules, DecideByVersionFieldsEditionAndDigits) {
  struct Case {
    const char* name;
    std::string handset, image;
    std::string handsetSecond;
    res::TextId warning;
    bool disableStart;
  };
  // The digits decide: a handset at 1.24 against an image at 1.23 warns and disables start, but
  // equal digits with one other character give no warning. The same version with the same second
  // field only warns, while another second field passes. A handset edition of AT is refused, and a
  // VL handset with an image of another edition passes.
  const Case cases[] = {
      {"same version, same fields", "VZ_1.23_SATVL", "VZ_1.23_SATVL", "MMI_0000001", res::TextId::ModemSameVersion, false},
      {"same version, other second field", "VZ_1.23_SATVL", "VZ_1.23_SATVL", "MMI_0000002", res::TextId::None, false},
      {"image newer", "VZ_1.22_SATVL", "VZ_1.23_SATVL", "MMI_0000001", res::TextId::None, false},
      {"image older at the last digit", "VZ_1.24_SATVL", "VZ_1.23_SATVL", "MMI_0000001", res::TextId::ModemLowerVersion, true},
      {"image older at the first digit", "VZ_2.00_SATVL", "VZ_1.99_SATVL", "MMI_0000001", res::TextId::ModemLowerVersion, true},
      {"equal digits, other text", "VZ_1.23xSATVL", "VZ_1.23_SATVL", "MMI_0000001", res::TextId::None, false},
      {"handset edition AT", "VZ_1.23_SATAT", "VZ_1.23_SATVL", "MMI_0000001", res::TextId::ModemForeignEdition, true},
      {"handset edition VL, image other", "VZ_1.23_SATVL", "VZ_1.23_SATXX", "MMI_0000001", res::TextId::None, false},
  };
  for (const Case& c : cases) {
    // Only the handset's second field varies here, and the boot texts stay equal, so bootDiffers
    // is false in every case.
    const modem::VersionVerdict verdict = modem::ApplyVersionRules(
        modem::ParseVersionAnswer(Answer(c.handset, 2, c.handsetSecond)), modem::ParseOldBinary(Image(c.image)));
    EXPECT_EQ(verdict.warning, c.warning) << c.name;
    EXPECT_EQ(verdict.disableStart, c.disableStart) << c.name;
    EXPECT_FALSE(verdict.bootDiffers) << c.name;
  }
}

TEST(VersionRules, BootTextDiffersFromTheImagesElevenBytes) {
  const auto image = modem::ParseOldBinary(Image("VZ_1.23_SATVL"));
  // The handset's boot text differs from the image's only in its last character.
  EXPECT_TRUE(modem::ApplyVersionRules(modem::ParseVersionAnswer(Answer("VZ_1.22_SATVL", 2, "MMI_0000001", "20160321",
                                                                        "DW_VER1.01")),
                                       image)
                  .bootDiffers);
  // The image's eleventh byte must be the zero after the handset's ten.
  Bytes noZero = Image("VZ_1.23_SATVL");
  // Byte 0x8000 + 10 is the image's terminating zero, so replacing it counts as a difference even
  // though the first ten bytes match.
  noZero[0x8000 + 10] = 'X';
  EXPECT_TRUE(modem::ApplyVersionRules(modem::ParseVersionAnswer(Answer("VZ_1.22_SATVL")), modem::ParseOldBinary(noZero))
                  .bootDiffers);
}

// A marker starting at 24 is accepted but one starting at 25 is not, so only start positions up to
// 24 are searched.
TEST(ModemAnswers, MarkerCountsAtPosition24NotAt25) {
  Bytes answer(30, ' ');
  Put(answer, 24, "EK");
  EXPECT_TRUE(modem::MarkerWithin(answer, "EK"));
  Bytes later(30, ' ');
  Put(later, 25, "EK");
  EXPECT_FALSE(modem::MarkerWithin(later, "EK"));
  // A one-byte answer cannot hold a two-byte marker, so the result is false.
  EXPECT_FALSE(modem::MarkerWithin(Bytes{'E'}, "EK"));  // never read past the answer
}

// A description matches when it begins with a known name in full, so a trailing "#2" still
// matches. A ten-character beginning or an empty text matches nothing.
TEST(KnownModems, DescriptionsMatchByTheirWholeNameAsPrefix) {
  ASSERT_NE(modem::MatchKnownModem("Velmora VZ USB Modem #2"), nullptr);
  EXPECT_STREQ(modem::MatchKnownModem("Velmora VZ USB Modem #2")->description, "Velmora VZ USB Modem");
  // countNeedsProbe is set for this name and clear for the next one, so the flag belongs to each
  // entry and not to the shared beginning of their names.
  EXPECT_TRUE(modem::MatchKnownModem("Velmora VZ USB Modem")->countNeedsProbe);
  EXPECT_FALSE(modem::MatchKnownModem("Velmora RK-4410 USB Modem")->countNeedsProbe);
  EXPECT_EQ(modem::MatchKnownModem("Velmora VZ"), nullptr);
  EXPECT_EQ(modem::MatchKnownModem(""), nullptr);
}

}  // namespace
