#include "foundation/num_format.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace kavr {

namespace {

// Word slots of every stream: the float bits asked for, and the float field
// last given to the stream plus one (0: never given, so nothing is known).
int asked_slot() {
  static const int slot = std::ios_base::xalloc();
  return slot;
}
int given_slot() {
  static const int slot = std::ios_base::xalloc();
  return slot;
}

std::ostream& apply_float_field(std::ostream& os, std::ios::fmtflags asked) {
  asked &= std::ios::floatfield;
  os.iword(asked_slot()) = static_cast<long>(asked);
  if (asked == std::ios::floatfield) os.unsetf(std::ios::floatfield);
  else os.setf(asked, std::ios::floatfield);
  os.iword(given_slot()) = static_cast<long>(os.flags() & std::ios::floatfield) + 1;
  return os;
}

}  // namespace

std::ostream& add_flags(std::ostream& os, std::ios::fmtflags flags) {
  os.setf(flags & ~std::ios::floatfield);
  if ((flags & std::ios::floatfield) == 0) return os;
  const auto current = os.flags() & std::ios::floatfield;
  auto asked = static_cast<std::ios::fmtflags>(os.iword(asked_slot()));
  // A field changed since it was last given here was set by other means and holds what is asked for.
  if (os.iword(given_slot()) != static_cast<long>(current) + 1) asked = current;
  return apply_float_field(os, asked | flags);
}

std::ostream& set_float_field(std::ostream& os, std::ios::fmtflags field) { return apply_float_field(os, field); }

std::string format_real(double value, int width, int precision, Notation n) {
  std::ostringstream os;
  set_notation(os, n);
  os << std::setw(width) << std::setprecision(precision) << value;
  return os.str();
}

StreamedReals::StreamedReals(const std::ostream& os) : os_(os) {
  const std::ios::fmtflags flags = os.flags();
  const std::ios::fmtflags field = flags & std::ios::floatfield;
  const auto& punctuation = std::use_facet<std::numpunct<char>>(os.getloc());
  direct_ = !(flags & (std::ios::showpos | std::ios::showpoint | std::ios::uppercase)) &&
            field != std::ios::floatfield && punctuation.decimal_point() == '.' && punctuation.grouping().empty();
  format_ = field == std::ios::fixed        ? std::chars_format::fixed
            : field == std::ios::scientific ? std::chars_format::scientific
                                            : std::chars_format::general;
  // A negative precision is printf's default, as the stream takes it.
  precision_ = os.precision() < 0 ? 6 : static_cast<int>(os.precision());
}

void StreamedReals::append(std::string& text, double value) const {
  if (direct_) {
    char digits[512];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value, format_, precision_);
    if (written.ec == std::errc()) {
      text.append(digits, written.ptr);
      return;
    }
  }
  std::ostringstream one;
  one.copyfmt(os_);
  one.width(0);
  one << value;
  text += one.str();
}

}  // namespace kavr
