// Phylip reader and writer of the converter (see phylip.h).
#include "convert/phylip.h"

#include <cmath>
#include <vector>

#include "convert/imp_exp.h"
#include "project/project.h"
#include "project/section_io.h"

namespace {

bool next_word(const std::string& line, std::size_t& pos, std::string& word) {
  const std::size_t start = line.find_first_not_of(" \t", pos);
  if (start == std::string::npos) return false;
  std::size_t end = line.find_first_of(" \t", start);
  if (end == std::string::npos) end = line.size();
  word.assign(line, start, end - start);
  pos = end;
  return true;
}

bool is_count(const std::string& word) {
  if (word.empty() || word.size() > 9) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

// Gametic texts keep what the project line held; a blank before the data is
// no part of the haplotype.
std::string without_leading_blanks(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

}  // namespace

bool read_phylip_counts(const std::string& line, long& sequences, long& sites) {
  std::size_t pos = 0;
  std::string first, second;
  if (!next_word(line, pos, first) || !next_word(line, pos, second) || !is_count(first) || !is_count(second))
    return false;
  sequences = std::stol(first);
  sites = std::stol(second);
  return true;
}

int imp_exp::read_phylip() {
  std::ifstream in;
  if (!open_source(in, input_file)) return 0;
  std::string line;
  long n = 0;
  long sequences = 0, sites = 0;
  long first_filled = 0;
  // Lines before the count line are notes (as this converter's own Phylip
  // files carry): they go to the log once the count line is found.
  std::vector<std::pair<long, std::string>> notes;
  bool counted = false;
  while (next_source_line(in, line, n)) {
    if (is_blank(line)) continue;
    if (first_filled == 0) first_filled = n;
    if (read_phylip_counts(line, sequences, sites)) {
      counted = true;
      break;
    }
    notes.emplace_back(n, line);
  }
  if (!counted) {
    source_error(input_file, first_filled > 0 ? first_filled : n,
                 "expected the number of sequences and the number of sites, two whole numbers.");
    return 0;
  }
  for (const auto& note : notes) {
    end_open_log_line();
    log_line("\tNote in \"" + input_file + "\", line " + std::to_string(note.first) + ": " + note.second);
  }

  bool have = false;
  while ((have = next_source_line(in, line, n)) && is_blank(line)) {
  }
  // Sequence lines of the declared length hold one site per character.
  const bool separated = !have || static_cast<long>(line.size()) != sites + 10;

  std::ostream& out = *output_stream;
  out << "[Profile]" << '\n'
      << "\t Title=\"File translated from  PHYLIP\"\n"
      << "\t NbSamples=1\n"
      << "\t GenotypicData=0\n"
      << "\t MissingData=\"?\"\n"
      << "\t DataType=STANDARD\n"
      << (separated ? "\t LocusSeparator=WHITESPACE\n" : "\t LocusSeparator=NONE\n") << '\n'
      << "[Data]\n"
      << "\t [[Samples]]\n"
      << "\t\t SampleName= \"Population1\"\n"
      << "\t\t SampleSize= " << sequences << "\n"
      << "\t\t SampleData={"
      << "\n";
  long entries = 0;
  for (; have; have = next_source_line(in, line, n)) {
    if (is_blank(line)) continue;
    if (++entries > sequences) {
      source_error(input_file, n,
                   "the first line declares " + std::to_string(sequences) +
                       " sequences and this line holds one more; a sequence must stand on one line.");
      return 0;
    }
    if (line.size() <= 10) {
      out << line << " 1 " << '\n';
    } else {
      out.write(line.data(), 10);
      out << " 1 ";
      out.write(line.data() + 10, static_cast<std::streamsize>(line.size() - 10));
      out << '\n';
    }
  }
  out << "}" << '\n';
  return 1;
}

int imp_exp::write_phylip() {
  Project& p = *project;
  std::ostream& out = *output_stream;
  const int samples = p.samples.populations.item_count;
  const bool genotypic = p.profile.GenotypicData != 0;
  if (samples > 1)
    out << "  As it is not possible to convert files containing more than one population\n"
        << "  into PHYLIP format, original population samples have been merged into \n"
        << "  a single population." << '\n';
  if (genotypic)
    out << "  The original data was of genotypic type and PHYLIP accepts only\n"
        << "  haplotypic data. We have therefore made two dummy haplotypes with each\n"
        << "  genotype." << '\n';

  auto copies_of = [](double count) { return static_cast<long>(std::trunc(count + 0.1)); };
  long lines = 0;
  for (int s = 0; s < samples; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    if (genotypic) {
      for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k)
        if (const TPhenotype* g = sample->phenotypes.phenotypes.slots[k]) lines += 2 * copies_of(g->count);
    } else {
      for (int k = 0; k < sample->haplotypes.item_count; ++k)
        if (const PHaploDef* e = sample->haplotypes.slots[k]) lines += e->definition ? e->count : 0;
    }
  }
  out << lines << "     " << (samples > 0 ? p.allele_db.item_count : 0) << '\n';

  UniqueNames names(10);
  auto name_field = [&](const std::string& wanted) { return fit_to_width(names.take(wanted.substr(0, 10)), 10); };
  for (int s = 0; s < samples; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    if (genotypic) {
      for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k) {
        const TPhenotype* g = sample->phenotypes.phenotypes.slots[k];
        if (!g) continue;
        const std::string base(g->name.text, std::min<std::size_t>(6, g->name.length));
        const long copies = copies_of(g->count);
        for (long m = 0; m < copies && out; ++m) {
          out << name_field(base + std::to_string(m) + "0") << without_leading_blanks(g->text1.text) << '\n';
          out << name_field(base + std::to_string(m) + "1") << without_leading_blanks(g->text2.text) << '\n';
        }
      }
    } else {
      for (int k = 0; k < sample->haplotypes.item_count; ++k) {
        const PHaploDef* e = sample->haplotypes.slots[k];
        if (!e || !e->definition) continue;
        const HaploDef& d = *e->definition;
        const std::string base(d.id.text, std::min<std::size_t>(6, d.id.length));
        for (int i = 0; i < e->count && out; ++i) out << name_field(base + std::to_string(i)) << d.data << '\n';
      }
    }
  }
  names.report_further_changes();
  return 1;
}
