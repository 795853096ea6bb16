/*
 * Pins down which strings whole_number and decimal_number accept, using tables of input and
 * expected value. An empty optional in a table means the text must be refused outright, not read
 * up to the first bad character.
 */
#include "common/number_text.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

TEST(NumberText, WholeNumbersAreDigitsOnlyWithinTheBound) {
  // The bound itself is accepted: 1000000 passes and 1000001 does not. The 23-digit entry exceeds
  // what uint64_t can hold, so it must be refused rather than wrap round to a small number within
  // the bound.
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"0", 0},
      {"42", 42},
      {"1000000", 1000000},
      {"1000001", std::nullopt},
      {"", std::nullopt},
      {" 2", std::nullopt},
      {"2 ", std::nullopt},
      {"+2", std::nullopt},
      {"-2", std::nullopt},
      {"0x10", std::nullopt},
      {"2.0", std::nullopt},
      {"99999999999999999999999", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(whole_number(text, 1000000), value) << text;
}

TEST(NumberText, DecimalsAreReadOneWayWhateverTheLocale) {
  // 1e309 lies beyond the largest double, about 1.8e308, and must be refused instead of becoming
  // infinity.
  const std::pair<const char*, std::optional<double>> cases[] = {{"2", 2.0},
                                                                 {"-1.5", -1.5},
                                                                 {"1e3", 1000.0},
                                                                 {"0.25", 0.25},
                                                                 {"", std::nullopt},
                                                                 {" 2", std::nullopt},
                                                                 {"2 ", std::nullopt},
                                                                 {"+2", std::nullopt},
                                                                 {"0x10", std::nullopt},
                                                                 {"inf", std::nullopt},
                                                                 {"nan", std::nullopt},
                                                                 {"1e309", std::nullopt},
                                                                 {"1,5", std::nullopt}};
  // Exact comparison works here because 2, -1.5, 1000 and 0.25 have exact binary representations.
  for (const auto& [text, value] : cases) EXPECT_EQ(decimal_number(text), value) << text;
}

}  // namespace
}  // namespace tmacut
