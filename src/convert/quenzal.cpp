// Quenzal reader and writer of the converter (see quenzal.h).
#include "convert/quenzal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "convert/imp_exp.h"
#include "foundation/paths.h"
#include "platform/core/replacement_file.h"
#include "project/project.h"
#include "project/dist_mat.h"
#include "project/section_io.h"

namespace fs = std::filesystem;

namespace {

const char* const kGroupEnd = "+++";

// Digits only, of a value an int holds: the count of an entry.
bool is_count(const std::string& word) {
  if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stoll(word) <= INT_MAX;
}

// A line of a distance file that holds words.
struct DistanceLine {
  long line = 0;
  std::string text;
  long distances = 0;  // its words; once fitted, as the run counts those of a row
  bool add_diagonal = false;  // a row without its diagonal: the project gets it as 0
  long kept = 0;              // the distances of a row that holds more than its own: its first ones; else 0
  // The negative distances the row gives the matrix: how many, and the
  // place (from 1) and word of the first.
  long negatives = 0;
  long first_negative = 0;
  std::string negative_word;
};

// "1 row", "2 rows".
std::string counted(long k, const char* one, const char* many) {
  return std::to_string(k) + " " + (k == 1 ? one : many);
}

std::string distances_text(long k) { return counted(k, "distance", "distances"); }

// The rows of a distance file (its lines that hold words; a blank line is no
// row) as the run reads a matrix: every word a distance by the run's number
// rule, the rows with or without their diagonal for the whole matrix. As
// many rows as labels: row 1 decides, as for the run; one fewer: no row holds
// its diagonal, the empty first row left out, unless every row ends in 0,
// which is a matrix with its diagonal that lacks a row. A row that holds more
// distances than its own (a full matrix) is read as the run reads it: its
// first ones, marked `kept`. The rows that lack their diagonal are marked,
// and `first_left_out` says whether the empty first row was; else `at` and
// `why` say where and why the rows do not fit.
bool fit_distance_rows(std::vector<DistanceLine>& lines, const std::vector<std::string>& label_words,
                       bool& first_left_out, long& at, std::string& why) {
  const auto labels = static_cast<long>(label_words.size());
  const auto rows = static_cast<long>(lines.size());
  first_left_out = rows == labels - 1;
  DiagonalRule rule(BlankLine::NO_ROW, first_left_out ? DiagonalRule::Layout::WITHOUT_DIAGONAL
                                                      : DiagonalRule::Layout::UNDECIDED);
  const std::string one_line = "a row stands on one line";
  const std::string blocks =
      rows > labels ? ", and the file's " + std::to_string(rows) + " lines of distances hold its " +
                          counted(labels, "row", "rows") + " in blocks of columns, which a run does not read"
                    : "";
  const DistanceLine* deciding = nullptr;
  RowDistances read;
  for (long k = 0; k < rows && k < labels; ++k) {
    DistanceLine& d = lines[static_cast<std::size_t>(k)];
    at = d.line;
    const int row = static_cast<int>(first_left_out ? k + 1 : k);
    // The words as the run reads a row, which the run's copy of a file holds
    // without the blanks that end its line.
    std::string_view text = d.text;
    text = text.substr(0, text.find_last_not_of(" \t") + 1);
    read_row_distances(text, row, read);
    if (read.failed > 0) {
      why = read.failed_word.empty()
                ? "the row " + std::to_string(row + 1) + " of the distance matrix holds a NUL byte or the byte 255 "
                      "where its distance #" + std::to_string(read.failed) +
                      " begins, which ends a word where a run reads it; expected a distance."
                : "the distance \"" + std::string(read.failed_word) +
                      "\" is no number as a run reads one: an optional sign, digits with an optional decimal point, "
                      "an optional exponent (\"1e-3\").";
      return false;
    }
    d.distances = read.count;
    const DiagonalRule::Layout before = rule.layout();
    const DistanceRow fit = rule.fit(row, d.distances, read.ends_in_zero());
    if (row == 1) deciding = &d;
    if ((fit == DistanceRow::WITH_DIAGONAL || fit == DistanceRow::TOO_MANY) && rule.holds_diagonal() &&
        read.values.size() > static_cast<std::size_t>(row) && read.values[static_cast<std::size_t>(row)] != 0.0) {
      why = "the row " + std::to_string(row + 1) + " of the distance matrix holds \"" +
            std::string(read.words[static_cast<std::size_t>(row)]) + "\" as the distance of \"" +
            label_words[static_cast<std::size_t>(row)] + "\" to itself (distance #" + std::to_string(row + 1) +
            "); a distance to itself is 0";
      if (DiagonalRule::begins_with_row_name(label_words[static_cast<std::size_t>(row)], read.words.front(), row))
        why += std::string(": ") + DiagonalRule::kRowNames +
               "; in this file the labels stand on the first line alone: write the matrix with row.names = FALSE";
      why += ".";
      return false;
    }
    // The negative distances among those the row gives the matrix.
    const std::size_t given =
        fit == DistanceRow::TOO_MANY ? static_cast<std::size_t>(rule.expected(row)) : read.values.size();
    for (std::size_t c = 0; c < given && c < read.values.size(); ++c)
      if (read.values[c] < 0.0 && d.negatives++ == 0) {
        d.first_negative = static_cast<long>(c) + 1;
        d.negative_word = read.words[c];
      }
    if (fit == DistanceRow::TOO_MANY) {
      d.kept = rule.expected(row);
      d.add_diagonal = rule.layout() == DiagonalRule::Layout::WITHOUT_DIAGONAL;
      continue;
    }
    if (fit == DistanceRow::WITH_DIAGONAL || fit == DistanceRow::WITHOUT_DIAGONAL) {
      d.add_diagonal = fit == DistanceRow::WITHOUT_DIAGONAL;
      continue;
    }
    why = "the row " + std::to_string(row + 1) + " of the distance matrix holds " + distances_text(d.distances) +
          "; expected ";
    if (first_left_out)
      why += std::to_string(rule.expected(row)) + ": its " + counted(rows, "row", "rows") + " for " +
             counted(labels, "label", "labels") + (rows == 1 ? " holds" : " hold") +
             " no diagonal (the empty first row left out), unless a row is missing";
    else if (before == DiagonalRule::Layout::UNDECIDED)
      why += std::to_string(row) + " (without its diagonal) or " + std::to_string(row + 1) + " (with it)";
    else
      why += std::to_string(rule.expected(row)) + ": the row 2 (line " + std::to_string(deciding->line) +
             ") holds " + distances_text(deciding->distances) +
             (before == DiagonalRule::Layout::WITH_DIAGONAL ? ", so every row holds its diagonal"
                                                            : ", so no row holds its diagonal");
    why += " (" + one_line + blocks + ").";
    return false;
  }
  if (rows < labels - 1 || rule.lost_a_row()) {
    at = lines.empty() ? 1 : lines.back().line;
    why = "the distance matrix ends after its row " + std::to_string(rows) + "; its first line names " +
          counted(labels, "haplotype", "haplotypes") + ", one row each" +
          (rows == labels - 1 ? " (its rows all end in 0, " + std::string(DiagonalRule::kRowsEndInZero) + ")" : "") +
          ".";
    return false;
  }
  if (rows > labels) {
    at = lines[static_cast<std::size_t>(labels)].line;
    why = "the distance matrix holds its " + counted(labels, "row", "rows") +
          ", one a label of its first line, before this line; expected no more: " + one_line +
          " (a file in blocks of columns holds more lines than rows).";
    return false;
  }
  return true;
}

// A Quenzal set holds the project as it is, but its reader refuses a label
// given twice and a haplotype of a sample without a label: each is said, the
// distance file written at `matrix_path`.
void say_unreadable_labels(imp_exp& c, const std::string& matrix_path) {
  const Project& p = *c.project;
  const DistMat& m = p.distance_matrix;
  std::vector<std::string> label_words;
  std::unordered_map<std::string, int> label_place;
  for (int j = 0; m.labels && j < m.label_count; ++j) {
    label_words.emplace_back(m.labels[j].text);
    const auto known = label_place.try_emplace(label_words.back(), j);
    if (!known.second && known.first->second >= 0) {
      c.source_warning(c.imported_source, 0,
                       "the distance matrix written to \"" + matrix_path + "\" names \"" +
                           shown_text(label_words.back()) + "\" twice, as its labels " +
                           std::to_string(known.first->second + 1) + " and " + std::to_string(j + 1) +
                           ", so reading the set back refuses it; give each label once.",
                       "labels given twice");
      known.first->second = -1;  // said
    }
  }
  std::unordered_set<std::string> said;
  const int samples = p.samples.populations.item_count;
  for (int i = 0; !label_words.empty() && i < samples; ++i) {
    const Population* sample = p.samples.populations.slots[i];
    for (int k = 0; sample && k < sample->haplotypes.item_count; ++k) {
      const PHaploDef* e = sample->haplotypes.slots[k];
      if (!e || !e->definition || label_place.count(e->definition->id.text) > 0) continue;
      const std::string id = e->definition->id.text;
      if (!said.insert(id).second) continue;
      const std::string quoted = label_quoted_otherwise(id, label_words);
      c.source_warning(c.imported_source, 0,
                       "the haplotype \"" + shown_text(id) + "\" of the sample \"" + shown_text(sample->name.text) +
                           "\" has no label in the distance matrix written to \"" + matrix_path +
                           "\", so reading the set back refuses it" +
                           (quoted.empty() ? std::string("; give the matrix a label and a row for it.")
                                           : quoted_otherwise_words(quoted)),
                       "haplotypes without a label");
    }
  }
}

}  // namespace

std::string quenzal_prefix(const std::string& first_sample_name) {
  std::string prefix = first_sample_name.substr(0, 5);
  for (char& c : prefix) {
    const bool kept =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!kept) c = '_';
  }
  return prefix;
}

int imp_exp::read_quenzal() {
  SourceFile groups_in;
  if (!open_source(groups_in, input_file)) return 0;

  // The distance file by its name, else in the program folder.
  std::string matrix_path = distance_file;
  SourceFile matrix_in;
  if (!open_set_file(matrix_in, matrix_path, "the distance-matrix file", "the distance-matrix file")) return 0;
  std::string line;
  long matrix_lines = 0;
  std::vector<std::string> words;
  if (!next_line(matrix_in, line, matrix_lines)) line.clear();
  split_words(line, words);
  const std::size_t labels = words.size();
  std::unordered_map<std::string, std::size_t> label_position;
  for (std::size_t k = 0; k < labels; ++k) {
    if (refuse_project_name(matrix_path, 1, words[k], ENTRY_NAME)) return 0;
    const auto known = label_position.try_emplace(words[k], k);
    if (!known.second) {
      source_error(matrix_path, 1,
                   "the label \"" + words[k] + "\" stands twice on this line, as label " +
                       std::to_string(known.first->second + 1) + " and as label " + std::to_string(k + 1) +
                       "; labels must differ.");
      return 0;
    }
  }
  const std::string label_line = line;
  std::vector<DistanceLine> row_lines;
  const DiagonalRule quenzal_rows(BlankLine::NO_ROW);
  while (next_line(matrix_in, line, matrix_lines)) {
    split_words(line, words);
    if (!quenzal_rows.is_row(static_cast<long>(words.size()))) continue;
    DistanceLine& row = row_lines.emplace_back();
    row.line = matrix_lines;
    row.text = line;
    row.distances = static_cast<long>(words.size());
  }
  bool first_left_out = false;
  long refused_at = 0;
  std::string why;
  if (labels == 0 && !row_lines.empty()) {
    source_error(matrix_path, 1,
                 "the first line holds no label; expected the labels of the haplotypes, separated by blanks or "
                 "tabs, then the rows of the distance matrix.");
    return 0;
  }
  split_words(label_line, words);
  if (labels > 0 && !fit_distance_rows(row_lines, words, first_left_out, refused_at, why)) {
    source_error(matrix_path, refused_at, why);
    return 0;
  }
  // A negative distance is read as the run reads one in a project's matrix:
  // as written, said once.
  const DistanceLine* first_row = nullptr;
  long negatives = 0;
  for (const DistanceLine& row : row_lines) {
    if (row.negatives > 0 && !first_row) first_row = &row;
    negatives += row.negatives;
  }
  if (first_row) {
    source_warning(matrix_path, first_row->line,
                   "distance #" + std::to_string(first_row->first_negative) + " (\"" + first_row->negative_word +
                       "\")" + negative_distances_words(negatives));
    negatives_said.insert({matrix_path, first_row->line});
  }
  for (const DistanceLine& row : row_lines)
    if (row.kept > 0)
      source_warning(matrix_path, row.line,
                     "the row holds " + distances_text(row.distances) + ", " +
                         std::to_string(row.distances - row.kept) +
                         " more than its own; they are not read: a run reads a full matrix as its lower triangle.",
                     "rows holding more distances than their own");

  long n = 0;
  if (!next_line(groups_in, line, n)) line.clear();
  const std::size_t count_end = std::min(line.size(), line.find_first_of(" \t"));
  const std::string count_text = line.substr(0, count_end);
  if (count_text.empty() || count_text.size() > 9 || count_text.find_first_not_of("0123456789") != std::string::npos) {
    source_error(input_file, 1, "expected the number of groups at the start of the line, then the title.");
    return 0;
  }
  const long group_count = std::stol(count_text);
  title_place = {input_file, 1};
  std::string title = line;
  if (!take_title(input_file, 1, title)) return 0;

  std::vector<std::string> list;  // names in group order, kGroupEnd after each group
  long populations = 0, groups_listed = 0;
  while (next_line(groups_in, line, n) && !line.empty()) {
    ++groups_listed;
    split_words(line, words);
    for (const std::string& name : words) {
      // The name becomes part of a file name: it must not lead elsewhere
      // (only "/" separates folders: a "\\" is a character of the name).
      if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        source_error(input_file, n,
                     "the population name \"" + name + "\" holds \"/\" or \"..\"; expected a plain name.");
        return 0;
      }
      if (refuse_project_name(input_file, n, population_prefix + name, SAMPLE_NAME)) return 0;
      note_sample_place(static_cast<int>(populations), input_file, n);
      list.push_back(name);
      ++populations;
    }
    list.push_back(kGroupEnd);
  }
  if (groups_listed != group_count) {
    source_error(input_file, 1,
                 "the line declares " + std::to_string(group_count) + " groups and the file lists " +
                     std::to_string(groups_listed) + ", one a line up to the first empty line.");
    return 0;
  }

  std::ostream& out = *output_stream;
  out << "[Profile]" << '\n'
      << "\t Title=\"" << title << "\"" << '\n'
      << "\t NbSamples=" << populations << '\n'
      << "\t GenotypicData=0" << '\n'
      << "\t DataType=FREQUENCY" << '\n'
      << "\t LocusSeparator=NONE\n"
      << '\n';
  out << '\n' << "[Data]" << '\n';
  // A set written from a project without a matrix has a distance file
  // without labels. The project gets each row with its diagonal, one a line.
  if (labels > 0) {
    out << "\n\t\t[[DistanceMatrix]] " << '\n'
        << "\t\t     MatrixName=\"Generic Distmat\"" << '\n'
        << "\t\t     MatrixSize=" << labels << '\n'
        << "\t\t     LabelPosition=LINE " << '\n'
        << "\t\t     MatrixData={" << '\n';
    came_from(matrix_path, 1);
    out << label_line << '\n';
    if (first_left_out) out << "0\n";
    for (const DistanceLine& row : row_lines) {
      came_from(matrix_path, row.line);
      if (row.kept > 0) {
        split_words(row.text, words);
        for (long k = 0; k < row.kept; ++k) out << (k > 0 ? " " : "") << words[static_cast<std::size_t>(k)];
      } else {
        out << row.text;
      }
      out << (row.add_diagonal ? " 0\n" : "\n");
    }
    out << "}" << '\n';
  }
  std::vector<DistanceLine>().swap(row_lines);
  out << "\n\t [[Samples]]" << '\n';

  // Population files are looked for by the prefix as it stands (relative to
  // the current folder), then in the program folder: a set elsewhere needs
  // its folder in the prefix.
  std::string prefix_hint;
  if (population_prefix.find('/') == std::string::npos) {
    std::error_code ec;
    const fs::path beside = fs::absolute(input_file, ec).parent_path() / population_prefix;
    if (!ec)
      prefix_hint = "; the prefix may hold the folder of the population files: \"" + beside.string() +
                    "\" names those beside the group file";
  }
  int sample = -1;
  for (const std::string& name : list) {
    if (name == kGroupEnd) continue;
    ++sample;
    std::string path = population_prefix + name + ".pop";
    SourceFile pop;
    if (!open_set_file(pop, path, "the population file", "the population file of \"" + name + "\"", prefix_hint))
      return 0;
    entry_files[sample] = path;
    long pop_line = 0;
    if (!next_line(pop, line, pop_line)) line.clear();
    out << "# " << line << '\n';
    const std::string head = line.substr(0, 32);
    long size = 0;
    for (std::size_t i = head.find_first_not_of(" \t"); i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
      size = std::min(size * 10 + (head[i] - '0'), 1000000000L);
    out << "\t\t SampleName=\"" << population_prefix << name << "\"" << '\n'
        << "\t\t SampleSize=" << size << '\n'
        << "\t\t SampleData={" << '\n';
    while (next_line(pop, line, pop_line)) {
      split_words(line, words);
      // A line beginning with "#" stays a comment of the project.
      const bool entry = !words.empty() && words[0][0] != '#';
      if (entry && refuse_project_name(path, pop_line, words[0], ENTRY_NAME)) return 0;
      if (entry) note_entry_line(sample, words[0], pop_line);
      // Both readers of projects would read another number from a count
      // such as "1e3", "0x10" or one beyond an int.
      const std::string count = entry && words.size() > 1 ? words[1] : std::string();
      if (entry && !is_count(count)) {
        source_error(path, pop_line,
                     "the haplotype \"" + words[0] + "\" has " +
                         (count.empty() ? std::string("no count") : "the count \"" + count + "\"") +
                         "; expected its count, a whole number of digits up to " + std::to_string(INT_MAX) + ".");
        return 0;
      }
      if (labels > 0 && entry && label_position.count(words[0]) == 0) {
        std::vector<std::string> label_words;
        split_words(label_line, label_words);
        const std::string quoted = label_quoted_otherwise(words[0], label_words);
        source_error(path, pop_line,
                     "the haplotype \"" + words[0] + "\" has no label in the distance matrix (\"" + matrix_path +
                         "\", line 1)" +
                         (quoted.empty() ? std::string("; every haplotype of a sample needs one.")
                                         : quoted_otherwise_words(quoted)));
        return 0;
      }
      came_from(path, pop_line);
      out << line << '\n';
    }
    out << "}"
        << "\n\n";
  }

  out << "     [[Structure]]" << '\n'
      << "     \tStructureName=\"Generic structure\"" << '\n'
      << "     \tNbGroups=" << group_count << '\n'
      << "     \tIndividualLevel=0" << '\n'
      << "\t\tGroup={" << '\n';
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    if (list[i] == kGroupEnd)
      out << "}\n \t\tGroup={" << '\n';
    else
      out << "\"" << population_prefix << list[i] << "\"" << '\n';
  }
  out << "}"
      << "\n\n";
  return 1;
}

int imp_exp::write_quenzal() {
  Project& p = *project;
  if (p.structure.NbGroups <= 0 || !p.structure.Groups)
    return refuse(
        {"\tNo genetic structure has been defined, it makes therefore no sense to", " build a Quenzal file."});
  const int samples = p.samples.populations.item_count;
  const std::string prefix =
      quenzal_prefix(samples > 0 && p.samples.populations.slots[0] ? p.samples.populations.slots[0]->name.text : "");
  if (p.profile.GenotypicData)
    return refuse(
        {"    Quenzal accepts only Haplotypic data format, the", "    source data file contained Genotypic data"});

  // The files of the set lie beside the group file, never over a file the
  // conversion read, nor two under one name: a name differing from another
  // only in letter case is the same on file systems that ignore it.
  const std::string folder = path_folder(output_file);
  const DistMat& m = p.distance_matrix;
  auto same_name = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  const std::string target_name = path_file_name(output_file);
  std::vector<std::string> paths;
  for (int i = 1; i <= samples; ++i) {
    const std::string name = prefix + std::to_string(i) + ".pop";
    if (same_name(name, target_name))
      return refuse({"  The Quenzal file \"" + folder + name + "\" of the sample " + std::to_string(i) +
                         " would take the name of the group file;",
                     "  nothing has been written: give the group file another name."});
    paths.push_back(folder + name);
  }
  // What `name` names besides: another file of the set, or a file read.
  auto taken_by = [&](const std::string& name) -> std::string {
    if (same_name(name, target_name)) return "the group file";
    for (int i = 1; i <= samples; ++i)
      if (same_name(name, prefix + std::to_string(i) + ".pop"))
        return "the population file of the sample " + std::to_string(i);
    return was_read(folder + name) ? "a file this conversion read" : "";
  };
  // A matrix keeps the name of its external file, the marker for one given
  // inside the project, "dist_mat.dis" without a matrix, unless that name is
  // taken: then the marker's, or "dist_mat.dis".
  const std::string base = path_file_name(matrix_file);
  const std::string wanted = m.label_count == 0 ? "dist_mat.dis" : base.empty() ? "Defined In project file" : base;
  std::string matrix_name;
  for (const std::string& name : {wanted, std::string("Defined In project file"), std::string("dist_mat.dis")})
    if (taken_by(name).empty()) {
      matrix_name = name;
      break;
    }
  if (matrix_name.empty())
    return refuse({"  The Quenzal file \"" + folder + wanted + "\" would replace a file read for this conversion;",
                   "  nothing has been written."});
  const std::string matrix_path = folder + matrix_name;
  if (matrix_name != wanted) {
    end_open_log_line();
    log_line("\tThe distance file of the set is \"" + matrix_path + "\", as \"" + wanted + "\" names " +
             taken_by(wanted) + ".");
  }
  for (const std::string& path : paths) {
    std::string read;
    const platform::Sameness onto_read = read_sameness(path, read);
    if (onto_read.answer == platform::Sameness::one)
      return refuse({"  The Quenzal file \"" + path + "\" would replace a file read for this conversion;",
                     "  nothing has been written."});
    if (onto_read.answer == platform::Sameness::cannot_tell)
      return refuse({"  The Quenzal file \"" + path + "\" may be \"" + read + "\", a file read for this conversion:",
                     "  " + onto_read.why + ";", "  nothing has been written."});
  }

  // The set is one target: each file goes into a new file beside its name,
  // renamed in by convert_file only once every file of the set is whole (see
  // files_beside). A file that cannot be replaced refuses the set before
  // any changes.
  files_beside.clear();
  auto write = [&](const std::string& path, const std::function<void(std::ostream&)>& fill) {
    std::string why;
    const Beside written = write_beside(path, fill, why);
    if (written == Beside::WRITTEN) return true;
    files_beside.clear();
    if (written == Beside::REFUSED) refuse({"  The Quenzal file \"" + path + "\" cannot be written: " + why + "."});
    return false;
  };
  for (int i = 1; i <= samples; ++i) {
    const Population* sample = p.samples.populations.slots[i - 1];
    const bool written = write(paths[static_cast<std::size_t>(i - 1)], [&](std::ostream& pop) {
      if (!sample) return;
      pop << static_cast<long>(std::trunc(sample->sample_size + 0.1)) << ' ' << sample->name << '\n';
      for (int k = 0; k < sample->haplotypes.item_count; ++k)
        if (const PHaploDef* e = sample->haplotypes.slots[k])
          if (e->definition) pop << e->definition->id << "  " << e->count << '\n';
    });
    // A refusal is said in the target, a failure by convert_file.
    if (!written) return beside_failure.empty() ? 0 : 1;
  }
  const bool matrix_written = write(matrix_path, [&](std::ostream& matrix) {
    for (int i = 0; i < m.label_count; ++i) matrix << m.labels[i] << ' ';
    matrix << '\n';
    m.print(matrix);
  });
  if (!matrix_written) return beside_failure.empty() ? 0 : 1;
  DistancesWrittenAsZero zeros;
  char written[64];
  for (int i = 0; i < m.dim; ++i)
    for (int j = 0; j <= i; ++j) {
      // As TriMat::print writes it.
      std::snprintf(written, sizeof written, "%.5f", m(i, j));
      zeros.add(m(i, j), written);
    }
  say_written_as_zero(zeros, matrix_path, 5);
  say_unreadable_labels(*this, matrix_path);
  // The set holds the samples' haplotypes by name only: without a matrix the
  // data (sequences, alleles) have no place in it.
  if (m.label_count == 0)
    source_warning(imported_source, 0,
                   "the project holds no distance matrix, so the distance file \"" + matrix_path + "\" is empty.");

  std::ostream& out = *output_stream;
  out << p.structure.NbGroups << ' ' << p.profile.Title << '\n';
  std::vector<bool> grouped(static_cast<std::size_t>(std::max(samples, 0)), false);
  for (int g = 0; g < p.structure.NbGroups; ++g) {
    const TGroup& group = p.structure.Groups[g];
    for (int k = 0; k < group.item_count; ++k) {
      int position = 0;
      for (int s = 0; s < samples && position == 0; ++s)
        if (p.samples.populations.slots[s] == group.slots[k]) position = s + 1;
      if (position > 0) grouped[static_cast<std::size_t>(position - 1)] = true;
      out << position << ' ';
    }
    out << '\n';
  }
  // The group file lists the samples of the groups only: a sample in no
  // group has its file, which reading the set back passes over.
  for (int i = 1; i <= samples; ++i)
    if (!grouped[static_cast<std::size_t>(i - 1)]) {
      const Population* sample = p.samples.populations.slots[i - 1];
      source_warning(imported_source, 0,
                     "the sample \"" + shown_text(sample ? sample->name.text : "") + "\" (sample " +
                         std::to_string(i) + ") is in no group of the structure: its file \"" +
                         paths[static_cast<std::size_t>(i - 1)] +
                         "\" is written, but the group file names the samples of its groups only, so reading the set "
                         "back leaves it out; add " + std::to_string(i) +
                         " to a group's line of the group file to read it with the set.",
                     "samples in no group");
    }
  return 1;
}
