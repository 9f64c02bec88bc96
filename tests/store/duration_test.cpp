/*
 * Checks format_duration, which writes a count of seconds as hours:minutes:seconds, either into a
 * caller's buffer or as a returned string. Hours widen past two digits, as 360000 gives
 * "100:00:00". A negative count carries a minus sign on each nonzero part, as -61 gives
 * "00:-1:-1". A short or empty buffer gets a cut, terminated text and nothing written past its
 * end.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "app/store/duration.h"

namespace tvx::app {
namespace {

struct DurationCase {
  int32_t seconds;
  const char* text;
};

TEST(FormatDuration, HoursMinutesSeconds) {
  const DurationCase cases[] = {
      {0, "00:00:00"},          {59, "00:00:59"},         {60, "00:01:00"},
      {3599, "00:59:59"},       {3600, "01:00:00"},       {86399, "23:59:59"},
      {359999, "99:59:59"},     {360000, "100:00:00"},    {INT_MAX, "596523:14:07"},
      {-61, "00:-1:-1"},        {INT_MIN, "-596523:-14:-8"}, {-3599 - 3600 * 99, "-99:-59:-59"},
  };
  for (const DurationCase& c : cases) {
    std::array<char, kDurationTextSize> text{};
    format_duration(c.seconds, text);
    EXPECT_STREQ(text.data(), c.text) << c.seconds;
    EXPECT_EQ(format_duration(c.seconds), c.text);
  }
}

TEST(FormatDuration, NoBufferWritesNothing) {
  format_duration(3600, std::span<char>());
  format_duration(3600, std::span<char>(static_cast<char*>(nullptr), 0));
}

TEST(FormatDuration, ASmallBufferIsNeverOverrun) {
  std::array<char, 8> text{};
  text.fill('x');
  // Five bytes hold the four characters "100:" and the terminator, so text[5] onward must still be
  // 'x'.
  format_duration(360000, std::span<char>(text.data(), 5));
  EXPECT_STREQ(text.data(), "100:");
  EXPECT_EQ(text[5], 'x');
}

}  // namespace
}  // namespace tvx::app
