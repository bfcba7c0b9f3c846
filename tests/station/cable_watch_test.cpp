// --watch: a new handset on a cable whose port stayed is told from the same handset
// rebooting after its upgrade.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "station/cable_watch.h"

namespace {

using namespace std::chrono_literals;
using station::CableWatch;
using station::ProbeAnswer;

constexpr ProbeAnswer A = ProbeAnswer::Answered;
constexpr ProbeAnswer S = ProbeAnswer::Silent;
constexpr ProbeAnswer U = ProbeAnswer::Unknown;

TEST(CableWatchTest, NewHandsetOnlyAfterTheOldOneHasGone) {
  struct Case {
    const char* name;
    std::vector<ProbeAnswer> probes;  // one a second after the upgrade ended
    int newAt;                        // index of the probe that finds a new handset; -1: none
  };
  const std::vector<Case> cases = {
      {"the same handset, rebooting, then answering", {S, S, S, S, A, A, A, A}, -1},
      {"a short silence is no swap", {A, S, S, A, A}, -1},
      {"swapped: silent three times, then answering", {A, S, S, S, A}, 4},
      {"probes that could not be made count for nothing", {A, S, U, S, U, S, A}, 6},
      {"up to date and left alone", {A, A, A, A, A, A}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ended = std::chrono::steady_clock::time_point{};
    CableWatch cable(ended);
    int found = -1;
    for (std::size_t i = 0; i < c.probes.size(); ++i) {
      if (cable.Observe(c.probes[i], ended + std::chrono::seconds(i + 1)) && found < 0) found = static_cast<int>(i);
    }
    EXPECT_EQ(found, c.newAt);
  }
}

TEST(CableWatchTest, AHandsetThatNeverCameBackIsGoneAfterTheBound) {
  const auto ended = std::chrono::steady_clock::time_point{};
  CableWatch cable(ended);
  EXPECT_FALSE(cable.Observe(S, ended + 10s));
  EXPECT_FALSE(cable.Observe(A, ended + 11s)) << "still within the bound: the same handset back";
  CableWatch stuck(ended);
  EXPECT_FALSE(stuck.Observe(S, ended + CableWatch::kComeBackBound + 1s));
  EXPECT_TRUE(stuck.Observe(A, ended + CableWatch::kComeBackBound + 2s)) << "after the bound: a new handset";
}

}  // namespace
