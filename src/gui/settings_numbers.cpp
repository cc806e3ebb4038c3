// Numbers of the settings page (see settings_numbers.h).
#include "gui/settings_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Converts between typed text and numbers with from_chars and to_chars, which ignore the locale.
// Text is trimmed and loses one leading plus before parsing, and the parse must use up all that
// remains. The settings_text_to_ functions answer a bad text with nullopt; the read_settings_ ones
// wrap them and throw a SettingsNumberError naming the control.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// from_chars takes no leading "+"; a sign before another sign is refused.
std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<int> settings_text_to_int(std::string_view text) {
  text = without_plus(trimmed(text));
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring `end` to be the end of the text refuses "12abc" and "2.5", where parsing stops
  // early; an int overflow shows up in `error`.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> settings_text_to_real(std::string_view text) {
  text = without_plus(trimmed(text));
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts "inf" and "nan" as doubles, hence the isfinite() test.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int> settings_text_to_trunc(std::string_view text) {
  const std::optional<double> real = settings_text_to_real(text);
  if (!real) return std::nullopt;
  const double whole = std::trunc(*real);
  // Must precede the cast, which is undefined for a double outside int's range. Truncating first
  // lets 2147483647.9 through as 2147483647.
  if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(whole);
}

std::string settings_int_text(int value) { return std::to_string(value); }

std::string settings_real_text(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // On an error the range is empty and so is the text.
  return std::string(buffer, error == std::errc() ? end : buffer);
}

SettingsNumberError::SettingsNumberError(const std::string& text, const char* control, bool whole)
    : std::runtime_error("\"" + text + "\" is not a valid " + (whole ? "whole number" : "number") + " (" + control + ")"),
      text(text),
      control(control),
      whole(whole) {}

int read_settings_int(const std::string& text, const char* control) {
  const std::optional<int> value = settings_text_to_int(text);
  if (!value) throw SettingsNumberError(text, control, true);
  return *value;
}

int read_settings_trunc(const std::string& text, const char* control) {
  const std::optional<int> value = settings_text_to_trunc(text);
  // `whole` is false because this control accepts a real such as "2.9", which is then truncated.
  if (!value) throw SettingsNumberError(text, control, false);
  return *value;
}

double read_settings_real(const std::string& text, const char* control) {
  const std::optional<double> value = settings_text_to_real(text);
  if (!value) throw SettingsNumberError(text, control, false);
  return *value;
}
