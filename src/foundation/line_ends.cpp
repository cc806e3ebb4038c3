// See line_ends.h.
#include "foundation/line_ends.h"

#include <algorithm>
#include <cstddef>

void LineEndCount::take(std::string_view text) {
  const std::size_t size = text.size();
  // The next line feed and carriage return, each searched for again only
  // once passed: a run of other characters is taken at once.
  std::size_t line_feed = std::min(text.find('\n'), size), cr = std::min(text.find('\r'), size);
  for (std::size_t at = 0; at < size;) {
    const std::size_t end = std::min(line_feed, cr);
    if (end > at) {
      // The first character of a run is the one after a line end, if any.
      cr_before_text_ += after_cr_;
      line_feed_before_text_ += after_line_feed_;
      after_cr_ = after_line_feed_ = false;
    }
    if (end == size) break;
    if (end == line_feed) {
      after_line_feed_ = true;
      after_cr_ = false;
      line_feed = std::min(text.find('\n', end + 1), size);
    } else {
      after_cr_ = true;
      cr = std::min(text.find('\r', end + 1), size);
    }
    at = end + 1;
  }
}

bool old_mac_line_ends(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  LineEndCount count;
  char chunk[4096];
  while (in.read(chunk, sizeof chunk).gcount() > 0)
    count.take(std::string_view(chunk, static_cast<std::size_t>(in.gcount())));
  in.clear();
  in.seekg(start);
  return count.old_mac();
}
