// Tests of the plain-text helpers and the number conversions.
#include "foundation/public.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/alloc_failure.h"

namespace {

// A non-digit is skipped, and a minus flips the sign for the digits after it, so "12-3" reads as
// 12 * 10 - 3 = 117 and "--5" as 5. Text without digits gives 0. Both functions must agree on
// every row.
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

// An exponent letter counts only after a decimal point, so "1e5" has none and reads as 15, its
// letter skipped as the integer rule does.
TEST(Public, RealRule) {
  struct Case { const char* text; double want; };
  const Case cases[] = {
      {"", 0.0}, {"7", 7.0}, {".5", 0.5}, {"-0.5", -0.5}, {"-12.5", -12.5},
      {"1.50", 1.5}, {"1.5 ", 1.5}, {"2.5d-2", 0.025}, {"1e5", 15.0}, {"-1.5e2", -150.0},
      {"1.000000e-07", 1e-7}, {"0.050000", 0.05}, {"1.5E2", 1.052},  // upper case: no exponent, "5E2" are three decimals
      {"1.5x", 1.05},     // a trailing character counts as a decimal
      {"3.25e+01", 32.5}, {"abc", 0.0},
  };
  // The tolerance is absolute near zero and relative for large values; the tests below demand
  // exact equality.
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

// A part of ten or more digits is read as the value its digits give, where
// the integer rule would wrap it through 32 bits.
TEST(Public, RealRuleReadsPartsBeyondTheIntegerRangeWhole) {
  struct Case { const char* text; double want; };
  // Under the integer rule 2147483648 would turn negative, and the exponent 4294967296, which is
  // 2^32, would wrap to 0 and leave 0.5 unscaled.
  const Case cases[] = {
      {"0.241222605536395", 0.241222605536395},  // R's 15 significant digits
      {"12345678901.5", 12345678901.5},
      {"-12345678901.5", -12345678901.5},
      {"-2147483648", -2147483648.0},
      {"2147483648.25", 2147483648.25},
      {"0.24122260553639512345678", 0.24122260553639512345678},
      {"1234567890123456789012.5", 1234567890123456789012.5},
      {"3.00000000000000000001", 3.0},
      {"1.0000000000000000000000000000000000000000000000000000000000001", 1.0},
      {"0.5e4294967296", HUGE_VAL},  // an exponent beyond the range takes the value to infinity or 0
      {"2.5e-4294967296", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(my_atof(c.text), c.want) << c.text;
}

// Every text whose three parts the integer rule reads within 32 bits keeps
// the value it had, bit for bit: the rule on the parts (string_to_int),
// written out.
TEST(Public, RealRuleKeepsValuesWithinTheIntegerRange) {
  // Negative powers divide by a positive power, because 100 is exact in a double and 0.01 is not:
  // 5 / 100 rounds once, to the nearest double to 0.05.
  auto scaled = [](double v, int n) { return n >= 0 ? v * std::pow(10.0, n) : v / std::pow(10.0, -n); };
  // Traced for "-1.5e2": the sign comes off, the parts are "1", "5" and "e2", 1 + 5 / 10 gives
  // 1.5, times 100 gives 150, and the sign returns last.
  auto rule = [&](const std::string& text) {
    std::string rest = text;
    const bool negative = !rest.empty() && rest[0] == '-';
    if (negative) rest.erase(0, 1);
    const std::size_t point = rest.find('.');
    std::string fraction, exponent;
    if (point != std::string::npos) {
      const std::size_t letter = rest.find_first_of("ed", point + 1);
      fraction = rest.substr(point + 1, letter == std::string::npos ? std::string::npos : letter - point - 1);
      // The exponent keeps its letter, which string_to_int skips.
      if (letter != std::string::npos) exponent = rest.substr(letter);
    }
    const int i = string_to_int(rest.substr(0, point).c_str());
    const int f = string_to_int(fraction.c_str());
    const int x = string_to_int(exponent.c_str());
    int decimals = 0;
    // Every character except a space counts, digit or not: "05 " has two decimals and gives 0.05,
    // and "1x" also has two and gives 0.01.
    for (char c : fraction) decimals += c != ' ';
    double v = i;
    // The fraction moves the value away from zero. A second minus can leave i negative: "--12.5"
    // gives -12 - 0.5 here, then 12.5 after the final negation.
    if (decimals > 0) v = i >= 0 ? i + scaled(f, -decimals) : i - scaled(f, -decimals);
    if (x != 0) v = scaled(v, x);
    // Negating at the end lets "-0.5" keep its sign, which an integer part of 0 cannot carry, and
    // turns a zero into -0.0.
    return negative ? -v : v;
  };
  const char* const integers[] = {"", "0", "7", "-", "12-3", "1,000", "999999999", "2147483647", "1-9999999999",
                                  "00000000000012", "1e5"};
  const char* const fractions[] = {"", "5", "50", "05 ", "123456789", "2147483647", "1x", "0000000000001", "5E2",
                                   "-2147483648"};
  const char* const exponents[] = {"", "e5", "e-3", "d-2", "e+05", "e-0000000000007", "e400", "e-400"};
  int compared = 0;
  for (const char* sign : {"", "-"})
    for (const char* integer : integers)
      for (const char* fraction : fractions)
        for (const char* exponent : exponents) {
          // An exponent needs the point even when the fraction is empty, as in "7.e5"; without it
          // the letter would fall into the integer part.
          const bool point = *fraction || *exponent;
          const std::string text = std::string(sign) + integer + (point ? "." : "") + fraction + exponent;
          const double got = my_atof(text.c_str()), want = rule(text);
          // Bytes are compared because == treats 0.0 and -0.0 as equal and a NaN as unequal to
          // itself. ".e400" yields a NaN, as zero times infinity.
          EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << ": " << got << " for " << want;
          ++compared;
        }
  EXPECT_EQ(compared, 2 * 11 * 10 * 8);
}

TEST(Public, Itoa) {
  char buffer[16] = "junk";
  EXPECT_EQ(my_itoa(-42, buffer, 10), buffer);
  EXPECT_STREQ(buffer, "-42");
  EXPECT_EQ(my_itoa(-2147483647 - 1, buffer, 10), buffer);
  EXPECT_STREQ(buffer, "-2147483648");
  // A base other than 10 returns null and empties the buffer, which still held the previous
  // number.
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
    // The cut happens in place, so each case starts from a fresh copy. Text without the character
    // stays whole.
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

  // The limit is 3000 characters: at that length the final 'b' moves to the front, while one more
  // character leaves the text as it was.
  std::string longest = std::string(2999, 'a') + "b";
  Public::my_strrev(longest.data());
  EXPECT_EQ(longest[0], 'b');
  std::string too_long = std::string(3000, 'a') + "b";
  Public::my_strrev(too_long.data());
  EXPECT_EQ(too_long[3000], 'b');
}

// When the allocation fails, the text must stay in its original order and the log must name the
// function.
TEST(Public, StrrevReportsLackOfMemory) {
  char text[] = "abc";
  const std::string log = kavr_test::log_of_failed_allocation([&] { Public::my_strrev(text); });
  EXPECT_STREQ(text, "abc");
  EXPECT_NE(log.find("\"Public::my_strrev()\" : not enough memory"), std::string::npos) << log;
}

}  // namespace
