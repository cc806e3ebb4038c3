/*
 * Checks the printing of real numbers in two ways: against literal texts, and against what a
 * standard stream writes for the same value. The first tests cover format_real and the helpers
 * that change a stream's notation flags, where fixed and scientific together must not lead to
 * hexadecimal output. The last one sets up a stream, builds a StreamedReals from it and compares
 * each appended text with the stream's own.
 */
#include "foundation/num_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace {

struct Case { double v; int width, precision; kavr::Notation n; const char* want; };

TEST(NumFormat, NotationsMatchPrintf) {
  // In general notation the precision counts significant digits and trailing zeros are dropped, so
  // 3.0 prints as 3. Width pads on the left: the 9 characters of 1.235e+06 get one blank to fill
  // 10.
  const Case cases[] = {
      {0.5, 8, 3, kavr::Notation::fixed, "   0.500"},
      {12345.678, 0, 2, kavr::Notation::scientific, "1.23e+04"},
      {0.000123456, 0, 4, kavr::Notation::general, "0.0001235"},
      {1234567.0, 10, 4, kavr::Notation::general, " 1.235e+06"},
      {3.0, 6, 5, kavr::Notation::general, "     3"},
  };
  for (const auto& c : cases) EXPECT_EQ(kavr::format_real(c.v, c.width, c.precision, c.n), c.want) << c.v;
}

TEST(NumFormat, BothFlagsNeverPrintHexadecimal) {
  std::ostringstream os;
  // With both bits set a standard stream prints hexadecimal, so normalise_notation has to act
  // before the number is written.
  os.setf(std::ios::fixed | std::ios::scientific);
  kavr::normalise_notation(os) << std::setprecision(3) << 0.1234;
  EXPECT_EQ(os.str(), "0.123");
  std::ostringstream os2;
  os2 << std::setprecision(3) << std::fixed << kavr::fixed_scientific << 1.0 / 3.0;
  EXPECT_EQ(os2.str(), "0.333");
}

// Flags are only added: fixed then scientific prints general notation (never hexadecimal) until the float field
// is set again; a field set by other means counts as asked for; the asked bits travel with copyfmt.
TEST(NumFormat, AddedFlagsAccumulateInTheStream) {
  std::ostringstream os;
  os << std::setprecision(4);
  kavr::add_flags(os, std::ios::fixed | std::ios::showpoint);
  os << 0.5 << '|';
  os << kavr::flags_added(std::ios::scientific | std::ios::right) << std::setw(8) << 0.5 << '|';
  kavr::add_flags(os, std::ios::fixed);
  os << 1234567.0 << '|';
  kavr::set_float_field(os, std::ios::fixed);
  os << 0.5 << '|';
  kavr::set_notation(os, kavr::Notation::scientific);
  // Scientific alone would print 2.5000e-01; the added fixed makes both bits asked for, hence
  // general notation with four significant digits, 0.2500.
  kavr::add_flags(os, std::ios::fixed);
  os << 0.25 << '|';
  std::ostringstream copy;
  copy.copyfmt(os);
  kavr::add_flags(copy, std::ios::left);
  copy << 0.125;
  EXPECT_EQ(os.str(), "0.5000|  0.5000|1.235e+06|0.5000|0.2500|");
  EXPECT_EQ(copy.str(), "0.1250");
  EXPECT_TRUE(copy.flags() & std::ios::left);
  EXPECT_TRUE(copy.flags() & std::ios::right);
}

// Reals appended as the stream prints them, whatever its notation, precision, flags and locale: every value
// against the stream's own output of it.
TEST(NumFormat, StreamedRealsAsTheStreamPrintsThem) {
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.5, 0.125, 1.0 / 3.0, 0.1 + 0.2, 1e-7, -2.5e-5,
                           123456789.123, 1e21, 1e300, -1e-300, 5e-324,
                           std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  // A locale that writes a comma and groups digits.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3, not the digit, asks for groups of three.
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale owns the facet and deletes it, so there is no delete here.
  const std::locale comma(std::locale::classic(), new Comma);
  const std::ios::fmtflags fields[] = {std::ios::fixed, std::ios::scientific, std::ios::fmtflags{}};
  const std::ios::fmtflags extras[] = {std::ios::fmtflags{}, std::ios::showpos, std::ios::showpoint,
                                       std::ios::uppercase};
  int compared = 0;
  for (const std::ios::fmtflags field : fields)
    for (const std::ios::fmtflags extra : extras)
      for (const int precision : {-1, 0, 1, 3, 6, 10, 17})
        for (const bool own_locale : {false, true}) {
          std::ostringstream os;
          if (own_locale) os.imbue(comma);
          os.setf(field | extra);
          os.precision(precision);
          // Built only after locale, flags and precision are set, so that it can take them from
          // the stream.
          const kavr::StreamedReals reals(os);
          for (const double v : values) {
            // The bar shows that append adds to the text and does not replace it.
            std::string text = "|";
            reals.append(text, v);
            os.str("");
            os << v;
            EXPECT_EQ(text, "|" + os.str()) << v << " precision " << precision << " flags " << os.flags();
            ++compared;
          }
        }
  // Guards against loops that silently run short: 3 fields, 4 extras, 7 precisions, 2 locales and
  // 20 values make 3360 comparisons.
  EXPECT_EQ(compared, 3 * 4 * 7 * 2 * 20);
}

}  // namespace
