/*
 * Checks level_from_slider, which turns a slider position into a gain level along straight pieces.
 * The slope is 0.025 up to 20, then rises at 20, 30, 50 and 70, and each break point already takes
 * the value of the piece above it. Over positions 0 to 100, every step up must raise the level.
 */
#include <gtest/gtest.h>

#include "app/store/levels.h"

namespace tvx::app {
namespace {

struct LevelCase {
  uint8_t position;
  float level;
};

TEST(LevelFromSlider, PiecewiseLinearWithEachBreakPointInThePieceAbove) {
  const LevelCase cases[] = {
      {0, 0.0f},   {1, 0.025f}, {9, 0.225f},  {10, 0.25f}, {15, 0.375f}, {19, 0.475f}, {20, 0.5f},
      {21, 0.55f}, {29, 0.95f}, {30, 1.0f},   {31, 1.1f},  {49, 2.9f},   {50, 3.0f},   {51, 3.2f},
      {69, 6.8f},  {70, 7.0f},  {71, 7.5f},   {99, 21.5f}, {100, 22.0f}, {255, 99.5f},
  };
  for (const LevelCase& c : cases) {
    EXPECT_FLOAT_EQ(level_from_slider(c.position), c.level) << "position " << int{c.position};
  }
}

TEST(LevelFromSlider, RisesEverywhereInUse) {
  for (int x = 1; x <= 100; ++x) {
    EXPECT_LT(level_from_slider(static_cast<uint8_t>(x - 1)), level_from_slider(static_cast<uint8_t>(x))) << x;
  }
}

}  // namespace
}  // namespace tvx::app
