// Port texts of the Advanced page: the C library's reading of a leading decimal number,
// its low 16 bits, and the default for 0.
#include <gtest/gtest.h>

#include <string>

#include "app/configure/port_text.h"

namespace tvx::app {
namespace {

struct PortCase {
  const char* text;
  int expected;  // -1: the field's default
};

TEST(PortText, ReadsTheLeadingNumberKeepsItsLow16BitsAndDefaultsZero) {
  const PortCase cases[] = {
      {"5070", 5070},
      {" 5070x", 5070},
      {"0", -1},
      {"", -1},
      {"letters", -1},
      {"65535", 65535},
      {"65536", -1},  // low 16 bits 0
      {"70000", 4464},
      {"-1", 65535},
      {"\t\n+8061", 8061},
      {"12 34", 12},
      {"- 5", -1},      // no digit right after the sign
      {"00020000", 20000},
      {"131072", -1},   // 2^17
      // Beyond the 32-bit range: the range's nearest end, 0x7FFFFFFF or -0x80000000.
      {"99999999999999999999", 65535},
      {"-99999999999999999999", -1},
  };
  for (const uint16_t default_port : {uint16_t{8060}, uint16_t{20000}}) {
    for (const PortCase& c : cases) {
      SCOPED_TRACE(std::string("\"") + c.text + "\" with default " + std::to_string(default_port));
      const int expected = c.expected == -1 ? default_port : c.expected;
      EXPECT_EQ(port_from_text(c.text, default_port), expected);
    }
  }
}

}  // namespace
}  // namespace tvx::app
