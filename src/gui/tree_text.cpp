// Tree text files (see tree_text.h).
#include "gui/tree_text.h"

#include <algorithm>
#include <fstream>

#include "foundation/paths.h"
#include "gui/program_file.h"

// Turns a tree into tab-indented lines and back; the reader corrects the depths, so the first node
// comes out at level 0 and no later one skips a level.
bool write_tree_text(const std::string& path, const std::vector<TreeTextLine>& lines, std::string* why) {
  std::string text;
  for (const TreeTextLine& line : lines) text += std::string(line.level, '\t') + line.caption + '\n';
  return write_program_file(path, text, why);
}

std::vector<TreeTextLine> read_tree_text(const std::string& path) {
  std::vector<TreeTextLine> lines;
  std::ifstream in;
  if (open_input(in, path, std::ios::in | std::ios::binary) != 1) return lines;
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    std::size_t tabs = 0;
    while (tabs < text.size() && text[tabs] == '\t') ++tabs;
    // After a line at level 1 the deepest level allowed is 2, so five tabs count as 2; the caption
    // still loses all five.
    const int deepest = lines.empty() ? 0 : lines.back().level + 1;
    lines.push_back({std::min(static_cast<int>(tabs), deepest), text.substr(tabs)});
  }
  return lines;
}
