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

}  // namespace
