// See line_ends.h.
#include "foundation/line_ends.h"

#include <cstddef>
#include <string_view>

bool old_mac_line_ends(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  // Read up to the first line feed and, past it, up to the first character
  // that is no line end: a text there makes an LF or CR LF file, in which a
  // carriage return that ends no line is text.
  bool line_feed = false, after_cr = false, cr_before_text = false, text_after_line_feed = false;
  char chunk[4096];
  while (!text_after_line_feed && in.read(chunk, sizeof chunk).gcount() > 0) {
    for (const char c : std::string_view(chunk, static_cast<std::size_t>(in.gcount()))) {
      if (line_feed) {
        if (c == '\r' || c == '\n') continue;
        text_after_line_feed = true;
        break;
      }
      // The carriage returns before a line feed end a line as one CR LF
      // does ("\r\r\n": a CR LF text written again in text mode).
      if (c == '\n') line_feed = true;
      if (c != '\r' && c != '\n' && after_cr) cr_before_text = true;
      after_cr = c == '\r';
    }
  }
  in.clear();
  in.seekg(start);
  return cr_before_text && !text_after_line_feed;
}
