#include "received_versions.h"

#include <algorithm>
#include <optional>

namespace vzsim {
namespace {

constexpr const char kStackMarker[] = "A0712639-C1F7-43ad-887E-42BA1473A4BB";
constexpr const char kImageStackWord[] = "VZ_SOC_TYPE_";
constexpr const char kHandsetStackWord[] = "VZ_SAT_";
constexpr size_t kBspOffset = 85;
constexpr size_t kMaxText = 255;

// The text at `at` up to its zero byte (at most kMaxText bytes).
std::string text_at(const std::vector<unsigned char>& image, size_t at) {
  std::string text;
  for (size_t i = at; i < image.size() && text.size() < kMaxText && image[i] != 0; ++i) {
    text.push_back(static_cast<char>(image[i]));
  }
  return text;
}

// Where the last occurrence of `word` begins, if there is one.
std::optional<size_t> last_match(const std::vector<unsigned char>& image, const std::string& word) {
  const auto it = std::find_end(image.begin(), image.end(), word.begin(), word.end());
  if (it == image.end()) return std::nullopt;
  return static_cast<size_t>(it - image.begin());
}

// at+ggmr: the image's stack text under the handset's word, with the build date the handset
// reported before ("VZ_SOC_TYPE_VEL_NORMAL_V1.4.2" -> "VZ_SAT_VEL_NORMAL_V1.4.2 Mar 21 ...").
std::optional<std::string> stack_answer(const std::vector<unsigned char>& image, const std::string& before) {
  const auto marker = last_match(image, kStackMarker);
  if (!marker) return std::nullopt;
  std::string text = text_at(image, *marker + sizeof kStackMarker - 1);
  if (text.rfind(kImageStackWord, 0) != 0) return std::nullopt;
  text = kHandsetStackWord + text.substr(sizeof kImageStackWord - 1);
  text.erase(std::min(text.find(' '), text.size()));
  const auto date = before.find(' ');
  return date == std::string::npos ? text : text + before.substr(date);
}

// AT+SYSVer: the image's MMI text as the handset reports it, with one underscore before its
// build date where the image has two, and without the blank before "SOCMN_".
std::optional<std::string> mmi_answer(const std::vector<unsigned char>& image) {
  const auto vzm = last_match(image, "VZM_v");
  const auto socm = last_match(image, " SOCM");
  if (!vzm && !socm) return std::nullopt;
  const size_t at = !socm || (vzm && *vzm > *socm) ? *vzm : *socm + 1;
  std::string text = text_at(image, at);
  if (const auto twice = text.find("__"); twice != std::string::npos) text.erase(twice, 1);
  return text;
}

}  // namespace

HandsetVersions HandsetVersions::of(const SimOptions& o) {
  return {o.bsp, o.sw_version, o.sys_version, o.nv, o.emergency};
}

void HandsetVersions::apply_to(SimOptions& o) const {
  o.bsp = bsp;
  o.sw_version = sw_version;
  o.sys_version = sys_version;
  o.nv = nv;
  o.emergency = emergency;
}

HandsetVersions received_versions(const std::vector<unsigned char>& image, bool with_bootloader,
                                  const std::string& nv, const HandsetVersions& before) {
  HandsetVersions after = before;
  after.emergency = false;  // it boots the firmware it received
  if (with_bootloader && image.size() > kBspOffset) {
    if (std::string bsp = text_at(image, kBspOffset); !bsp.empty()) after.bsp = bsp;
  }
  if (auto stack = stack_answer(image, before.sw_version)) after.sw_version = *stack;
  if (auto mmi = mmi_answer(image)) after.sys_version = *mmi;
  if (!nv.empty()) after.nv = nv;
  return after;
}

}  // namespace vzsim
