// my_string: the system's own text type.
//
// Holds a NUL-terminated buffer that grows on demand, with its length and
// capacity beside it. Every name, keyword, path, data line and message text
// of the system lives in one. Callers read `text` and `length` directly.
// Assignments, appends and concatenations refuse results beyond 100,000
// characters, silently. Also holds the stream readers that the project-file
// readers use and the path helpers of the result writers.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

class my_string {
 public:
  char* text;        // NUL-terminated, never null for a constructed string
  int grow_step;     // headroom added when one appended character overflows; 100
  int length;        // characters before the NUL
  int capacity;      // recorded buffer size, see the growth rules in the .cpp
  char* scratch;     // old text while the buffer is replaced; null otherwise

  my_string();
  my_string(const char* source);
  my_string(const my_string& source);
  ~my_string();

  my_string& operator=(const my_string& source);
  my_string& operator=(const char* source);
  my_string& operator=(const char& c);
  my_string& operator=(int value);

  my_string& operator+=(const my_string& source);
  my_string& operator+=(const char* source);
  my_string& operator+=(char c);

  int is_empty() const;
  int find_char(const char& c) const;        // -1 when absent
  int rfind_char(const char& c) const;       // `length` when absent
  int contains_char(char c) const;
  int contains(const char* needle) const;
  int contains(const my_string& needle) const;
  int find(const my_string& needle) const;   // -1 when absent
  my_string& erase(int position, int count);
  my_string pop_token(char separator);
  my_string after_char(char c) const;
  my_string before_char(char c) const;

  void to_lower();
  void to_upper();
  void lower_in_place();
  void upper_in_place();
  void remove_blanks();
  void reverse_string();
  void strip_path();
  void keep_path();
  void to_slashes();
  void backslash_to_slash();
  void to_backslashes();
  void to_file_name();
  my_string encode_spaces() const;

  // The next line up to its line feed, at most 99,999 characters, without the
  // carriage returns that end it (CR LF, "\r\r\n"). Always 1.
  int getline(std::istream& in);
  // The same; `nul_at` gets where the first NUL byte of the line stood (the
  // text ends there, the rest of the line is passed over), or -1.
  int getline(std::istream& in, int& nul_at);
  void read_word(std::istream& in);
  void read_token(std::istream& in);
  void read_until(std::istream& in, char delimiter);
  int read_quoted(std::istream& in);

 private:
  void regrow(int new_capacity, std::size_t alloc);
  void assign_text(const char* source, std::size_t n);
};

my_string operator+(const my_string& a, const my_string& b);
my_string operator+(const my_string& a, const char* b);

// Cuts a file name before its extension (the text from the last "." of the
// file name); returns the same string.
my_string& remove_extension(my_string& s);

// Reads the next word of the current line into s; a line end is left in the stream.
std::istream& read_word_in_line(std::istream& in, my_string& s);

std::ostream& operator<<(std::ostream& out, const my_string& s);
