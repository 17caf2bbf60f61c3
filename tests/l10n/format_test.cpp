#include "l10n/format.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace {

struct FormatCase {
  std::string_view format;
  std::initializer_list<std::string_view> values;
  std::string expected;
};

TEST(FormatTest, PutsEachValueWhereItsMarkIs) {
  const FormatCase cases[] = {
      {"no port at %s", {"0x378"}, "no port at 0x378"},
      {"%s then %s", {"a", "b"}, "a then b"},
      // A translation may put the values in another order.
      {"%2$s antes que %1$s", {"a", "b"}, "b antes que a"},
      {"100%% of %s", {"8"}, "100% of 8"},
      // A value is text, never read as a mark itself.
      {"%s and %s", {"%s", "x"}, "%s and x"},
      // Marks without a value, and marks that are none, are kept.
      {"%s and %s", {"x"}, "x and %s"},
      {"%3$s, %d, 50%", {"x"}, "%3$s, %d, 50%"},
      {"", {}, ""},
  };
  for (const FormatCase& one : cases) {
    EXPECT_EQ(l10n::Format(one.format, one.values), one.expected) << one.format;
  }
}

}  // namespace
