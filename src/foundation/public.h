// Plain-text helpers and the system's own number conversions.
//
// The conversions are written out character by character: their exact rules
// decide how the values of project files are read (see string_to_int and
// my_atof). None of the functions checks a buffer size.
#pragma once

// Copies src with its NUL into dest; returns dest.
char* my_strcpy(char* dest, const char* src);
// Copies src with its NUL over dest's NUL; returns dest.
char* my_strcat(char* dest, const char* src);
// Cuts text at the last occurrence of c (c and what follows are removed).
void cut_at_last(char* text, char c);
// Base 10: writes value as "%d" and returns buffer; any other base writes ""
// and returns null.
char* my_itoa(int value, char* buffer, int base);
int my_atoi(const char* text);
int string_to_int(const char* text);
double my_atof(const char* text);

#include <cstddef>

namespace kavr {
// Reverses the n characters of text through a work buffer of n + 2 bytes and
// terminates them; 0, with the text unchanged, when the buffer cannot be had.
int reverse_chars(char* text, std::size_t n);
}  // namespace kavr

namespace Public {
// Reverses a text of 1 to 3000 characters in place; others are left alone.
void my_strrev(char* text);
}  // namespace Public
