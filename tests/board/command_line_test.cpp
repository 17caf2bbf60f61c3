// The board's --position argument.
#include "board/command_line.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Both limits are included: 0 is the least coordinate and 100000 the greatest.
TEST(CommandLineTest, AcceptsTwoCoordinates) {
  EXPECT_EQ(board::ParseWindowPosition("420,101"), (board::WindowPosition{420, 101}));
  EXPECT_EQ(board::ParseWindowPosition("0,0"), (board::WindowPosition{0, 0}));
  EXPECT_EQ(board::ParseWindowPosition("100000,100000"), (board::WindowPosition{100000, 100000}));
}

// 100001 is one past the limit, and the twenty nines overflow even 64 bits; both are refused, not
// clamped. Signs and spaces are refused too, even where the number itself would fit.
TEST(CommandLineTest, RefusesAnythingElse) {
  for (std::string_view text :
       {"", ",", "420", "420,", ",101", "420,101,5", "-1,0", "0,-1", "4x0,1", "420 ,101",
        "100001,0", "99999999999999999999,0", "+5,5"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(board::ParseWindowPosition(text).has_value());
  }
}

}  // namespace
