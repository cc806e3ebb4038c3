// my_string: the system's own text type (see my_string.h).
//
// Growth rules: construction from a text of length n and assignment or text
// append giving length n use a buffer of n + 2 (assignment reuses a large
// enough buffer); appending one character to a full buffer reserves
// grow_step (100) characters of headroom; read_word grows by grow_step too
// and has no length limit.
#include "foundation/my_string.h"

#include "foundation/errors.h"
#include "foundation/public.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMaxLength = 100000;
constexpr int kDefaultCapacity = 10;
constexpr int kLineBuffer = 100000;  // getline keeps at most 99,999 characters

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// True when p points into the buffer [begin, begin + size).
bool points_into(const char* p, const char* begin, std::size_t size) {
  std::less<const char*> before;
  return !before(p, begin) && before(p, begin + size);
}

}  // namespace

my_string::my_string()
    : text(new char[kDefaultCapacity]),
      grow_step(100),
      length(0),
      capacity(kDefaultCapacity),
      scratch(nullptr) {
  text[0] = '\0';
}

my_string::my_string(const char* source) : grow_step(100), scratch(nullptr) {
  const std::size_t n = source ? std::strlen(source) : 0;
  if (n >= static_cast<std::size_t>(kMaxLength)) {
    text = new char[kDefaultCapacity];
    text[0] = '\0';
    length = 0;
    capacity = kDefaultCapacity;
    return;
  }
  length = static_cast<int>(n);
  capacity = length + 2;
  text = new char[capacity];
  if (n) std::memcpy(text, source, n);
  text[n] = '\0';
}

my_string::my_string(const my_string& source) : my_string() { *this = source; }

my_string::~my_string() {
  delete[] text;
  delete[] scratch;
}

// Moves the text into a new buffer of `alloc` bytes and records
// `new_capacity`. The old buffer is held in `scratch` while it is copied.
void my_string::regrow(int new_capacity, std::size_t alloc) {
  char* fresh = new char[alloc];
  scratch = text;
  const std::size_t n = std::strlen(scratch);
  std::memcpy(fresh, scratch, n + 1);
  text = fresh;
  delete[] scratch;
  scratch = nullptr;
  capacity = new_capacity;
}

// Copies n characters from source; source may lie inside this string's buffer.
void my_string::assign_text(const char* source, std::size_t n) {
  if (static_cast<int>(n) + 2 > capacity) {
    char* fresh = new char[n + 2];
    std::memcpy(fresh, source, n);
    delete[] text;
    text = fresh;
    capacity = static_cast<int>(n) + 2;
  } else {
    std::memmove(text, source, n);
  }
  text[n] = '\0';
  length = static_cast<int>(n);
}

my_string& my_string::operator=(const my_string& source) {
  if (this == &source) return *this;
  return *this = source.text;
}

my_string& my_string::operator=(const char* source) {
  if (!source) source = "";
  const std::size_t n = std::strlen(source);
  if (n > static_cast<std::size_t>(kMaxLength)) return *this;
  assign_text(source, n);
  return *this;
}

my_string& my_string::operator=(const char& c) {
  const char ch = c;  // c may live in the buffer about to be replaced
  if (capacity < 4) {
    delete[] text;
    text = new char[12];
    capacity = 12;
  }
  text[0] = ch;
  text[1] = '\0';
  length = ch ? 1 : 0;  // a NUL character leaves the empty text
  return *this;
}

my_string& my_string::operator=(int value) {
  if (capacity < 20) {
    delete[] text;
    text = new char[22];
    capacity = 22;
  }
  length = std::snprintf(text, 12, "%d", value);  // "%d" needs at most 12 bytes
  return *this;
}

my_string& my_string::operator+=(const my_string& source) { return *this += source.text; }

my_string& my_string::operator+=(const char* source) {
  if (!source) return *this;
  // Lengths come from the texts, so a caller that shortened `text` by
  // writing a NUL into it appends at the right place.
  const std::size_t old_n = std::strlen(text);
  const std::size_t add = std::strlen(source);
  if (old_n + add > static_cast<std::size_t>(kMaxLength)) return *this;
  const int n = static_cast<int>(old_n + add);
  std::string keep;
  if (n + 2 > capacity) {
    if (points_into(source, text, static_cast<std::size_t>(capacity))) {
      keep.assign(source, add);
      source = keep.c_str();
    }
    regrow(n + 2, static_cast<std::size_t>(n) + 2);
  }
  std::memmove(text + old_n, source, add);
  text[n] = '\0';
  length = n;
  return *this;
}

my_string& my_string::operator+=(char c) {
  if (c == '\0') return *this;  // cannot be held in a NUL-terminated text
  // Appends of single characters are the readers' hot path: trust `length`
  // unless it plainly disagrees with the text.
  if (length < 0 || length >= capacity || text[length] != '\0' ||
      (length > 0 && text[length - 1] == '\0'))
    length = static_cast<int>(std::strlen(text));
  const int n = length + 1;
  if (n > kMaxLength) return *this;
  if (n + 2 > capacity) regrow(n + grow_step, static_cast<std::size_t>(n + grow_step) + 1);
  text[length] = c;
  text[n] = '\0';
  length = n;
  return *this;
}

namespace {
my_string concatenate(const char* a, const char* b) {
  const std::size_t na = std::strlen(a), nb = std::strlen(b);
  my_string result;
  if (na + nb > static_cast<std::size_t>(kMaxLength)) return result;
  std::string joined;
  joined.reserve(na + nb);
  joined.append(a, na).append(b, nb);
  result = joined.c_str();
  return result;
}
}  // namespace

my_string operator+(const my_string& a, const my_string& b) { return concatenate(a.text, b.text); }

my_string operator+(const my_string& a, const char* b) { return concatenate(a.text, b ? b : ""); }

int my_string::is_empty() const { return text[0] == '\0' ? 1 : 0; }

int my_string::find_char(const char& c) const {
  // Up to a NUL byte inside the text, which ends it; two byte searches, not a test per character.
  if (c == '\0' || length <= 0) return -1;
  const std::size_t size = static_cast<std::size_t>(length);
  const void* nul = std::memchr(text, '\0', size);
  const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
  const void* found = std::memchr(text, c, end);
  return found ? static_cast<int>(static_cast<const char*>(found) - text) : -1;
}

int my_string::rfind_char(const char& c) const {
  my_string reversed(*this);
  reversed.reverse_string();
  const int p = reversed.find_char(c);
  return reversed.length - p - 1;
}

int my_string::contains_char(char c) const { return find_char(c) >= 0 ? 1 : 0; }

int my_string::contains(const char* needle) const {
  if (!needle || !*needle) return 0;
  return std::strstr(text, needle) ? 1 : 0;
}

int my_string::contains(const my_string& needle) const { return contains(needle.text); }

int my_string::find(const my_string& needle) const {
  if (needle.text[0] == '\0') return -1;
  const char* at = std::strstr(text, needle.text);
  return at ? static_cast<int>(at - text) : -1;
}

my_string& my_string::erase(int position, int count) {
  const long long n = static_cast<long long>(std::strlen(text));
  if (count <= 0 || position < 0 || position >= n) return *this;
  if (static_cast<long long>(position) + count >= n) {
    text[position] = '\0';
  } else {
    std::memmove(text + position, text + position + count,
                 static_cast<std::size_t>(n - position - count) + 1);
  }
  length = static_cast<int>(std::strlen(text));
  return *this;
}

my_string my_string::pop_token(char separator) {
  std::size_t start = 0;
  while (text[start] != '\0' && text[start] == separator) ++start;
  std::size_t end = start;
  while (text[end] != '\0' && text[end] != separator) ++end;
  const std::string token(text + start, end - start);
  // The separator that ended the token stays in front for the next call.
  std::memmove(text, text + end, std::strlen(text + end) + 1);
  length = static_cast<int>(std::strlen(text));
  return my_string(token.c_str());
}

my_string my_string::after_char(char c) const {
  const int p = find_char(c);
  return my_string(p < 0 ? text : text + p + 1);
}

my_string my_string::before_char(char c) const {
  const int p = find_char(c);
  if (p < 0) return my_string(text);
  return my_string(std::string(text, static_cast<std::size_t>(p)).c_str());
}

void my_string::to_lower() { lower_in_place(); }

void my_string::to_upper() { upper_in_place(); }

// Plain ASCII only: the project format has no locale.
void my_string::lower_in_place() {
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

void my_string::upper_in_place() {
  const std::size_t n = std::strlen(text);
  std::size_t k = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time (sequences run to thousands): 'a'..'z' found as the bytes less than 26 above
  // 'a', and 0x20 taken from those.
  const __m128i a = _mm_set1_epi8('a');
  const __m128i last = _mm_set1_epi8('z' - 'a');
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; k + 16 <= n; k += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    const __m128i from_a = _mm_sub_epi8(sixteen, a);
    const __m128i lower = _mm_cmpeq_epi8(_mm_min_epu8(from_a, last), from_a);
    if (_mm_movemask_epi8(lower) == 0) continue;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + k), _mm_sub_epi8(sixteen, _mm_and_si128(lower, case_bit)));
  }
#endif
  for (; k < n; ++k)
    if (text[k] >= 'a' && text[k] <= 'z') text[k] = static_cast<char>(text[k] - 'a' + 'A');
}

void my_string::remove_blanks() {
  char* out = text;
  for (const char* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t') *out++ = *p;
  *out = '\0';
  length = static_cast<int>(out - text);
}

void my_string::reverse_string() {
  const std::size_t n = std::strlen(text);
  if (n == 0) return;
  if (!kavr::reverse_chars(text, n)) {
    message_log.print_message(MEMORY, my_string("my_string::reverse_string()"), 0);  // may throw
    return;
  }
  length = static_cast<int>(n);
}

namespace {
// The last "/" or backslash of the text, or null.
char* last_path_separator(char* text) {
  char* last = nullptr;
  for (char* p = text; *p; ++p)
    if (is_path_separator(*p)) last = p;
  return last;
}
}  // namespace

void my_string::strip_path() {
  char* sep = last_path_separator(text);
  if (!sep) return;
  std::memmove(text, sep + 1, std::strlen(sep + 1) + 1);
  length = static_cast<int>(std::strlen(text));
}

void my_string::keep_path() {
  char* sep = last_path_separator(text);
  if (sep) sep[1] = '\0';
  else text[0] = '\0';
  length = static_cast<int>(std::strlen(text));
}

void my_string::to_slashes() {
  for (char* p = text; *p; ++p)
    if (*p == '\\') *p = '/';
}

void my_string::backslash_to_slash() { to_slashes(); }

void my_string::to_backslashes() {
  for (char* p = text; *p; ++p)
    if (*p == '/') *p = '\\';
}

void my_string::to_file_name() {
  for (char* p = text; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') *p = '_';
}

my_string my_string::encode_spaces() const {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') out += "%20";
    else out += *p;
  }
  my_string result;
  result = out.c_str();
  return result;
}

// Only the file name is searched: a folder such as "x.kzp files" must not
// cut the path, or two projects would share one result folder. The file name
// follows the last "/": a "\" is one of its characters here (path_file_name).
my_string& remove_extension(my_string& s) {
  char* sep = std::strrchr(s.text, '/');
  char* name = sep ? sep + 1 : s.text;
  if (char* dot = std::strrchr(name, '.')) {
    const std::string extension(dot);
    char* at = std::strstr(name, extension.c_str());  // finds dot at the latest
    *at = '\0';
  }
  s.length = static_cast<int>(std::strlen(s.text));
  return s;
}

int my_string::getline(std::istream& in) {
  int nul_at = -1;
  return getline(in, nul_at);
}

int my_string::getline(std::istream& in, int& nul_at) {
  // One buffer per thread for every line: a fresh one per line came back from the heap's trimmed top each time,
  // its pages faulted in anew.
  thread_local const std::unique_ptr<char[]> buffer(new char[kLineBuffer]);
  buffer[0] = '\0';
  in.getline(buffer.get(), kLineBuffer, '\n');
  // The characters taken into the buffer: the line end, when one ended the read, is counted but not stored.
  std::streamsize taken = in.gcount();
  if (taken > 0 && !in.fail() && !in.eof()) --taken;
  *this = buffer.get();
  nul_at = length < taken ? length : -1;
  // CRLF files read like LF files, and so do the carriage returns a CRLF
  // text written again in text mode puts before them ("\r\r\n").
  while (length > 0 && text[length - 1] == '\r') text[--length] = '\0';
  return 1;
}

void my_string::read_word(std::istream& in) {
  char* fresh = new char[kDefaultCapacity];
  delete[] text;
  text = fresh;
  text[0] = '\0';
  length = 0;
  capacity = kDefaultCapacity;

  // A carriage return counts as a blank, so CRLF files read like LF files.
  auto is_space = [](int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  int c = in.get();
  while (c != EOF && is_space(c)) c = in.get();
  while (c != EOF && !is_space(c)) {
    if (length >= capacity - 1) {
      const int grown = capacity + grow_step;
      regrow(grown, static_cast<std::size_t>(grown) + 2);
    }
    text[length++] = static_cast<char>(c);
    text[length] = '\0';
    c = in.get();
  }
}

namespace {
// Drops the carriage return of a CRLF line end that stopped a reader.
void drop_trailing_cr(my_string& s) {
  if (s.length > 0 && s.text[s.length - 1] == '\r') s.text[--s.length] = '\0';
}
}  // namespace

void my_string::read_token(std::istream& in) {
  *this = "";
  if (in.fail()) return;
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '\n') {
      drop_trailing_cr(*this);
      return;
    }
    if (c == ' ' || c == '\t' || c == '\0' || c == 255) return;
    *this += static_cast<char>(c);
  }
}

void my_string::read_until(std::istream& in, char delimiter) {
  *this = "";
  if (in.fail()) return;
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '\n') {
      drop_trailing_cr(*this);
      return;
    }
    if (c == static_cast<unsigned char>(delimiter) || c == '\0' || c == 255) return;
    *this += static_cast<char>(c);
  }
}

std::istream& read_word_in_line(std::istream& in, my_string& s) {
  s = "";
  int c = in.get();
  while (c == ' ' || c == '\t') c = in.get();
  // A tab inside a word stays part of it; only a blank ends the word.
  while (c != EOF && c != 255 && c != '\r' && c != ' ') {
    if (c == '\n') {
      in.unget();
      break;
    }
    s += static_cast<char>(c);
    c = in.get();
  }
  return in;
}

int my_string::read_quoted(std::istream& in) {
  if (in.fail()) return 0;
  // A line end right at the start belongs to the previous line (its CR too).
  int read_before = 0;
  int c = in.get();
  while (c != '"') {
    if (c == EOF) return 0;
    if (c == '\n' && read_before > 0) return 0;
    if (c != '\r') ++read_before;
    c = in.get();
  }
  c = in.get();
  bool appended_cr = false;
  while (c != '"') {
    if (c == EOF) return 1;
    if (c == '\n') {
      if (appended_cr) drop_trailing_cr(*this);
      return 0;
    }
    // Appended as string = string + character: past the limit it restarts empty.
    if (length + 1 > kMaxLength) *this = "";
    else *this += static_cast<char>(c);
    appended_cr = (c == '\r');
    c = in.get();
  }
  return 1;
}

std::ostream& operator<<(std::ostream& out, const my_string& s) { return out << s.text; }
