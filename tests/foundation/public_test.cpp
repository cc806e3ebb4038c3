// Tests of the plain-text helpers and the number conversions.
#include "foundation/public.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/alloc_failure.h"

namespace {

TEST(Public, IntegerRule) {
  struct Case { const char* text; int want; };
  const Case cases[] = {
      {"", 0}, {"-", 0}, {"abc", 0}, {"-12", -12}, {"12-3", 117}, {"1 2", 12},
      {"1,000", 1000}, {"12abc", 12}, {"1.5", 15}, {"--5", 5}, {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1}, {"4294967297", 1},  // wraps like 32-bit arithmetic
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_to_int(c.text), c.want) << c.text;
    EXPECT_EQ(my_atoi(c.text), c.want) << c.text;
  }
}

TEST(Public, RealRule) {
  struct Case { const char* text; double want; };
  const Case cases[] = {
      {"", 0.0}, {"7", 7.0}, {".5", 0.5}, {"-0.5", -0.5}, {"-12.5", -12.5},
      {"1.50", 1.5}, {"1.5 ", 1.5}, {"2.5d-2", 0.025}, {"1e5", 15.0}, {"-1.5e2", -150.0},
      {"1.000000e-07", 1e-7}, {"0.050000", 0.05}, {"1.5E2", 1.052},  // upper case: no exponent, "5E2" are three decimals
      {"1.5x", 1.05},     // a trailing character counts as a decimal
      {"3.25e+01", 32.5}, {"abc", 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(my_atof(c.text), c.want, 1e-12 * (1.0 + std::fabs(c.want))) << c.text;
}

// Values written with few decimals read back as the nearest double, so a
// significance level of 0.05 compares equal to the literal 0.05.
TEST(Public, RealRuleGivesTheNearestDouble) {
  struct Case { const char* text; double want; };
  const Case cases[] = {{"0.050000", 0.05}, {"-0.500000", -0.5}, {"0.1", 0.1}, {"0.3", 0.3},
                        {"2.5d-2", 0.025}, {"1.000000e-07", 1e-7}, {"123.456", 123.456}};
  for (const auto& c : cases) EXPECT_EQ(my_atof(c.text), c.want) << c.text;
}

TEST(Public, Itoa) {
  char buffer[16] = "junk";
  EXPECT_EQ(my_itoa(-42, buffer, 10), buffer);
  EXPECT_STREQ(buffer, "-42");
  EXPECT_EQ(my_itoa(-2147483647 - 1, buffer, 10), buffer);
  EXPECT_STREQ(buffer, "-2147483648");
  EXPECT_EQ(my_itoa(-42, buffer, 16), nullptr);
  EXPECT_STREQ(buffer, "");
}

TEST(Public, CopyAppendCut) {
  char buffer[32];
  EXPECT_EQ(my_strcpy(buffer, "res"), buffer);
  EXPECT_EQ(my_strcat(buffer, ".htm"), buffer);
  EXPECT_STREQ(buffer, "res.htm");
  my_strcat(buffer, "");
  EXPECT_STREQ(buffer, "res.htm");

  struct Case { const char* text; char c; const char* want; };
  const Case cases[] = {{"res.htm", '.', "res"}, {"a.b.c", '.', "a.b"}, {"none", '.', "none"},
                        {".x", '.', ""}};
  for (const auto& c : cases) {
    std::strcpy(buffer, c.text);
    cut_at_last(buffer, c.c);
    EXPECT_STREQ(buffer, c.want) << c.text;
  }
}

TEST(Public, Strrev) {
  char abc[] = "abc", empty[] = "";
  Public::my_strrev(abc);
  Public::my_strrev(empty);
  EXPECT_STREQ(abc, "cba");
  EXPECT_STREQ(empty, "");

  std::string longest = std::string(2999, 'a') + "b";
  Public::my_strrev(longest.data());
  EXPECT_EQ(longest[0], 'b');
  std::string too_long = std::string(3000, 'a') + "b";
  Public::my_strrev(too_long.data());
  EXPECT_EQ(too_long[3000], 'b');
}

TEST(Public, StrrevReportsLackOfMemory) {
  char text[] = "abc";
  const std::string log = kavr_test::log_of_failed_allocation([&] { Public::my_strrev(text); });
  EXPECT_STREQ(text, "abc");
  EXPECT_NE(log.find("\"Public::my_strrev()\" : not enough memory"), std::string::npos) << log;
}

}  // namespace
