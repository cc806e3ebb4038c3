// Collapsed texts and their digests (see collapsed_text.h).
#include "convert/collapsed_text.h"

#include <cstring>

#include "foundation/byte_scan.h"

namespace {

// A line feed does not count as blank, so it stays in the text and keeps the runs on either side
// of it apart.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::string collapsed(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool blank = is_blank(c);
    // Drops leading blanks and repeats of a kept one: " a\t b" gives "a b".
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void CollapsedDigest::add(std::string_view text) {
  static const ByteSet tab_or_return = [] {
    ByteSet bytes;
    bytes.add('\t');
    bytes.add('\r');
    return bytes;
  }();
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // Both paths must digest identical bytes, so the copy is skipped only where collapsing would
  // change nothing.
  if (tab_or_return.next(text, 0) == text.size() && !holds_twice_in_a_row(text, ' ')) return take(text);
  take(collapsed(text));
}

// Eight bytes at a time, then the length.
void CollapsedDigest::take(std::string_view collapsed_text) {
  std::size_t k = 0;
  std::uint64_t word;
  for (; k + sizeof word <= collapsed_text.size(); k += sizeof word) {
    std::memcpy(&word, collapsed_text.data() + k, sizeof word);
    mix(word);
  }
  // Zeroing pads the 0 to 7 bytes left over: 11 bytes make one full word and one holding 3.
  word = 0;
  std::memcpy(&word, collapsed_text.data() + k, collapsed_text.size() - k);
  mix(word);
  // Tells apart texts that differ only in trailing NUL bytes, which the padding hides.
  mix(collapsed_text.size());
  length += collapsed_text.size();
}

void CollapsedDigest::mix(std::uint64_t word) {
  digest = (digest ^ word) * 1099511628211ULL;
  // Multiplying carries changes only upwards; the shift brings high bits back down.
  digest ^= digest >> 29;
}
