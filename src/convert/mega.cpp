// Mega reader and writer of the converter (see mega.h).
#include "convert/mega.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "convert/imp_exp.h"
#include "project/dist_mat.h"
#include "project/project.h"
#include "project/section_io.h"

namespace {

std::string lower_case(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string without_leading_blanks(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

// A locus separator as a project's LocusSeparator line gives it.
std::string separator_name(char separator) {
  if (separator == ' ') return "WHITESPACE";
  if (separator == '\t') return "TAB";
  return std::string("'") + separator + "'";
}

}  // namespace

std::string without_mega_comments(const std::string& part) {
  std::string kept;
  kept.reserve(part.size());
  bool comment = false;
  for (char c : part) {
    if (c == '"')
      comment = !comment;
    else if (!comment)
      kept += c;
  }
  return kept;
}

int imp_exp::read_mega() {
  SourceFile in;
  if (!open_source(in, input_file)) return 0;
  std::ostream& out = *output_stream;
  std::string line;
  long n = 0;

  if (!next_line(in, line, n)) line.clear();
  std::string first = line;
  blank_or_trim(first);
  if (lower_case(first) != "#mega") {
    source_error(input_file, 1, "expected \"#mega\", the first line of a Mega file.");
    return 0;
  }
  out << "# A data file tranlated from " << line << '\n';
  out << "[Profile]" << '\n';
  if (!next_line(in, line, n)) line.clear();
  title_place = {input_file, n};
  std::string title = line.size() > 5 ? line.substr(5) : std::string();
  if (!take_title(input_file, n, title)) return 0;
  out << "\t Title= \" " << title << " \"" << '\n';

  bool have = false;
  while ((have = next_line(in, line, n)) && (line.empty() || line[0] != '#'))
    if (!line.empty()) out << "#" << line << '\n';
  if (!have) {
    source_error(input_file, n, "the file ends before its first sequence, a line beginning with \"#\".");
    return 0;
  }

  // Names keep the order of their first line; interleaved blocks join up.
  std::vector<std::string> names, sequences;
  std::unordered_map<std::string, std::size_t> position;
  std::vector<long> first_lines;  // the line of each name in the first block
  // The names of the current block: a name met twice before the first name
  // comes round again is a duplicate; the first name again opens a block of
  // an interleaved file, which lists every name once more.
  std::unordered_map<std::string, long> block;
  long block_start = 0;
  auto block_incomplete = [&]() {
    if (block_start == 0 || block.size() >= names.size()) return false;
    source_error(input_file, block_start,
                 "the name \"" + names[0] + "\" of line " + std::to_string(first_lines[0]) +
                     " stands here again, but the block it opens holds " + std::to_string(block.size()) + " of the " +
                     std::to_string(names.size()) +
                     " sequences; a name stands once, or once in every block of an interleaved file.");
    return true;
  };
  std::string name;
  bool continuation = false;
  while (have && ((!line.empty() && line[0] == '#') || continuation)) {
    std::size_t start = 0;
    if (!line.empty() && line[0] == '#') {
      const std::size_t blank = line.find_first_of(" \t", 1);
      name = line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
      start = blank == std::string::npos ? line.size() : blank;
      if (name.empty()) {
        source_error(input_file, n, "a blank follows \"#\"; expected \"#\" and the sequence's name, then its sites.");
        return 0;
      }
      if (!names.empty() && name == names[0]) {
        if (block_incomplete()) return 0;
        block.clear();
        block_start = n;
      } else if (const auto seen = block.find(name); seen != block.end()) {
        source_error(input_file, n,
                     "the name \"" + name + "\" is also the name of line " + std::to_string(seen->second) +
                         ", before the first name \"" + names[0] +
                         "\" comes round again; names must differ (an interleaved file lists them in blocks).");
        return 0;
      }
      block.try_emplace(name, n);
    }
    // Blanks and tabs among the sites only lay them out in groups.
    std::string part = without_mega_comments(line.substr(std::min(line.size(), start)));
    // A NUL byte among the sites would end the line's text in the project.
    if (part.find('\0') != std::string::npos) {
      bool comment = false;
      std::size_t column = start;
      for (; column < line.size() && (line[column] != '\0' || comment); ++column)
        if (line[column] == '"') comment = !comment;
      source_error(input_file, n,
                   "the sequence \"" + name + "\" holds a NUL byte (\\x00) at column " + std::to_string(column + 1) +
                       ", which ends a line's text in a project file; expected its sites.");
      return 0;
    }
    part.erase(std::remove_if(part.begin(), part.end(), [](char c) { return c == ' ' || c == '\t'; }), part.end());
    const auto found = position.try_emplace(name, names.size());
    std::string& sequence = found.second ? sequences.emplace_back() : sequences[found.first->second];
    if (found.second) {
      if (refuse_project_name(input_file, n, name, ENTRY_NAME)) return 0;
      note_entry_line(0, name, n);
      names.push_back(name);
      first_lines.push_back(n);
    }
    sequence += part;
    if (sequence.size() > kLongestDataText) {
      source_error(input_file, n,
                   "the sequence \"" + name + "\" holds more than " + std::to_string(kLongestDataText) +
                       " sites; a sequence holds at most " + std::to_string(kLongestDataText) + ".");
      return 0;
    }
    have = next_line(in, line, n);
    if (!have) break;
    continuation = !is_blank(line);
    if (!continuation && !(have = next_line(in, line, n))) line.clear();
  }

  if (block_incomplete()) return 0;
  // The line that ended the sequences (after one blank line) names the
  // sample, unless it holds distances only: then the matrix begins there,
  // with its row 2 (the first, empty, left out).
  const long first_row_line = have && !is_blank(line) && only_distances(my_string(line.c_str()), false) ? n : 0;
  const bool named = have && first_row_line == 0;
  std::string sample_name = named ? line : std::string();
  if (named && !take_sample_name(input_file, n, sample_name)) return 0;
  if (named) note_sample_place(0, input_file, n);
  const std::string first_row_read =
      first_row_line == 0 ? std::string()
                          : " (the line " + std::to_string(first_row_line) +
                                ", after one blank line after the sequences, holds distances only: it is read as "
                                "the row 2 of the matrix, not as the sample's name)";

  out << "\t NbSamples=1\n"
      << "\t GenotypicData=0\n"
      << "\t DataType=STANDARD\n"
      << "\t MissingData=\"?\"\n"
      << "\t LocusSeparator=NONE\n\n"
      << "[Data]\n";

  // A matrix follows the blank lines after the sequences, its empty first
  // row left out. It goes before the samples, where a run reads it.
  if (named) {
    have = next_line(in, line, n);
    while (have && is_blank(line)) have = next_line(in, line, n);
  }
  // The row k of the triangle (the empty first row left out) holds k - 1
  // distances. They are numbers by the run's rule: the reader of the
  // project refuses any other at this line.
  std::vector<std::pair<std::string, long>> rows;
  std::vector<std::string> words;
  // The lines of the matrix read so far: whether each holds a distance more
  // than its row and ends in 0, the diagonal that a Mega triangle leaves out.
  std::vector<bool> with_diagonal, without_first_row;
  for (; have; have = next_line(in, line, n)) {
    if (is_blank(line)) continue;
    const std::size_t row = rows.size() + 2;
    split_words(line, words);
    const std::size_t cells = words.size();
    double last = 1.0;
    const bool ends_in_zero = !words.empty() && parse_distance(words.back(), last) && last == 0.0;
    with_diagonal.push_back(ends_in_zero && cells == row - 1);
    without_first_row.push_back(ends_in_zero && cells == row);
    if (cells + 1 != row || row > names.size()) {
      const auto all = [](const std::vector<bool>& lines) {
        return std::all_of(lines.begin(), lines.end(), [](bool fits) { return fits; });
      };
      if (all(with_diagonal) || all(without_first_row)) {
        // Read as rows with their diagonal, every line fits.
        const long from = rows.empty() ? n : rows.front().second;
        source_error(input_file, n,
                     "the distance matrix is written with its diagonal: each of its lines from line " +
                         std::to_string(from) +
                         " on holds one distance more than its row of a Mega triangle and ends in 0, the distance of "
                         "a sequence to itself. A Mega triangle has no diagonal (its first row, empty, is left out): "
                         "leave out " +
                         (all(with_diagonal) ? "its first line (\"0\") and the 0 that ends each other line"
                                             : "the 0 that ends each line") +
                         ".");
        return 0;
      }
      source_error(input_file, n,
                   "the row " + std::to_string(row) + " of the distance matrix holds " + std::to_string(cells) +
                       (cells == 1 ? " distance; expected " : " distances; expected ") + std::to_string(row - 1) +
                       ", one a sequence before it, and " +
                       std::to_string(names.size()) + " rows, one a sequence (the first, empty, left out)" +
                       first_row_read + ".");
      return 0;
    }
    rows.emplace_back(line, n);
  }
  if (!rows.empty() && rows.size() + 1 < names.size()) {
    source_error(input_file, n,
                 "the distance matrix ends after its row " + std::to_string(rows.size() + 1) + "; expected " +
                     std::to_string(names.size()) + " rows, one a sequence (the first, empty, left out)" +
                     first_row_read + ".");
    return 0;
  }
  if (first_row_line != 0 && rows.size() == 1) {
    // The line could name the sample too: with two sequences no matrix follows then.
    split_words(rows.front().first, words);
    source_warning(input_file, first_row_line,
                   "the line after one blank line after the sequences holds distances only: it is read as the "
                   "distance of \"" + names[1] + "\" to \"" + names[0] +
                       "\", the row 2 of the distance matrix (the first, empty, left out), not as the sample's name. "
                       "To read it as the sample's name, write a word that is no number in it (\"pop " +
                       words.front() + "\").");
  }
  if (!rows.empty()) {
    out << "\t\t[[DistanceMatrix]] " << '\n'
        << "\t\t     MatrixName=\"Generic Distmat\"" << '\n'
        << "\t\t     MatrixSize=" << names.size() << '\n'
        << "\t\t     LabelPosition=LINE " << '\n'
        << "\t\t     MatrixData={ " << '\n';
    for (const std::string& label : names) out << label << ' ';
    out << '\n' << "0.0" << '\n';
    for (const auto& [text, source_line] : rows) {
      came_from(input_file, source_line);
      out << text << " 0.0" << '\n';
    }
    out << "}" << '\n';
  }

  out << "\t [[Samples]]\n"
      << "\t\t SampleName=\"" << sample_name << "\"\n"
      << "\t\t SampleSize=" << names.size() << '\n'
      << "\t\t SampleData={\n";
  for (std::size_t i = 0; i < names.size(); ++i) out << names[i] << " 1 " << sequences[i] << "\n";
  out << "       }\n" << '\n';
  return 1;
}

int imp_exp::write_mega() {
  Project& p = *project;
  // A MEGA sequence is its sites one a character; a project that separates
  // its alleles may hold alleles of several characters, and is refused in
  // PHYLIP's words where it does.
  if (const char separator = p.profile.LocusSeparator; separator != 0) {
    if (const SeveralCharacters found = allele_of_several_characters(p); !found.allele.empty())
      return refuse(several_characters_refusal("MEGA", p, found));
    return refuse(one_allele_a_character(
        "MEGA", "separates its alleles (LocusSeparator=" + separator_name(separator) +
                    "): several characters per allele"));
  }
  std::ostream& out = *output_stream;
  const int samples = p.samples.populations.item_count;
  const bool genotypic = p.profile.GenotypicData != 0;
  out << "#mega" << '\n' << "TITLE:" << p.profile.Title << '\n';
  if (samples > 1)
    out << "  As it is not possible to convert files containing more than one population\n"
        << "  into MEGA format, original population samples have been merged into \n"
        << "  a single population." << '\n';
  if (genotypic)
    out << "  The original data was of genotypic type and MEGA accepts only\n"
        << "  haplotypic data. We have therefore made two dummy haplotypes with each\n"
        << "  genotype." << '\n';
  out << '\n';

  UniqueNames names;
  std::vector<const HaploDef*> written;  // the definition of each sequence, in order
  for (int s = 0; s < samples; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    if (genotypic) {
      for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k) {
        const TPhenotype* g = sample->phenotypes.phenotypes.slots[k];
        if (!g) continue;
        const long copies = static_cast<long>(std::trunc(g->count + 0.1));
        for (long m = 0; m < copies && out; ++m) {
          const std::string copy = std::to_string(m);
          const std::string base = std::string(g->name.text) + copy;
          out << "#" << names.take(g->name.text, base + "0", copy + "0") << "  "
              << without_leading_blanks(g->text1.text) << '\n';
          out << "#" << names.take(g->name.text, base + "1", copy + "1") << "  "
              << without_leading_blanks(g->text2.text) << '\n';
        }
      }
    } else {
      for (int k = 0; k < sample->haplotypes.item_count; ++k) {
        const PHaploDef* e = sample->haplotypes.slots[k];
        if (!e || !e->definition) continue;
        for (int i = 0; i < e->count && out; ++i) {
          const std::string copy = std::to_string(i);
          out << "#" << names.take(e->definition->id.text, std::string(e->definition->id.text) + copy, copy) << "  "
              << e->definition->data << '\n';
          written.push_back(e->definition);
        }
      }
    }
  }
  names.log_numbered();
  out << "\n\n";

  // One matrix row per written sequence, from its definition's row.
  const DistMat& m = p.distance_matrix;
  if (m.dim == 0 || m.label_count == 0) return 1;
  if (genotypic) {
    log_line(
        "\tThe distance matrix is not written: its rows are haplotypes, the sequences written are the "
        "gametic haplotypes of genotypes.");
    return 1;
  }
  std::unordered_map<std::string, int> row_of;
  for (int i = 0; i < m.label_count && i < m.dim; ++i) row_of.try_emplace(m.labels[i].text, i);
  std::vector<int> rows;
  rows.reserve(written.size());
  for (const HaploDef* d : written) {
    const auto found = row_of.find(d->id.text);
    if (found == row_of.end()) {
      log_line("\tThe distance matrix is not written: it has no row for the haplotype \"" + shown_text(d->id.text) +
               "\".");
      return 1;
    }
    rows.push_back(found->second);
  }
  char cell[64];
  DistancesWrittenAsZero zeros;
  for (std::size_t i = 0; i < rows.size() && out; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const double distance = m(rows[i], rows[j]);
      std::snprintf(cell, sizeof cell, "%#5.3f  ", distance);
      zeros.add(distance, cell);
      out << cell;
    }
    out << '\n';
  }
  say_written_as_zero(zeros, output_file, 3);
  return 1;
}
