// Plain-text helpers and the system's own number conversions.
#include "foundation/public.h"

#include "foundation/errors.h"
#include "foundation/my_string.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

char* my_strcpy(char* dest, const char* src) {
  std::memmove(dest, src, std::strlen(src) + 1);
  return dest;
}

char* my_strcat(char* dest, const char* src) {
  my_strcpy(dest + std::strlen(dest), src);
  return dest;
}

void cut_at_last(char* text, char c) {
  // A text without the character is left as it is.
  if (char* at = std::strrchr(text, c)) *at = '\0';
}

char* my_itoa(int value, char* buffer, int base) {
  if (base != 10) {
    buffer[0] = '\0';
    return nullptr;
  }
  char* end = std::to_chars(buffer, buffer + 12, value).ptr;  // "%d" fits in 11
  *end = '\0';
  return buffer;
}

int my_atoi(const char* text) { return string_to_int(text); }

namespace {
// Right to left: each digit adds its value times the place value, a "-"
// negates what has been collected so far, anything else is skipped. So
// "12-3" reads as 117 and "1,000" as 1000. Wraps like 32-bit arithmetic.
// `digits` gets the number of digits read.
int integer_rule(std::string_view text, std::size_t& digits) {
  std::uint32_t result = 0, place = 1;
  digits = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      result += static_cast<std::uint32_t>(c - '0') * place;
      place *= 10;
      ++digits;
    } else if (c == '-') {
      result = 0u - result;
    }
  }
  return static_cast<int>(result);
}
}  // namespace

int string_to_int(const char* text) {
  if (!text) return 0;
  std::size_t digits = 0;
  return integer_rule(text, digits);
}

namespace {
// 10^n is exact in double up to n = 22; dividing by it (rather than
// multiplying by an inexact 10^-n) reads "0.05" as the double nearest 0.05.
double power_of_ten(int n) { return std::pow(10.0, n); }
double scale_by_ten(double v, int n) { return n >= 0 ? v * power_of_ten(n) : v / power_of_ten(-n); }

// A part of at most this many digits stays within the 32-bit range, whatever
// its signs.
constexpr std::size_t kDigitsWithinRange = 9;

// The value that the integer rule gives a text in exact arithmetic: its
// decimal digits, most significant first (none for 0), and its sign.
struct WholePart {
  bool negative = false;
  std::string digits;
};

// Each digit carries the sign of the "-" to its left (a "-" negates the
// digits to its right); the signed digits are then carried into plain ones.
WholePart whole_part(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += c >= '0' && c <= '9';
  std::vector<int> digits(count);  // least significant first
  bool negated = false;
  for (char c : text) {
    if (c == '-') negated = !negated;
    if (c >= '0' && c <= '9') digits[--count] = negated ? '0' - c : c - '0';
  }
  WholePart part;
  std::size_t top = digits.size();
  while (top > 0 && digits[top - 1] == 0) --top;
  if (top == 0) return part;
  // The leading digit outweighs all the others together: it gives the sign.
  part.negative = digits[top - 1] < 0;
  if (part.negative)
    for (int& d : digits) d = -d;
  for (std::size_t k = 0; k + 1 < top; ++k)
    if (digits[k] < 0) {
      digits[k] += 10;
      digits[k + 1] -= 1;
    }
  while (top > 0 && digits[top - 1] == 0) --top;
  for (std::size_t k = top; k-- > 0;) part.digits += static_cast<char>('0' + digits[k]);
  return part;
}

// The integer rule on a part, as a double: the value it wraps to within 32
// bits, or, where that value lies beyond the range (a part of more than
// kDigitsWithinRange digits may), the value in exact arithmetic, times
// 10^scale and rounded to the nearest double; `beyond` tells which.
double part_value(std::string_view text, long long scale, bool& beyond) {
  std::size_t digits = 0;
  const int wrapped = integer_rule(text, digits);
  beyond = false;
  if (digits <= kDigitsWithinRange) return wrapped;
  const WholePart whole = whole_part(text);
  if (whole.digits.size() < 10 ||
      (whole.digits.size() == 10 && whole.digits <= (whole.negative ? "2147483648" : "2147483647")))
    return wrapped;
  beyond = true;
  const double value = std::strtod((whole.digits + "e" + std::to_string(scale)).c_str(), nullptr);
  return whole.negative ? -value : value;
}
}  // namespace

// Sign, integer text up to the first ".", fraction text up to the first "e"
// or "d", exponent text (letter included) to the end; each part converted
// by the integer rule. An exponent is only seen after a decimal point. A part
// whose value leaves the 32-bit range, where the integer rule would wrap, is
// taken whole: "0.241222605536395" is the double nearest to it, and
// "12345678901.5" is 12345678901.5.
double my_atof(const char* text) {
  if (!text || !*text) return 0.0;
  const char* p = text;
  const bool negative = (*p == '-');
  if (negative) ++p;

  const char* point = std::strchr(p, '.');
  std::string_view integer_text(p, point ? std::size_t(point - p) : std::strlen(p));
  std::string_view fraction_text, exponent_text;
  if (point) {
    const char* f = point + 1;
    const std::size_t flen = std::strcspn(f, "ed");
    fraction_text = std::string_view(f, flen);
    exponent_text = std::string_view(f + flen);
  }
  int decimals = 0;
  for (char c : fraction_text)
    if (c != ' ') ++decimals;

  bool beyond = false;
  const double i = part_value(integer_text, 0, beyond);
  double v = i;
  if (decimals > 0) {
    const double f = part_value(fraction_text, -decimals, beyond);
    const double frac = beyond ? f : scale_by_ten(f, -decimals);
    v = (i >= 0) ? i + frac : i - frac;
  }
  // An exponent beyond the range takes any value to 0 or to infinity.
  const double x = part_value(exponent_text, 0, beyond);
  const int exponent = !beyond ? static_cast<int>(x) : x < 0 ? -INT_MAX : INT_MAX;
  if (exponent != 0) v = scale_by_ten(v, exponent);
  return negative ? -v : v;
}

namespace kavr {
int reverse_chars(char* text, std::size_t n) {
  char* work = new (std::nothrow) char[n + 2];
  if (!work) return 0;
  for (std::size_t k = 0; k < n; ++k) work[k] = text[n - 1 - k];
  work[n] = '\0';
  std::memcpy(text, work, n + 1);
  delete[] work;
  return 1;
}
}  // namespace kavr

namespace Public {
void my_strrev(char* text) {
  const std::size_t n = std::strlen(text);
  if (n == 0 || n > 3000) return;
  if (!kavr::reverse_chars(text, n))
    message_log.print_message(MEMORY, my_string("Public::my_strrev()"), 0);  // may throw
}
}  // namespace Public
