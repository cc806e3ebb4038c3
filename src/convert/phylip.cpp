// Phylip reader and writer of the converter (see phylip.h).
#include "convert/phylip.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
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

std::size_t words_in(std::string_view text) {
  std::size_t words = 0;
  for (std::size_t k = 0; k < text.size(); ++k)
    if (text[k] != ' ' && text[k] != '\t' && (k == 0 || text[k - 1] == ' ' || text[k - 1] == '\t')) ++words;
  return words;
}

std::size_t characters_in(std::string_view text) {
  std::size_t characters = 0;
  for (char c : text)
    if (c != ' ' && c != '\t') ++characters;
  return characters;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// What went wrong with a sequence line, for the log.
std::string phylip_misfit(const std::string& line, long sites) {
  const std::string_view strict = std::string_view(line).substr(std::min<std::size_t>(10, line.size()));
  return "expected a name and " + std::to_string(sites) + " sites; after a name of 10 characters the line holds " +
         std::to_string(characters_in(strict)) + " sites (" + std::to_string(words_in(strict)) +
         " words), and no shorter name ended by blanks leaves " + std::to_string(sites) + ".";
}

}  // namespace

bool split_phylip_line(const std::string& line, long sites, bool relaxed, PhylipLine& split) {
  const std::string_view text(line);
  std::string_view name, data;
  if (!relaxed) {
    name = text.substr(0, std::min<std::size_t>(10, text.size()));
    data = text.substr(name.size());
  } else {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    const std::size_t end = std::min(text.size(), text.find_first_of(" \t", start));
    name = text.substr(start, end - start);
    const std::size_t after = text.find_first_not_of(" \t", end);
    data = after == std::string_view::npos ? std::string_view() : text.substr(after);
  }
  const auto wanted = static_cast<std::size_t>(sites);
  bool separated = split.separated;
  if (!split.decided) {
    // One site a character, as the layout has it; else one a word (alleles
    // of several characters); else one a character with blanks as layout.
    if (data.find_first_of(" \t") == std::string_view::npos && data.size() == wanted)
      separated = false;
    else if (words_in(data) == wanted)
      separated = true;
    else if (characters_in(data) == wanted)
      separated = false;
    else
      return false;
  } else if ((separated ? words_in(data) : characters_in(data)) != wanted) {
    return false;
  }
  split.name = trimmed(name);
  split.data.assign(data);
  split.separated = separated;
  split.decided = true;
  return true;
}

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
  // Lines before the count line are notes (as older Phylip files of this
  // converter carry): they go to the log once the count line is found.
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
  // The first sequence line tells whether the sites are the characters of
  // the sequence (blanks being layout) or its blank-separated words.
  bool separated = true;
  if (have) {
    PhylipLine first;
    if (!split_phylip_line(line, sites, false, first) && !split_phylip_line(line, sites, true, first)) {
      source_error(input_file, n, phylip_misfit(line, sites));
      return 0;
    }
    separated = first.separated;
  }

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
  bool relaxed_noted = false, blanks_noted = false;
  std::unordered_map<std::string, std::pair<long, bool>> names;  // line, and whether blanks were replaced
  PhylipLine entry;
  for (; have; have = next_source_line(in, line, n)) {
    if (is_blank(line)) continue;
    if (++entries > sequences) {
      source_error(input_file, n,
                   "the first line declares " + std::to_string(sequences) +
                       " sequences and this line holds one more; a sequence must stand on one line.");
      return 0;
    }
    entry.separated = separated;
    entry.decided = true;
    if (!split_phylip_line(line, sites, false, entry)) {
      if (!split_phylip_line(line, sites, true, entry)) {
        source_error(input_file, n, phylip_misfit(line, sites));
        return 0;
      }
      if (!relaxed_noted)
        source_warning(input_file, n,
                       "the name ends at the first blank, not after 10 characters: so the line holds the " +
                           std::to_string(sites) + " sites declared; such lines are read so.");
      relaxed_noted = true;
    }
    if (entry.name.empty()) {
      source_error(input_file, n, "the line begins with blanks where the sequence's name is expected.");
      return 0;
    }
    const std::string as_read = entry.name;
    const bool replaced = entry.name.find_first_of(" \t") != std::string::npos;
    for (char& c : entry.name)
      if (c == ' ' || c == '\t') c = '_';
    if (replaced && !blanks_noted)
      source_warning(input_file, n,
                     "the name \"" + as_read + "\" holds blanks; they are replaced by \"_\" in this and every name.");
    blanks_noted = blanks_noted || replaced;
    const auto known = names.try_emplace(entry.name, n, replaced);
    if (!known.second && (replaced || known.first->second.second)) {
      source_error(input_file, n,
                   "the name \"" + entry.name + "\" (blanks replaced by \"_\") is also the name of line " +
                       std::to_string(known.first->second.first) + "; names must differ.");
      return 0;
    }
    note_entry_line(0, entry.name, n);
    // The name field keeps its 10 columns, as the token reader needs none.
    out << (entry.name.size() < 10 ? fit_to_width(entry.name, 10) : entry.name) << " 1 ";
    // Without a locus separator the blanks among the sites go.
    const std::string& sites_text = entry.data;
    for (std::size_t k = 0; k < sites_text.size();) {
      const std::size_t end =
          separated ? sites_text.size() : std::min(sites_text.size(), sites_text.find_first_of(" \t", k));
      out.write(sites_text.data() + k, static_cast<std::streamsize>(end - k));
      k = end + 1;
    }
    out << '\n';
  }
  out << "}" << '\n';
  return 1;
}

int imp_exp::write_phylip() {
  Project& p = *project;
  std::ostream& out = *output_stream;
  const int samples = p.samples.populations.item_count;
  const bool genotypic = p.profile.GenotypicData != 0;
  // The file holds the count line and the alignment only: readers take
  // anything before the count line for an error.
  if (samples > 1)
    log_line(
        "\tAs it is not possible to convert files containing more than one population into PHYLIP format, "
        "original population samples have been merged into a single population.");
  if (genotypic)
    log_line(
        "\tThe original data was of genotypic type and PHYLIP accepts only haplotypic data. We have therefore "
        "made two dummy haplotypes with each genotype.");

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
  out << lines << "     " << (samples > 0 ? loci : 0) << '\n';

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
