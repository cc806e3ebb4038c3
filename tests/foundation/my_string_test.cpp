// Tests of my_string: limits and growth, searches and edits, paths, and the
// stream readers. Also replaces the nothrow new[] to reach the memory report.
#include "foundation/my_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include "support/alloc_failure.h"
#include "foundation/errors.h"

namespace kavr_test {
// Number of coming nothrow new[] calls that are to fail. The replaced operator below counts it
// down by one per failure; at 0 allocations go through.
int failing_nothrow_allocations = 0;
// Counted apart from the arrays, so a test can fail a single object without touching array
// allocations.
int failing_nothrow_object_allocations = 0;

// Runs the action with one array allocation set to fail and returns what was logged meanwhile. The
// action must throw ExceptionType. EXPECT_THROW catches other exceptions too and lets the function
// go on, so the global log settings are put back in those cases as well.
std::string log_of_failed_allocation(const std::function<void()>& action) {
  std::ostringstream log;
  std::ostream* const saved_stream = log_stream;
  const int saved_enabled = message_log.enabled;
  log_stream = &log;
  message_log.enabled = 1;
  failing_nothrow_allocations = 1;
  EXPECT_THROW(action(), ExceptionType);
  // If the action made no nothrow array allocation the count is still 1, and without this reset it
  // would hit some later, unrelated allocation.
  failing_nothrow_allocations = 0;
  message_log.enabled = saved_enabled;
  // Has to happen before the return: log is a local, and log_stream would otherwise point to a
  // destroyed stream.
  log_stream = saved_stream;
  return log.str();
}
}  // namespace kavr_test

// Forwards to the ordinary new[] so that delete[] matches (and the sanitizers
// stay content), unless a test has armed a failure.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  // A null pointer is how nothrow new[] signals failure. Counting down first limits the failures
  // to the number armed.
  if (kavr_test::failing_nothrow_allocations > 0) {
    --kavr_test::failing_nothrow_allocations;
    return nullptr;
  }
  // The ordinary new[] throws when memory runs out, and an exception leaving a noexcept function
  // ends the program, so it is turned into a null pointer.
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

// The same for single objects.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (kavr_test::failing_nothrow_object_allocations > 0) {
    --kavr_test::failing_nothrow_object_allocations;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// n must not be negative: the cast would turn it into a huge size and the string constructor would
// throw.
std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The invariant every operation keeps.
void expect_consistent(const my_string& s) {
  // Length must match the place of the first NUL, and capacity must exceed it so that the NUL
  // itself fits. A scratch pointer that is not null would mean an operation left its work buffer
  // behind.
  EXPECT_EQ(s.length, static_cast<int>(std::strlen(s.text)));
  EXPECT_LT(s.length, s.capacity);
  EXPECT_EQ(s.scratch, nullptr);
}

TEST(MyString, Construction) {
  my_string d;
  EXPECT_STREQ(d.text, "");
  EXPECT_EQ(d.length, 0);
  EXPECT_EQ(d.capacity, 10);
  EXPECT_EQ(d.grow_step, 100);
  EXPECT_EQ(d.scratch, nullptr);

  my_string abc("abc");
  EXPECT_STREQ(abc.text, "abc");
  EXPECT_EQ(abc.length, 3);
  // A string built from text gets its length plus 2: 3 + 2 = 5 here, and 99999 + 2 = 100001 below.
  EXPECT_EQ(abc.capacity, 5);

  const std::string below = repeat('a', 99999), at = repeat('a', 100000);
  my_string fits(below.c_str());
  EXPECT_EQ(fits.length, 99999);
  EXPECT_EQ(fits.capacity, 100001);
  // The constructor stops one character earlier than assignment: 100000 characters give a default
  // string here, while the operator = test below accepts them.
  my_string too_long(at.c_str());
  EXPECT_STREQ(too_long.text, "");
  EXPECT_EQ(too_long.capacity, 10);

  // A copy is a default string assigned the source.
  my_string copy_small(abc), copy_big(my_string(repeat('b', 30).c_str()));
  EXPECT_STREQ(copy_small.text, "abc");
  // The copy keeps the default 10 because 3 + 2 fits, although its source has only 5. Thirty
  // characters do not fit and get 30 + 2 = 32.
  EXPECT_EQ(copy_small.capacity, 10);
  EXPECT_EQ(copy_big.capacity, 32);
  expect_consistent(copy_big);
}

TEST(MyString, AssignmentLimitsAndBufferReuse) {
  my_string s("keep");
  const std::string at = repeat('x', 100000), over = repeat('y', 100001);
  // 100001 characters are one too many: the assignment is ignored as a whole and the old text
  // stays, neither cut nor emptied.
  s = over.c_str();
  EXPECT_STREQ(s.text, "keep");
  s = at.c_str();
  EXPECT_EQ(s.length, 100000);
  EXPECT_EQ(s.capacity, 100002);

  my_string r;
  r = "abcdefgh";  // 8 + 2 fits in 10
  EXPECT_EQ(r.capacity, 10);
  // A shorter text reuses the buffer, so capacity does not shrink. Only a text that needs more,
  // such as 20 + 2 = 22 below, brings a new one.
  r = "xy";
  EXPECT_EQ(r.capacity, 10);
  EXPECT_STREQ(r.text, "xy");
  r = my_string(repeat('z', 20).c_str());
  EXPECT_EQ(r.capacity, 22);
  expect_consistent(r);

  // Releasing or overwriting the buffer before the source is read would lose the text here and in
  // the overlapping case that follows.
  r = r;  // self-assignment keeps the text
  EXPECT_EQ(r.length, 20);
  my_string tail("abcdef");
  tail = tail.text + 2;  // a source inside the own buffer
  EXPECT_STREQ(tail.text, "cdef");
  expect_consistent(tail);
}

TEST(MyString, AssignCharacterAndInteger) {
  my_string tiny("");  // capacity 2: too small for a character
  tiny = 'q';
  EXPECT_STREQ(tiny.text, "q");
  EXPECT_EQ(tiny.length, 1);
  EXPECT_EQ(tiny.capacity, 12);
  my_string roomy;
  roomy = 'q';
  EXPECT_EQ(roomy.capacity, 10);
  // A NUL must not count as a character, or length would be 1 while strlen gives 0.
  roomy = '\0';  // no character can be held: the empty text, length 0
  EXPECT_STREQ(roomy.text, "");
  EXPECT_EQ(roomy.length, 0);

  my_string n;
  n = -42;
  EXPECT_STREQ(n.text, "-42");
  EXPECT_EQ(n.length, 3);
  EXPECT_EQ(n.capacity, 22);
  // The smallest int has no positive counterpart, so a conversion that simply negates it would
  // overflow. Its 11 characters fit in the 22 expected above.
  n = INT_MIN;
  EXPECT_STREQ(n.text, "-2147483648");
  expect_consistent(n);
}

TEST(MyString, AppendLimits) {
  my_string s(repeat('a', 99999).c_str());
  // An append that would pass 100000 is dropped whole, not cut: 99999 + 2 is too long, so not even
  // the "b" is added. One character more still fits exactly.
  s += "bc";
  EXPECT_EQ(s.length, 99999);
  s += my_string("b");
  EXPECT_EQ(s.length, 100000);
  s += 'c';
  EXPECT_EQ(s.length, 100000);
  EXPECT_EQ(s.text[99999], 'b');
  expect_consistent(s);
}

TEST(MyString, AppendGrowth) {
  my_string s;
  for (int i = 1; i <= 8; ++i) {
    s += static_cast<char>('0' + i);
    EXPECT_EQ(s.capacity, 10) << i;
  }
  // Eight characters fit in 10, the ninth does not. The new capacity is the 9 characters plus the
  // grow_step of 100, unlike appended strings, which get their length plus 2.
  s += '9';
  EXPECT_EQ(s.capacity, 109);
  EXPECT_STREQ(s.text, "123456789");
  expect_consistent(s);

  my_string t("ab");  // capacity 4
  t += "cd";
  EXPECT_EQ(t.capacity, 6);
  // Length doubles to 8, so 8 + 2 = 10 no longer fits in 6. The old buffer must stay alive until
  // both halves are copied.
  t += t;  // the source is the buffer being replaced
  EXPECT_STREQ(t.text, "abcdabcd");
  EXPECT_EQ(t.capacity, 10);
  expect_consistent(t);
}

TEST(MyString, AppendAfterTextCutByCaller) {
  my_string s("abcdef");
  // Callers may write into text directly, so an append has to look for the real end. Trusting
  // length would put "xy" behind the NUL, where it could not be seen, and give 8 instead of 4.
  s.text[2] = '\0';  // length still says 6
  s += "xy";
  EXPECT_STREQ(s.text, "abxy");
  EXPECT_EQ(s.length, 4);
  s.text[3] = '\0';  // cut the last character
  s += 'z';
  EXPECT_STREQ(s.text, "abxz");
  EXPECT_EQ(s.length, 4);
}

TEST(MyString, Concatenation) {
  my_string ab("ab"), cd("cd");
  my_string r = ab + cd;
  EXPECT_STREQ(r.text, "abcd");
  EXPECT_EQ(r.capacity, 10);
  my_string r2 = ab + repeat('e', 18).c_str();
  EXPECT_EQ(r2.length, 20);
  EXPECT_EQ(r2.capacity, 22);
  EXPECT_STREQ(ab.text, "ab");

  my_string big(repeat('x', 99999).c_str());
  // 2 + 99999 is one past the limit and gives an empty result, not a cut one; 1 + 99999 = 100000
  // is still joined.
  EXPECT_STREQ((ab + big).text, "");
  EXPECT_STREQ((ab + repeat('x', 99999).c_str()).text, "");
  EXPECT_EQ((my_string("a") + big).length, 100000);
}

TEST(MyStringSearch, Table) {
  struct Case { const char* text; const char* needle; int find; int contains; };
  // An empty needle counts as not found, even in an empty text, where strstr would report a match
  // at 0.
  const Case cases[] = {
      {"abcabc", "bc", 1, 1}, {"abcabc", "", -1, 0}, {"ab", "abc", -1, 0},
      {"abcabc", "cb", -1, 0}, {"", "", -1, 0}, {"abc", "abc", 0, 1},
  };
  for (const auto& c : cases) {
    my_string s(c.text), n(c.needle);
    EXPECT_EQ(s.find(n), c.find) << c.text << "/" << c.needle;
    EXPECT_EQ(s.contains(n), c.contains) << c.text << "/" << c.needle;
    EXPECT_EQ(s.contains(c.needle), c.contains) << c.text << "/" << c.needle;
  }

  struct CharCase { const char* text; char c; int first; int last; };
  // The two searches report a miss differently: find_char gives -1, rfind_char gives the length,
  // such as 3 for "abc". A test for a negative result would therefore miss a failed rfind_char.
  const CharCase chars[] = {
      {"abcabc", 'b', 1, 4}, {"abcabc", 'a', 0, 3}, {"abc", 'z', -1, 3}, {"", 'z', -1, 0},
  };
  for (const auto& c : chars) {
    my_string s(c.text);
    EXPECT_EQ(s.find_char(c.c), c.first) << c.text << c.c;
    EXPECT_EQ(s.rfind_char(c.c), c.last) << c.text << c.c;
    EXPECT_EQ(s.contains_char(c.c), c.first >= 0 ? 1 : 0) << c.text << c.c;
    EXPECT_STREQ(s.text, c.text);  // rfind_char works on a copy
  }
  // A NUL byte inside the length ends the text for the search; a NUL is never found.
  my_string cut("abcabc");
  cut.text[2] = '\0';
  EXPECT_EQ(cut.find_char('b'), 1);
  EXPECT_EQ(cut.find_char('c'), -1);
  EXPECT_EQ(cut.find_char('\0'), -1);
  EXPECT_EQ(my_string("").is_empty(), 1);
  EXPECT_EQ(my_string("a").is_empty(), 0);
}

TEST(MyStringEdit, Erase) {
  struct Case { int position, count; const char* want; };
  // A count that runs past the end is clipped, so 10 characters from position 2 leave "ab". A
  // negative position or count, or a position at the end, changes nothing.
  const Case cases[] = {
      {2, 10, "ab"}, {1, 2, "adef"}, {0, 0, "abcdef"}, {6, 1, "abcdef"},
      {-1, 2, "abcdef"}, {3, -1, "abcdef"}, {5, 1, "abcde"}, {0, INT_MAX, ""},
  };
  for (const auto& c : cases) {
    my_string s("abcdef");
    s.erase(c.position, c.count);
    EXPECT_STREQ(s.text, c.want) << c.position << "," << c.count;
    expect_consistent(s);
  }
}

TEST(MyStringEdit, PopToken) {
  my_string s("  ab cd");
  // Leading separators go along with the token, but the one behind it stays in the text: "  ab cd"
  // gives "ab" and leaves " cd". An empty token means that nothing but separators was left, which
  // can end a loop over tokens.
  my_string t = s.pop_token(' ');
  EXPECT_STREQ(t.text, "ab");
  EXPECT_STREQ(s.text, " cd");
  EXPECT_EQ(s.length, 3);
  t = s.pop_token(' ');
  EXPECT_STREQ(t.text, "cd");
  EXPECT_STREQ(s.text, "");
  EXPECT_EQ(s.length, 0);
  t = s.pop_token(' ');
  EXPECT_STREQ(t.text, "");

  my_string seps(";;;");
  EXPECT_STREQ(seps.pop_token(';').text, "");
  EXPECT_STREQ(seps.text, "");
}

TEST(MyStringEdit, AfterAndBeforeChar) {
  struct Case { const char* text; char c; const char* after; const char* before; };
  // The split is at the first match, so later ones stay in the second part. Without a match both
  // calls return the whole text, which alone does not tell a caller that the character was
  // missing. Neither call changes s.
  const Case cases[] = {
      {"key=value=x", '=', "value=x", "key"}, {"novalue", '=', "novalue", "novalue"},
      {"=v", '=', "v", ""}, {"k=", '=', "", "k"},
  };
  for (const auto& c : cases) {
    my_string s(c.text);
    EXPECT_STREQ(s.after_char(c.c).text, c.after) << c.text;
    EXPECT_STREQ(s.before_char(c.c).text, c.before) << c.text;
  }
}

TEST(MyStringEdit, CaseBlanksAndReversal) {
  my_string s("aZ09 \xC3\xA9_Mx");
  s.to_upper();
  EXPECT_STREQ(s.text, "AZ09 \xC3\xA9_MX");  // bytes outside a-z untouched
  s.to_lower();
  EXPECT_STREQ(s.text, "az09 \xC3\xA9_mx");

  // Every byte value at every place of two blocks of sixteen and in the tail after them: only a-z change.
  for (const char around : {'q', 'Q'})
    for (int place = 0; place < 37; ++place)
      for (int c = 1; c < 256; ++c) {
        // 37 is two blocks of 16 and a tail of 5. The loop over c starts at 1 because a NUL would
        // end the text early. Neighbours of 'q' must change and those of 'Q' must not, so both
        // runs expect 'Q' around the tested byte.
        std::string text(37, around);
        text[place] = static_cast<char>(c);
        my_string u(text.c_str());
        u.to_upper();
        std::string expected(37, 'Q');
        expected[place] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        // ASSERT rather than EXPECT leaves the test at the first wrong byte instead of repeating
        // the message for thousands of combinations.
        ASSERT_EQ(std::string(u.text), expected) << around << " " << place << " " << c;
      }

  my_string b(" a b\t c \t");
  b.remove_blanks();
  EXPECT_STREQ(b.text, "abc");
  EXPECT_EQ(b.length, 3);

  my_string r("abc");
  r.reverse_string();
  EXPECT_STREQ(r.text, "cba");
  my_string e;
  e.reverse_string();
  EXPECT_STREQ(e.text, "");
}

TEST(MyStringPath, StripAndKeep) {
  struct Case { const char* text; const char* stripped; const char* kept; };
  // The split is behind the last separator, whichever of the two kinds it is, so the kept and
  // stripped parts always join up to the original text.
  const Case cases[] = {
      {"D:/data/run.kzp", "run.kzp", "D:/data/"},
      {"C:\\a\\b\\run.kzp", "run.kzp", "C:\\a\\b\\"},
      {"D:/mixed\\x/run.kzp", "run.kzp", "D:/mixed\\x/"},
      {"run.kzp", "run.kzp", ""},
      {"dir/", "", "dir/"},
  };
  for (const auto& c : cases) {
    my_string s(c.text), k(c.text);
    s.strip_path();
    k.keep_path();
    EXPECT_STREQ(s.text, c.stripped) << c.text;
    EXPECT_STREQ(k.text, c.kept) << c.text;
    expect_consistent(s);
    expect_consistent(k);
  }
}

TEST(MyStringPath, SeparatorsAndFileNames) {
  my_string a("C:\\x/y\\z"), b("C:\\x/y\\z"), c("C:\\x/y\\z"), d("C:\\x/y\\z");
  a.to_slashes();
  b.backslash_to_slash();
  c.to_backslashes();
  d.to_file_name();
  EXPECT_STREQ(a.text, "C:/x/y/z");
  EXPECT_STREQ(b.text, "C:/x/y/z");
  EXPECT_STREQ(c.text, "C:\\x\\y\\z");
  // The colon is replaced as well as both separators, hence two underscores after the C.
  EXPECT_STREQ(d.text, "C__x_y_z");
  EXPECT_STREQ(my_string(" a b  ").encode_spaces().text, "%20a%20b%20%20");
}

TEST(MyStringPath, RemoveExtension) {
  struct Case { const char* text; const char* want; };
  // The dots alone do not decide: cutting at the first would turn "my.data.kzp" into "my", and
  // cutting at the last would leave "x.kzp" of "x.kzp.kzp".
  const Case cases[] = {
      {"x.kzp", "x"},
      {"x.kzp.kzp", "x"},
      {"x", "x"},
      {"run.kzp.kzp", "run"},
      {"my.data.kzp", "my.data"},
      // Only the file name is searched, so these two keep apart.
      {"D:/x.kzp files/a.kzp", "D:/x.kzp files/a"},
      {"D:/x.kzp files/b.kzp", "D:/x.kzp files/b"},
      {"C:\\proj.v2\\run.kzp", "C:\\proj.v2\\run"},
      {"D:/dir.v2/noext", "D:/dir.v2/noext"},
      {"", ""},
  };
  for (const auto& c : cases) {
    my_string s(c.text);
    EXPECT_EQ(&remove_extension(s), &s);
    EXPECT_STREQ(s.text, c.want) << c.text;
    expect_consistent(s);
  }
  // Long names have no fixed work buffer to overflow.
  const std::string long_name = repeat('d', 700) + "/" + repeat('n', 600);
  my_string l((long_name + ".kzp").c_str());
  remove_extension(l);
  EXPECT_EQ(std::string(l.text), long_name);
  expect_consistent(l);
}

TEST(MyStringRead, Getline) {
  std::istringstream in("ab\ncd\r\n\nlast");
  my_string s("old");
  // The last entry is read at the end of the stream, where the result is still 1. Callers must
  // test the stream itself to tell this from an empty line.
  const char* want[] = {"ab", "cd", "", "last", ""};
  for (const char* w : want) {
    EXPECT_EQ(s.getline(in), 1);
    EXPECT_STREQ(s.text, w);
    expect_consistent(s);
  }
}

TEST(MyStringRead, GetlineLongLines) {
  std::istringstream fits(repeat('a', 99999) + "\nb\n");
  my_string s;
  s.getline(fits);
  EXPECT_EQ(s.length, 99999);
  EXPECT_TRUE(fits.good());

  std::istringstream too_long(repeat('a', 100000) + "\nb\n");
  // One character more than fits sets failbit on the stream, so further reads give nothing until
  // the caller clears it.
  s.getline(too_long);
  EXPECT_EQ(s.length, 99999);
  EXPECT_TRUE(too_long.fail());
}

TEST(MyStringRead, ReadWord) {
  std::istringstream in("  \n\t ab\tcd\r\nef");
  my_string s("old");
  for (const char* w : {"ab", "cd", "ef", ""}) {
    s.read_word(in);
    EXPECT_STREQ(s.text, w);
  }
  std::istringstream blanks(" \n \n ");
  s.read_word(blanks);
  EXPECT_STREQ(s.text, "");
  // The string began with capacity 5, so 10 shows that read_word starts again from a buffer of
  // default size.
  EXPECT_EQ(s.capacity, 10);

  // No length limit; grows by grow_step.
  std::istringstream big(repeat('w', 100005) + " x");
  s.read_word(big);
  EXPECT_EQ(s.length, 100005);
  // From 10 in steps of 100: 99910 is too small for 100005 characters, and the next step is
  // 100010.
  EXPECT_EQ(s.capacity, 100010);
  expect_consistent(s);
}

TEST(MyStringRead, ReadTokenAndUntil) {
  const char token_text[] = "ab cd\tef\r\ngh\0ij\xffkl";
  // The size is passed because the text holds a NUL, at which a plain conversion would stop; the 1
  // leaves out the final NUL. NUL and the byte 0xff part tokens just as blanks and line ends do.
  std::istringstream tokens(std::string(token_text, sizeof token_text - 1));
  my_string s;
  for (const char* w : {"ab", "cd", "ef", "gh", "ij", "kl", ""}) {
    s.read_token(tokens);
    EXPECT_STREQ(s.text, w);
  }
  std::istringstream failed("ab");
  failed.setstate(std::ios::failbit);
  s = "old";
  s.read_token(failed);
  EXPECT_STREQ(s.text, "");

  const char pair_text[] = "key=a b\tc\r\nk2=v\0w\xffz";
  std::istringstream pairs(std::string(pair_text, sizeof pair_text - 1));
  // Unlike read_token, blanks and tabs stay in the piece. It ends at the given character, a line
  // end, a NUL or 0xff, and "\r\n" gives no empty piece in between.
  for (const char* w : {"key", "a b\tc", "k2", "v", "w", "z", ""}) {
    s.read_until(pairs, '=');
    EXPECT_STREQ(s.text, w);
  }

  // Characters past the limit are dropped, but the reading goes on to the end of the token.
  std::istringstream big(repeat('t', 100005) + " next");
  s.read_token(big);
  EXPECT_EQ(s.length, 100000);
  s.read_token(big);
  EXPECT_STREQ(s.text, "next");
}

TEST(MyStringRead, ReadWordInLine) {
  for (const char* line_end : {"\n", "\r\n"}) {
    std::istringstream in(std::string("  a\tb c") + line_end + "d");
    my_string s("old");
    // Only a blank ends the word inside a line, so the tab stays in it. That blank is consumed,
    // which is why the next character is already 'c'.
    read_word_in_line(in, s);
    EXPECT_STREQ(s.text, "a\tb");
    EXPECT_EQ(in.peek(), 'c');
    read_word_in_line(in, s);
    EXPECT_STREQ(s.text, "c");
    // For "\r\n" the carriage return has been consumed and only the newline is left, so both line
    // ends look alike to the caller.
    EXPECT_EQ(in.peek(), '\n');
    EXPECT_TRUE(read_word_in_line(in, s).good());
    EXPECT_STREQ(s.text, "");
    EXPECT_EQ(in.peek(), '\n');  // the caller consumes the line end
  }
  // The literal is split because c and d are hexadecimal digits and would otherwise be read as
  // part of the escape.
  std::istringstream marked("ab\xff" "cd");
  my_string s;
  read_word_in_line(marked, s);
  EXPECT_STREQ(s.text, "ab");
  read_word_in_line(marked, s);
  EXPECT_STREQ(s.text, "cd");
}

TEST(MyStringRead, ReadQuoted) {
  struct Case { const char* input; int result; const char* appended; };
  // Result 0 means that a line end came before the closing mark, or that no opening mark was
  // found; what was read so far is still appended. One line end at the very start is forgiven, a
  // second is not. The end of the stream counts as a closing mark.
  const Case cases[] = {
      {" \"abc\" more", 1, "abc"},
      {" \"abc\nrest\"", 0, "abc"},
      {"no quote\n\"x\"", 0, ""},
      {"\n \"abc\"", 1, "abc"},          // a line end right at the start is skipped
      {"\r\n \"abc\"", 1, "abc"},
      {"\n\n\"abc\"", 0, ""},
      {"\"abc", 1, "abc"},               // end of stream inside the quotes
      {"\"\nabc\"", 0, ""},
      {"\"abc\r\nx\"", 0, "abc"},
      {"\"\"", 1, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    my_string s("pre:");
    EXPECT_EQ(s.read_quoted(in), c.result) << c.input;
    EXPECT_EQ(std::string(s.text), std::string("pre:") + c.appended) << c.input;
  }
  std::istringstream failed("\"abc\"");
  failed.setstate(std::ios::badbit);
  my_string s;
  EXPECT_EQ(s.read_quoted(failed), 0);
  EXPECT_STREQ(s.text, "");
}

TEST(MyStringRead, ReadQuotedRestartsPastLimit) {
  std::istringstream in("\"xyz\"");
  my_string s(repeat('a', 99999).c_str());
  // The result is 1 although the earlier text is gone, so the caller gets no sign of the restart.
  EXPECT_EQ(s.read_quoted(in), 1);
  EXPECT_STREQ(s.text, "z");  // 'x' fills it, 'y' empties it, 'z' starts again
}

TEST(MyString, StreamOutput) {
  std::ostringstream out;
  out << my_string("ab") << my_string("") << my_string("c");
  EXPECT_EQ(out.str(), "abc");
}

TEST(MyString, ReverseReportsLackOfMemory) {
  my_string s("abc");
  // The failed allocation must leave the text as it was, so the work buffer has to be obtained
  // before any character is moved.
  const std::string log = kavr_test::log_of_failed_allocation([&] { s.reverse_string(); });
  EXPECT_STREQ(s.text, "abc");
  EXPECT_NE(log.find("\"my_string::reverse_string()\" : not enough memory"), std::string::npos) << log;
}

}  // namespace
