#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace lpt_test {

// A message that has every one of `parts` and none of `absent`.
inline ::testing::Matcher<std::string> MessageWith(const std::vector<std::string>& parts,
                                                   const std::vector<std::string>& absent = {}) {
  std::vector<::testing::Matcher<std::string>> matchers;
  for (const std::string& part : parts) {
    matchers.push_back(::testing::HasSubstr(part));
  }
  for (const std::string& part : absent) {
    matchers.push_back(::testing::Not(::testing::HasSubstr(part)));
  }
  return ::testing::AllOfArray(matchers);
}

}  // namespace lpt_test
