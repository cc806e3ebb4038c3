// Plain-text helpers and the system's own number conversions.
#include "foundation/public.h"

#include "foundation/errors.h"
#include "foundation/my_string.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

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

// Right to left: each digit adds its value times the place value, a "-"
// negates what has been collected so far, anything else is skipped. So
// "12-3" reads as 117 and "1,000" as 1000. Wraps like 32-bit arithmetic.
int string_to_int(const char* text) {
  if (!text) return 0;
  std::uint32_t result = 0, place = 1;
  for (std::size_t i = std::strlen(text); i-- > 0;) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      result += static_cast<std::uint32_t>(c - '0') * place;
      place *= 10;
    } else if (c == '-') {
      result = 0u - result;
    }
  }
  return static_cast<int>(result);
}

namespace {
// 10^n is exact in double up to n = 22; dividing by it (rather than
// multiplying by an inexact 10^-n) reads "0.05" as the double nearest 0.05.
double power_of_ten(int n) { return std::pow(10.0, n); }
double scale_by_ten(double v, int n) { return n >= 0 ? v * power_of_ten(n) : v / power_of_ten(-n); }
}  // namespace

// Sign, integer text up to the first ".", fraction text up to the first "e"
// or "d", exponent text (letter included) to the end; each part converted
// by the integer rule. An exponent is only seen after a decimal point.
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
  const std::string integer_s(integer_text), fraction_s(fraction_text), exponent_s(exponent_text);
  const int i = string_to_int(integer_s.c_str());
  const int f = string_to_int(fraction_s.c_str());
  const int x = string_to_int(exponent_s.c_str());
  int decimals = 0;
  for (char c : fraction_text)
    if (c != ' ') ++decimals;

  double v = i;
  if (decimals > 0) {
    const double frac = scale_by_ten(f, -decimals);
    v = (i >= 0) ? i + frac : i - frac;
  }
  if (x != 0) v = scale_by_ten(v, x);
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
