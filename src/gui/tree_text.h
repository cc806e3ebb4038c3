// Trees as text files, one line per node in display order: one tab per level
// below the top, then the caption. The settings tree keeps its pristine and
// its current shape in two such files in the program folder.
#pragma once

#include <string>
#include <vector>

struct TreeTextLine {
  int level = 0;
  std::string caption;
  bool operator==(const TreeTextLine&) const = default;
};

// Written as the window's own files are (write_program_file): a pipe, a
// device or a folder at the name is never opened. False when the file cannot
// be written, with the reason in `why` when given.
bool write_tree_text(const std::string& path, const std::vector<TreeTextLine>& lines, std::string* why = nullptr);
// Empty when the file cannot be read. A line deeper than one level below the
// line before it is taken one level below it, so that every node has a parent.
std::vector<TreeTextLine> read_tree_text(const std::string& path);
