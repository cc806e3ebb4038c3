// Number notations for stream output.
//
// Result tables ask for three notations: fixed, scientific, and "general"
// (shortest of the two, as printf's %g). Older stream libraries printed the
// general notation when fixed and scientific were both set; a modern library
// prints hexadecimal floats for that combination, so every writer goes
// through these helpers instead of setting both flags itself.
#pragma once

#include <charconv>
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

// Result sections only ever add format flags to their stream, so a section
// that adds scientific where an earlier one left fixed prints general
// notation from then on. The float bits asked for are kept in the stream's
// own word storage (they survive copyfmt) and the stream gets the notation
// they mean. A float field set on the stream by other means counts as what
// was asked for.
std::ostream& add_flags(std::ostream& os, std::ios::fmtflags flags);
// The float field asked for becomes exactly `field` (fixed, scientific, both
// or none); the other flags stay.
std::ostream& set_float_field(std::ostream& os, std::ios::fmtflags field);

// Manipulator form of add_flags: out << kavr::flags_added(std::ios::fixed).
struct flags_added {
  // A constructor, not an aggregate: clang 14 (the fuzzing build) takes no parenthesized aggregate initialisation.
  explicit flags_added(std::ios::fmtflags f) : flags(f) {}
  std::ios::fmtflags flags;
};
inline std::ostream& operator<<(std::ostream& os, flags_added f) { return add_flags(os, f.flags); }

// One value as text with the given width, precision and notation.
std::string format_real(double value, int width, int precision, Notation n);

// Reals appended to a text as `os << value` prints them with the format the
// stream has when this is made (flags, precision and locale; its width taken
// as 0), for a table written a row at a time. The stream asks the C library
// for printf's "%.*f", "%.*e" or "%.*g"; where that is the whole of its format
// (no sign, point or case flag, a locale that writes "." and groups no
// digits), std::to_chars writes the same characters at a fraction of the
// cost; any other format goes through a stream of that format. The stream
// must outlive the object and keep its format while it is used.
class StreamedReals {
 public:
  explicit StreamedReals(const std::ostream& os);
  void append(std::string& text, double value) const;

 private:
  const std::ostream& os_;
  bool direct_ = false;
  std::chars_format format_ = std::chars_format::general;
  int precision_ = 6;
};

}  // namespace kavr
