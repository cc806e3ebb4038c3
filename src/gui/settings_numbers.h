// Numbers as the settings page shows and reads them: always in the C locale,
// whatever the user's, and strict, so that a mistyped value stops a save
// instead of becoming some other number.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A whole decimal number with an optional sign; blanks around it allowed.
std::optional<int> settings_text_to_int(std::string_view text);
// A decimal real, exponent allowed; blanks around it allowed.
std::optional<double> settings_text_to_real(std::string_view text);
// A decimal real truncated toward zero to an int ("1e6" gives 1000000, "2.9"
// gives 2); none when it is not a real or its integer part does not fit.
std::optional<int> settings_text_to_trunc(std::string_view text);

// A text typed into a control that is not the number the control takes.
// The window names the control as the user sees it; what() names it by its
// object name for everyone else.
struct SettingsNumberError : std::runtime_error {
  SettingsNumberError(const std::string& text, const char* control, bool whole);
  std::string text;
  std::string control;
  bool whole;  // a whole number was asked for
};

// The same, for a text typed into the named control: a SettingsNumberError
// when it is not such a number.
int read_settings_int(const std::string& text, const char* control);
int read_settings_trunc(const std::string& text, const char* control);
double read_settings_real(const std::string& text, const char* control);

std::string settings_int_text(int value);
// The shortest text that reads back to the same value ("1", "0.05", "1e-05").
std::string settings_real_text(double value);
