/*
 * Checks how a progress count becomes an optional bar position and an optional status text. The
 * fourth argument is the percentage shown before, and a result field stays empty when nothing has
 * to change. The erasing phase is shown as step 1/2 and the programming phase as step 2/2.
 */
#include <gtest/gtest.h>

#include "modem/modem_progress.h"

namespace {

using modem::ModemPhase;

TEST(ModemProgress, MovesTheBarAndShowsThePhaseWithItsPercentage) {
  // 50 of 200 is 25 percent, and the status text pads the percentage to three places.
  const auto quarter = modem::ShowModemProgress(50, 200, ModemPhase::Erasing, 0);
  EXPECT_EQ(quarter.position, 25);
  EXPECT_EQ(quarter.status, "Erasing current version...    (1/2) ( 25%)");

  // With a previous 99, 1 of 1 reaches 100 and is shown.
  const auto done = modem::ShowModemProgress(1, 1, ModemPhase::Programming, 99);
  EXPECT_EQ(done.status, "Upgrading MMI...    (2/2) (100%)");

  // Truncated, not rounded; an unchanged percentage changes nothing.
  EXPECT_EQ(modem::ShowModemProgress(199, 200, ModemPhase::Erasing, 0).position, 99);
  const auto same = modem::ShowModemProgress(50, 200, ModemPhase::Erasing, 25);
  EXPECT_FALSE(same.position);
  EXPECT_FALSE(same.status);
  // Outside the two phases the bar moves without a text.
  const auto none = modem::ShowModemProgress(1, 2, ModemPhase::None, 0);
  EXPECT_EQ(none.position, 50);
  EXPECT_FALSE(none.status);
}

TEST(ModemProgress, ZeroResetsOnlyTheProgrammingBar) {
  const auto programming = modem::ShowModemProgress(0, 1, ModemPhase::Programming, 100);
  EXPECT_EQ(programming.position, 0);
  EXPECT_EQ(programming.status, "Upgrading MMI...    (2/2) (  0%)");
  // A zero count while erasing, or a previous percentage already at zero, moves nothing, and a
  // zero total moves nothing either.
  EXPECT_FALSE(modem::ShowModemProgress(0, 1, ModemPhase::Erasing, 100).position);
  EXPECT_FALSE(modem::ShowModemProgress(0, 1, ModemPhase::Programming, 0).position);
  EXPECT_FALSE(modem::ShowModemProgress(0, 0, ModemPhase::Programming, 0).position);
}

}  // namespace
