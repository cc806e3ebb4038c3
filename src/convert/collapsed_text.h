// Texts compared as the run's copy of a project leaves them: runs of blanks,
// tabs and carriage returns made one blank, none at the ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text with its blanks collapsed.
std::string collapsed(std::string_view text);

// A digest of the text as collapsed() gives it, and that text's length,
// without making it where it is collapsed already but for its ends: data
// texts run to a hundred thousand characters.
struct CollapsedDigest {
  std::uint64_t digest = 14695981039346656037ULL;
  std::size_t length = 0;

  // Takes one whole text.
  void add(std::string_view text);

 private:
  void take(std::string_view collapsed_text);
  void mix(std::uint64_t word);
};
