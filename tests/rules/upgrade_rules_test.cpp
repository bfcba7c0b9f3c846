// The eligibility rules in the dialogue's order: one row per line of the decision table, the
// build date-time comparisons, and the development-mode and start-option variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "environment.h"
#include "firmware/upgrade_rules.h"
#include "res/messages.h"
#include "rules_host.h"

namespace {

using firmware::bsp_info_s;
using firmware::CFirmwareImage;
using firmware::CFirmwareVersions;
using firmware::CUpgradeRules;
using firmware::version_info_s;
using rulestest::Message;
using rulestest::RulesHost;

// The stack part starts kBoot bytes into the image. 0x20000 is two 65536-byte segments, which with
// the three stack segments makes the five in the log lines.
constexpr std::uint64_t kBoot = 0x20000;
constexpr std::uint64_t kImageSize = kBoot + 3 * 65536;  // 3 stack segments, 5 in all

// Marks the record valid and sets the numbers, leaving the date, type and mode as they were.
// SetDate below does the same for time_valid and the date-time.
void SetVersion(version_info_s& v, std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  v.valid = true;
  v.major = major;
  v.minor = minor;
  v.build = build;
}

void SetDate(version_info_s& v, int year, int month, int day, int hour, int minute, int second) {
  v.time_valid = true;
  v.year = year;
  v.month = static_cast<std::uint8_t>(month);
  v.day = static_cast<std::uint8_t>(day);
  v.hour = static_cast<std::uint8_t>(hour);
  v.minute = static_cast<std::uint8_t>(minute);
  v.second = static_cast<std::uint8_t>(second);
}

// A boot record in which only major varies. Base, standard, type, variant, the hw characters,
// minor and build are fixed, so the image and handset records agree unless a row changes them.
bsp_info_s Bsp(std::uint32_t major) {
  bsp_info_s b{};
  b.valid = true;
  b.base = 'S';
  b.standard = '9';
  b.type = 'A';
  b.variant = 'A';
  std::fill(std::begin(b.hw), std::end(b.hw), '0');
  b.major = major;
  b.minor = 2;
  b.build = 3;
  return b;
}

// An image and a handset that agree in everything but the MMI version, which the image has
// newer: the rules let the stack part go.
struct Bench {
  // buffer_ is declared before the other members, so it exists when the body points image_ at it.
  // Both MMI records share type 2, mode 1 and one build time. The image has 2.15.0 against the
  // handset's 2.14.9, the stacks are both 1.4.2, and the boot majors are both 2.
  Bench() : versions_(host_), image_(host_, versions_), rules_(host_, versions_, image_) {
    image_.m_pImageBase = buffer_.data();
    image_.m_nImageSize = buffer_.size();
    for (version_info_s* mmi : {&versions_.m_binMmi, &versions_.m_tgtMmi}) {
      mmi->type = 2;
      mmi->mode = 1;
      SetDate(*mmi, 2016, 3, 21, 14, 5, 9);
    }
    SetVersion(versions_.m_binMmi, 2, 15, 0);
    SetVersion(versions_.m_tgtMmi, 2, 14, 9);
    SetVersion(versions_.m_binStack, 1, 4, 2);
    SetVersion(versions_.m_tgtStack, 1, 4, 2);
    versions_.m_binBsp = Bsp(2);
    versions_.m_tgtBsp = Bsp(2);
  }

  // Only presence among the log texts is checked. Order and colour are ignored.
  bool HasLine(const std::string& text) const {
    const auto texts = host_.LogTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kImageSize);
  RulesHost host_;
  CFirmwareVersions versions_;
  CFirmwareImage image_;
  CUpgradeRules rules_;
};

// What the rules leave in the image's send window. kUntouched means no send pointer and setup mode
// never set. kStack means only the part after kBoot, with setup mode 0. kWhole means the whole
// image, with setup mode 1.
enum class Window { kUntouched, kStack, kWhole };

// setup changes a fresh bench. go_on is RunUpgradeRules' expected result. refusals are (buttons,
// text number) pairs of WM_USER_BTN_CTRL. asked says whether the yes/no question goes out. Each
// entry in lines must appear somewhere in the log.
struct Row {
  const char* name;
  std::function<void(CFirmwareVersions&, RulesHost&, CFirmwareImage&)> setup;
  bool go_on;
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> refusals;  // WM_USER_BTN_CTRL (buttons, text)
  bool asked;
  Window window;
  std::vector<std::string> lines;  // among the log lines
};

// Buttons re-enabled with the refusal, or left disabled. Only the development-mode boot row
// expects kOff.
const std::uintptr_t kOn = msg::BTN_ENABLE;
const std::uintptr_t kOff = msg::BTN_DISABLE;

// Rows by rule. An MMI mismatch refuses with 152 and a lower image with 151, though development
// mode or downgrade permission goes on. Equal versions with equal times ask the question. Stack
// findings are only logged. A boot base, standard, type or hw mismatch refuses, as do unknown
// records, an older image bootloader, and an image with no stack part. Forced boot turns most of
// these into sending the whole image while still recording the refusal.
const Row kDecisionTable[] = {
    // MMI rule
    {"mmi handset record not valid", [](auto& v, auto&, auto&) { v.m_tgtMmi.valid = false; },
     false, {{kOn, 152}}, false, Window::kUntouched, {"@@check_mmi_version false\n"}},
    {"mmi image record not valid", [](auto& v, auto&, auto&) { v.m_binMmi.valid = false; },
     false, {{kOn, 152}}, false, Window::kUntouched, {}},
    {"mmi firm token only in the image", [](auto& v, auto&, auto&) { v.m_tgtMmi.type = 0; },
     false, {{kOn, 152}}, false, Window::kUntouched, {}},
    {"mmi mode differs", [](auto& v, auto&, auto&) { v.m_tgtMmi.mode = 2; },
     false, {{kOn, 152}}, false, Window::kUntouched, {}},
    {"mmi unknown, downgrade enabled",
     [](auto& v, auto& h, auto&) { v.m_tgtMmi.valid = false; h.m_nAllowDowngrade = 1; },
     true, {{kOn, 152}}, false, Window::kStack, {"@@강제 업그레이드 합니다\n"}},
    {"mmi image higher, whatever the dates",
     [](auto& v, auto&, auto&) { SetDate(v.m_binMmi, 2010, 1, 1, 0, 0, 0); },
     true, {}, false, Window::kStack, {"binary mmi ver [2][15][0]\n", "target mmi ver [2][14][9]\n"}},
    {"mmi minor decides before build, numerically",
     [](auto& v, auto&, auto&) { SetVersion(v.m_tgtMmi, 2, 9, 99); },
     true, {}, false, Window::kStack, {}},
    {"mmi image lower", [](auto& v, auto&, auto&) { SetVersion(v.m_tgtMmi, 2, 15, 1); },
     false, {{kOn, 151}}, false, Window::kUntouched,
     {"MMI version is lower than Binary version. Downgrade is not allowed\n", "@@check_mmi_version false\n"}},
    {"mmi image lower, development mode",
     [](auto& v, auto& h, auto&) { SetVersion(v.m_tgtMmi, 3, 0, 0); h.m_nDevMode = 1; },
     true, {}, false, Window::kStack, {"Development mode enable. force down-grade"}},
    {"mmi image lower, downgrade enabled",
     [](auto& v, auto& h, auto&) { SetVersion(v.m_tgtMmi, 3, 0, 0); h.m_nAllowDowngrade = 1; },
     true, {{kOn, 151}}, false, Window::kStack, {"@@강제 업그레이드 합니다\n"}},
    {"mmi same build, user says yes",
     [](auto& v, auto& h, auto&) { SetVersion(v.m_tgtMmi, 2, 15, 0); h.answer = msg::kIdYes; },
     true, {}, true, Window::kStack,
     {"MMI 버전과 컴파일 시간이 같음", "동일 버전, 사용자가 업그레이드 계속 요구"}},
    {"mmi same build, user says no",
     [](auto& v, auto& h, auto&) { SetVersion(v.m_tgtMmi, 2, 15, 0); h.answer = msg::kIdNo; },
     false, {}, true, Window::kUntouched, {"동일 버전 사용자가 업그레이드 안하도록 요구"}},
    {"mmi same build, user says no, downgrade enabled",
     [](auto& v, auto& h, auto&) {
       SetVersion(v.m_tgtMmi, 2, 15, 0);
       h.m_nAllowDowngrade = 1;
     },
     true, {}, true, Window::kStack, {"@@강제 업그레이드 합니다\n"}},
    {"mmi same version, image built a second later",
     [](auto& v, auto&, auto&) {
       SetVersion(v.m_tgtMmi, 2, 15, 0);
       SetDate(v.m_binMmi, 2016, 3, 21, 14, 5, 10);
     },
     true, {}, false, Window::kStack, {"MMI 버전 같지만, 컴파일 시간이 유효"}},
    {"mmi same version, image built earlier",
     [](auto& v, auto&, auto&) {
       SetVersion(v.m_tgtMmi, 2, 15, 0);
       SetDate(v.m_binMmi, 2016, 3, 21, 14, 5, 8);
     },
     true, {}, false, Window::kStack, {}},
    {"mmi same version, January 31 before February 3",
     [](auto& v, auto&, auto&) {
       SetVersion(v.m_tgtMmi, 2, 15, 0);
       SetDate(v.m_binMmi, 2016, 1, 31, 23, 0, 0);
       // The versions match, and 2016-01-31 23:00 and 2016-02-03 01:00 differ, so the handset's
       // later build time still lets the image go without a question.
       SetDate(v.m_tgtMmi, 2016, 2, 3, 1, 0, 0);
     },
     true, {}, false, Window::kStack, {}},
    {"mmi same version, neither date parsed counts as the same",
     [](auto& v, auto&, auto&) {
       SetVersion(v.m_tgtMmi, 2, 15, 0);
       SetDate(v.m_binMmi, 0, 0, 0, 0, 0, 0);
       SetDate(v.m_tgtMmi, 0, 0, 0, 0, 0, 0);
       // With both time_valid flags false the times count as equal, so the question is asked. The
       // default answer 7 is not kIdYes, so the rules stop.
       v.m_binMmi.time_valid = v.m_tgtMmi.time_valid = false;
     },
     false, {}, true, Window::kUntouched, {}},

    // Stack rule: logged only
    {"stack image lower", [](auto& v, auto&, auto&) { SetVersion(v.m_tgtStack, 1, 5, 0); },
     true, {}, false, Window::kStack,
     {"binary stack ver [1][4][2]\n", "target stack ver [1][5][0]\n",
      "S/W version is lower than Binary version. Downgrade is not allowed\n"}},
    {"stack both unknown",
     [](auto& v, auto&, auto&) { v.m_binStack.valid = v.m_tgtStack.valid = false; },
     true, {}, false, Window::kStack,
     {"Velmora VZ stack version and Binary stack version is unknown. Can't Upgrade\n"}},
    {"stack image unknown", [](auto& v, auto&, auto&) { v.m_binStack.valid = false; },
     true, {}, false, Window::kStack, {"Binary stack version is unknown. Can't Upgrade. Check Binary image\n"}},
    {"stack handset unknown", [](auto& v, auto&, auto&) { v.m_tgtStack.valid = false; },
     true, {}, false, Window::kStack, {"Velmora VZ stack version is unknown. Can't Upgrade. contact QOVA\n"}},
    {"stack forced", [](auto& v, auto& h, auto&) { v.m_tgtStack.valid = false; h.m_nForceStack = 1; },
     true, {}, false, Window::kStack, {"Stack 강제 업그레이드\n"}},
    {"emergency handset: no mmi rule, the boot rule decides",
     [](auto& v, auto&, auto&) {
       // The handset's MMI record is emptied and not valid, yet no 152 refusal follows. An
       // emergency stack record skips the MMI rule, and the equal boot records then give the stack
       // window.
       v.m_tgtMmi = {};
       v.m_tgtStack = {};
       v.m_tgtStack.valid = v.m_tgtStack.emergency = true;
     },
     true, {}, false, Window::kStack, {"Velmora VZ EMERGENCY boot mode\n"}},

    // Boot and hardware rule
    {"boot base differs", [](auto& v, auto&, auto&) { v.m_tgtBsp.base = 'T'; },
     false, {{kOn, 156}}, false, Window::kUntouched,
     {"Velmora_VZ Base Miss match, check BINARY\n", "@@check_bsp_version false\n"}},
    {"boot standard differs", [](auto& v, auto&, auto&) { v.m_tgtBsp.standard = '8'; },
     false, {{kOn, 157}}, false, Window::kUntouched,
     {"Velmora_VZ standard information Miss match, check BINARY\n"}},
    {"boot type differs", [](auto& v, auto&, auto&) { v.m_tgtBsp.type = 'N'; },
     false, {{kOn, 158}}, false, Window::kUntouched, {"Velmora_VZ type Miss match, check BINARY\n"}},
    {"boot hw entry 4 differs", [](auto& v, auto&, auto&) { v.m_tgtBsp.hw[4] = '1'; },
     false, {{kOn, 171}}, false, Window::kUntouched,
     {"Velmora_VZ H/W[4] is miss-match. H/W upgrade is required \n"}},
    {"boot hw differs, bootloader forced", [](auto& v, auto& h, auto&) { v.m_tgtBsp.hw[0] = '1'; h.m_nForceBoot = 1; },
     true, {{kOn, 171}}, false, Window::kWhole,
     {"Bootloader 강제 업그레이드\n", "Bootloader 영역까지 전부 전송합니다 [5]\n"}},
    {"boot refusal in development mode keeps the buttons disabled",
     [](auto& v, auto& h, auto&) { v.m_tgtBsp.type = 'N'; h.m_nDevMode = 1; },
     false, {{kOff, 158}}, false, Window::kUntouched, {}},
    {"bootloader versions equal: stack only", [](auto&, auto&, auto&) {},
     true, {}, false, Window::kStack, {"Stack 영역만 전송합니다 [3]\n"}},
    {"variant, minor and build take no part",
     [](auto& v, auto&, auto&) {
       // Boot matching compares base, standard, type, hw and major only, so these changes alone
       // still give the stack window.
       v.m_tgtBsp.variant = 'B';
       v.m_tgtBsp.minor = 9;
       v.m_tgtBsp.build = 9;
     },
     true, {}, false, Window::kStack, {}},
    {"bootloader versions equal, bootloader forced", [](auto&, auto& h, auto&) { h.m_nForceBoot = 1; },
     true, {}, false, Window::kWhole, {"Stack 영역만 전송합니다 [3]\n", "Bootloader 강제 업그레이드\n"}},
    {"image bootloader newer", [](auto& v, auto&, auto&) { v.m_binBsp.major = 3; },
     true, {}, false, Window::kWhole,
     {"Binary[BootVer]=3\tTarget[BootVer]=2\n", "Bootloader 영역까지 전부 전송합니다 [5]\n"}},
    {"image bootloader older", [](auto& v, auto&, auto&) { v.m_tgtBsp.major = 3; },
     false, {{kOn, 160}}, false, Window::kUntouched,
     {"Binary[BootVer]=2\tTarget[BootVer]=3\n",
      "Velmora_VZ Bootloader version is higher than BINARY version. Downgrade is not allowed\n"}},
    {"image bootloader older, bootloader forced",
     [](auto& v, auto& h, auto&) { v.m_tgtBsp.major = 3; h.m_nForceBoot = 1; },
     true, {{kOn, 160}}, false, Window::kWhole, {"Bootloader 강제 업그레이드\n"}},
    {"boot both unknown", [](auto& v, auto&, auto&) { v.m_binBsp.valid = v.m_tgtBsp.valid = false; },
     false, {{kOn, 162}}, false, Window::kUntouched,
     {"Velmora_VZ Bootloader version and Binary Bootloader version is unknown. Can't Upgrade\n"}},
    {"boot image unknown", [](auto& v, auto&, auto&) { v.m_binBsp.valid = false; },
     false, {{kOn, 163}}, false, Window::kUntouched,
     {"Binary Bootloader version is unknown. Can't Upgrade. Check Binary image\n"}},
    {"boot handset unknown", [](auto& v, auto&, auto&) { v.m_tgtBsp.valid = false; },
     false, {{kOn, 164}}, false, Window::kUntouched,
     {"Velmora_VZ-MINI Bootloader version is unknown. Can't Upgrade. Reboot and reconnect Velmora VZ-MINI and "
      "try again\n"}},
    {"boot handset unknown, bootloader forced",
     [](auto& v, auto& h, auto&) { v.m_tgtBsp.valid = false; h.m_nForceBoot = 1; },
     true, {{kOn, 164}}, false, Window::kWhole, {}},
    // An image that ends with its bootloader area has no stack part to send alone.
    {"bootloader versions equal, image no longer than the bootloader area",
     [](auto&, auto&, auto& image) { image.m_nImageSize = kBoot; },
     false, {{kOn, 165}}, false, Window::kUntouched,
     {"Binary image holds no stack area after the bootloader, nothing to send\n"}},
    {"image no longer than the bootloader area, bootloader forced",
     [](auto&, auto& h, auto& image) { image.m_nImageSize = kBoot; h.m_nForceBoot = 1; },
     true, {{kOn, 165}}, false, Window::kWhole, {"Bootloader 영역까지 전부 전송합니다 [2]\n"}},
};

// Each row runs on a new bench. Refusals must match exactly and in order. The question is
// WM_USER_ASK_YESNO with lParam 204, sent only when asked. There is exactly one plain disconnect
// when the rules stop, and none when they go on.
TEST(Rules, DecisionTable) {
  for (const Row& row : kDecisionTable) {
    SCOPED_TRACE(row.name);
    Bench fresh;  // every row starts from the agreeing pair
    row.setup(fresh.versions_, fresh.host_, fresh.image_);
    EXPECT_EQ(fresh.rules_.RunUpgradeRules(), row.go_on);

    std::vector<Message> refusals;
    for (const auto& [buttons, text] : row.refusals) refusals.push_back({msg::WM_USER_BTN_CTRL, buttons, text});
    EXPECT_EQ(fresh.host_.refusals, refusals);
    const std::vector<Message> question{{msg::WM_USER_ASK_YESNO, 0, 204}};
    EXPECT_EQ(fresh.host_.sent, row.asked ? question : std::vector<Message>());
    EXPECT_EQ(fresh.host_.disconnects, row.go_on ? std::vector<int>{} : std::vector<int>{0});

    const auto& image = fresh.image_;
    switch (row.window) {
      case Window::kUntouched:
        EXPECT_EQ(image.m_pSendPtr, nullptr);
        EXPECT_EQ(fresh.host_.m_nSetupMode, -1);
        break;
      case Window::kStack:
        // For the stack window, kImageSize 0x50000 minus kBoot 0x20000 leaves 0x30000, which is
        // three 65536-byte segments.
        EXPECT_EQ(image.m_pSendPtr, image.m_pImageBase + kBoot);
        EXPECT_EQ(image.m_nSendSize, image.m_nImageSize - kBoot);
        EXPECT_EQ(image.m_nTotalSegments, 3u);
        EXPECT_EQ(fresh.host_.m_nSetupMode, 0);
        break;
      case Window::kWhole:
        EXPECT_EQ(image.m_pSendPtr, image.m_pImageBase);
        EXPECT_EQ(image.m_nSendSize, image.m_nImageSize);
        // For the whole window, the segment count comes from CountSegments over the full size. In
        // the short-image forced row that size is kBoot, which the log shows as [2].
        EXPECT_EQ(image.m_nTotalSegments, CFirmwareImage::CountSegments(image.m_nImageSize));
        EXPECT_EQ(fresh.host_.m_nSetupMode, 1);
        break;
    }
    for (const std::string& line : row.lines) EXPECT_TRUE(fresh.HasLine(line)) << line;
  }
}

// The same-version path logs every step, with the build date-times and their seconds since
// 1970 read as local time; the decisions are red.
TEST(Rules, SameVersionQuestionLogsEveryLine) {
  Bench b;
  // TZ is saved, then set to UTC0 and followed by tzset so that local-time conversion of
  // 2016-03-21 14:05:09 gives 1458569109. That is 16801 days to 2016, plus 80 days, plus 50709
  // seconds.
  const char* tz = std::getenv("TZ");
  const std::string saved_tz = tz ? tz : "";
  testenv::Set("TZ", "UTC0");
  ::tzset();
  SetVersion(b.versions_.m_tgtMmi, 2, 15, 0);
  b.host_.answer = msg::kIdYes;

  EXPECT_TRUE(b.rules_.check_mmi_version());
  EXPECT_EQ(b.host_.LogTexts(), (std::vector<std::string>{
                                  "binary mmi ver [2][15][0]\n",
                                  "target mmi ver [2][15][0]\n",
                                  "binary mmi time [2016][3][21][14][5][9][1458569109]\n",
                                  "target mmi time [2016][3][21][14][5][9][1458569109]\n",
                                  "MMI 버전과 컴파일 시간이 같음",
                                  "동일 버전, 사용자가 업그레이드 계속 요구",
                              }));
  // On this path even the version and time lines carry kColourError, not only the decisions.
  for (const auto& line : b.host_.log) EXPECT_EQ(line.colour, platform::kColourError) << line.text;

  // TZ is restored, or removed if it was unset, and tzset runs again so that later tests see the
  // original zone. The EXPECTs above do not return early, so this always runs.
  if (tz) testenv::Set("TZ", saved_tz.c_str()); else testenv::Unset("TZ");
  ::tzset();
}

// The rules one by one: the stack rule's verdict, the colours of the boot rule's lines.
TEST(Rules, StackRuleVerdictsAndBootRuleColours) {
  Bench b;
  SetVersion(b.versions_.m_tgtStack, 1, 4, 3);
  // A handset stack 1.4.3 newer than the image fails the stack rule. Development mode, or equal
  // versions, make it pass. RunUpgradeRules only logs this verdict.
  EXPECT_FALSE(b.rules_.check_stack_version());
  b.host_.m_nDevMode = 1;
  EXPECT_TRUE(b.rules_.check_stack_version());
  SetVersion(b.versions_.m_tgtStack, 1, 4, 2);
  b.host_.m_nDevMode = 0;
  EXPECT_TRUE(b.rules_.check_stack_version());

  // The log is cleared so that each direct check_bsp_version call adds exactly one line. The base
  // mismatch is logged in black, and the hw mismatch in the error colour, naming index 6.
  b.host_.log.clear();
  b.versions_.m_tgtBsp.base = 'T';
  EXPECT_FALSE(b.rules_.check_bsp_version());
  b.versions_.m_tgtBsp.base = 'S';
  b.versions_.m_tgtBsp.hw[6] = 'Z';
  EXPECT_FALSE(b.rules_.check_bsp_version());
  ASSERT_EQ(b.host_.log.size(), 2u);
  EXPECT_EQ(b.host_.log[0].colour, platform::kColourBlack);
  EXPECT_EQ(b.host_.log[1].text, "Velmora_VZ H/W[6] is miss-match. H/W upgrade is required \n");
  EXPECT_EQ(b.host_.log[1].colour, platform::kColourError);
}

}  // namespace
