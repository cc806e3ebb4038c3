#include "foundation/num_format.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace {

struct Case { double v; int width, precision; kavr::Notation n; const char* want; };

TEST(NumFormat, NotationsMatchPrintf) {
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

}  // namespace
