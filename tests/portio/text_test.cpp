// The spelling every message shares: hex numbers, lists, trimmed fields.
#include "portio_internal/text.hpp"

#include <gtest/gtest.h>

namespace {

using portio::FormatHex;
using portio::HexLetters;
using portio::JoinList;

TEST(FormatHex, PadsToTheDigitsAskedAndNeverCuts) {
  EXPECT_EQ(FormatHex(0x8, 2), "0x08");
  EXPECT_EQ(FormatHex(0x378, 3), "0x378");
  EXPECT_EQ(FormatHex(0x5a, 2, HexLetters::kUpper), "0x5A");
  // The width is a minimum: 0xd100 needs four digits and keeps them all though three are asked.
  EXPECT_EQ(FormatHex(0xd100, 3), "0xd100");
}

TEST(JoinList, PutsAndBeforeTheLastItem) {
  EXPECT_EQ(JoinList({}), "");
  EXPECT_EQ(JoinList({"a"}), "a");
  EXPECT_EQ(JoinList({"a", "b"}), "a and b");
  EXPECT_EQ(JoinList({"a", "b", "c"}), "a, b and c");
  // The second argument stands before the last item in place of " and ", so passing the comma
  // gives a plain list.
  EXPECT_EQ(JoinList({"a", "b", "c"}, ", "), "a, b, c");
}

TEST(ParseUnsigned, TakesTheWholeTextOrNothing) {
  EXPECT_EQ(portio::ParseUnsigned("888"), 888u);
  EXPECT_EQ(portio::ParseUnsigned("378", 16), 0x378u);
  // The largest 64-bit value still parses; one more, the last of the bad texts below, gives
  // nullopt instead of wrapping or clamping.
  EXPECT_EQ(portio::ParseUnsigned("18446744073709551615"), UINT64_MAX);
  // strtoull would skip the leading blank, accept the signs and stop quietly at the x or z; here
  // each such text is refused whole.
  for (const char* bad : {"", "-1", "+1", " 1", "1 ", "0x10", "12z", "18446744073709551616"}) {
    EXPECT_EQ(portio::ParseUnsigned(bad), std::nullopt) << bad;
  }
}

TEST(Trim, DropsBlanksAndLineEndsAtBothEnds) {
  // The tab before the 0 stays, since it lies between kept characters.
  EXPECT_EQ(portio::Trim(" \t888\t0\r\n"), "888\t0");
  EXPECT_EQ(portio::Trim(" \n"), "");
  EXPECT_EQ(portio::Trim("lp"), "lp");
}

}  // namespace
