#include "foundation/num_format.h"

#include <iomanip>
#include <sstream>

namespace kavr {

std::string format_real(double value, int width, int precision, Notation n) {
  std::ostringstream os;
  set_notation(os, n);
  os << std::setw(width) << std::setprecision(precision) << value;
  return os.str();
}

}  // namespace kavr
