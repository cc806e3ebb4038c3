// The line ends a text file may have for every reader of this system (the
// run's readers of projects and settings, each conversion, the window): line
// feeds, alone or after a carriage return. A file whose lines end with a
// carriage return alone is told in one sentence wherever it is read.
#pragma once

#include <istream>
#include <string_view>

// Whether the text from the position of `in` (the start of a file) ends its
// lines with a carriage return alone, the line ends of old Mac files: more
// carriage returns than line feeds stand before other text. Read by lines,
// the file would be one line, or a few, so every reader (the run, each
// conversion, the window) refuses it at line 1 in these words. In a file whose lines end with line feeds, alone or after carriage
// returns, a carriage return inside a line is text, as the run's copy of a
// project reads it (a blank). `in` is left where it was.
bool old_mac_line_ends(std::istream& in);

// The same judgement over a text taken piece by piece, in any cuts (a
// reader that splits the text into lines gives each line, then its line feed).
// Over the whole text, carriage returns that stand before other text are
// weighed against line feeds that do: in an LF or CR LF file a carriage
// return that ends no line is text, and a line feed left in an old Mac file
// ends no more than its one line. The carriage returns before a line feed
// end a line as one CR LF does ("\r\r\n": a CR LF text written again in
// text mode).
class LineEndCount {
 public:
  void take(std::string_view text);
  bool old_mac() const { return cr_before_text_ > line_feed_before_text_; }

 private:
  long cr_before_text_ = 0, line_feed_before_text_ = 0;
  bool after_cr_ = false, after_line_feed_ = false;
};
inline constexpr std::string_view kOldMacLineEnds =
    "the lines end with a carriage return alone (the line ends of old Mac files); expected line feeds, alone or "
    "after a carriage return: save the file with Unix or Windows line ends.";
