// The spelling every message shares: hex numbers, lists, trimmed fields.
#include "portio/text.hpp"

#include <gtest/gtest.h>

namespace {

using portio::FormatHex;
using portio::HexLetters;
using portio::JoinList;

TEST(FormatHex, PadsToTheDigitsAskedAndNeverCuts) {
  EXPECT_EQ(FormatHex(0x8, 2), "0x08");
  EXPECT_EQ(FormatHex(0x378, 3), "0x378");
  EXPECT_EQ(FormatHex(0x5a, 2, HexLetters::kUpper), "0x5A");
  EXPECT_EQ(FormatHex(0xd100, 3), "0xd100");
}

TEST(JoinList, PutsYBeforeTheLastItem) {
  EXPECT_EQ(JoinList({}), "");
  EXPECT_EQ(JoinList({"a"}), "a");
  EXPECT_EQ(JoinList({"a", "b"}), "a y b");
  EXPECT_EQ(JoinList({"a", "b", "c"}), "a, b y c");
  EXPECT_EQ(JoinList({"a", "b", "c"}, ", "), "a, b, c");
}

TEST(Trim, DropsBlanksAndLineEndsAtBothEnds) {
  EXPECT_EQ(portio::Trim(" \t888\t0\r\n"), "888\t0");
  EXPECT_EQ(portio::Trim(" \n"), "");
  EXPECT_EQ(portio::Trim("lp"), "lp");
}

}  // namespace
