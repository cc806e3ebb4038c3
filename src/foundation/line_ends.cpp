// See line_ends.h.
#include "foundation/line_ends.h"

#include <cstddef>
#include <string_view>

bool old_mac_line_ends(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  const auto each_chunk = [&in, start](auto&& take) {
    in.clear();
    in.seekg(start);
    char chunk[4096];
    while (in.read(chunk, sizeof chunk).gcount() > 0)
      take(std::string_view(chunk, static_cast<std::size_t>(in.gcount())));
  };
  const auto is_text = [](char c) { return c != '\r' && c != '\n'; };
  // Most files hold no carriage return before text: a search for carriage
  // returns tells them without counting lines.
  bool cr_before_any_text = false, after_cr = false;
  each_chunk([&](std::string_view chunk) {
    if (after_cr && is_text(chunk.front())) cr_before_any_text = true;
    for (std::size_t at = chunk.find('\r'); at != std::string_view::npos && at + 1 < chunk.size();
         at = chunk.find('\r', at + 1))
      if (is_text(chunk[at + 1])) cr_before_any_text = true;
    after_cr = chunk.back() == '\r';
  });
  // Over the whole file, carriage returns that stand before other text
  // against line feeds that do: in an LF or CR LF file a carriage return that
  // ends no line is text, and a line feed left in an old Mac file ends no
  // more than its one line. The carriage returns before a line feed end a
  // line as one CR LF does ("\r\r\n": a CR LF text written again in text
  // mode).
  long cr_before_text = 0, line_feed_before_text = 0;
  if (cr_before_any_text) {
    bool after_line_feed = false;
    after_cr = false;
    each_chunk([&](std::string_view chunk) {
      for (const char c : chunk) {
        if (c == '\n') after_line_feed = true;
        if (is_text(c)) {
          cr_before_text += after_cr;
          line_feed_before_text += after_line_feed;
          after_line_feed = false;
        }
        after_cr = c == '\r';
      }
    });
  }
  in.clear();
  in.seekg(start);
  return cr_before_text > line_feed_before_text;
}
