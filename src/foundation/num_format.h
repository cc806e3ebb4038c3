// Number notations for stream output.
//
// Result tables ask for three notations: fixed, scientific, and "general"
// (shortest of the two, as printf's %g). Older stream libraries printed the
// general notation when fixed and scientific were both set; a modern library
// prints hexadecimal floats for that combination, so every writer goes
// through these helpers instead of setting both flags itself.
#pragma once

#include <ios>
#include <ostream>
#include <string>

namespace kavr {

enum class Notation { fixed, scientific, general };

// Sets the stream's float field to the notation.
inline std::ostream& set_notation(std::ostream& os, Notation n) {
  os.unsetf(std::ios::floatfield);
  if (n == Notation::fixed) os.setf(std::ios::fixed, std::ios::floatfield);
  else if (n == Notation::scientific) os.setf(std::ios::scientific, std::ios::floatfield);
  return os;
}

// Manipulator for the combined fixed-and-scientific request: general notation.
inline std::ostream& fixed_scientific(std::ostream& os) { return set_notation(os, Notation::general); }

// Turns a float field that has both bits set into the general notation, so a
// flag set copied from elsewhere never reaches the hexadecimal form.
inline std::ostream& normalise_notation(std::ostream& os) {
  if ((os.flags() & std::ios::floatfield) == std::ios::floatfield) os.unsetf(std::ios::floatfield);
  return os;
}

// One value as text with the given width, precision and notation.
std::string format_real(double value, int width, int precision, Notation n);

}  // namespace kavr
