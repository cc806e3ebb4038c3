// GenePop reader and writer of the converter (see genepop.h).
#include "convert/genepop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/imp_exp.h"
#include "popstats/locus_alleles.h"
#include "project/line_rules.h"
#include "project/project.h"
#include "project/section_io.h"

namespace {

// The value of a code made of digits only; -1 for any other text.
int code_value(const std::string& text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The code a GenePop file gives `allele` of `locus`: its position in the
// locus from 1, or 0 for missing data: no allele, or the allele of the
// project's missing-data character (the project's data taken as a run takes
// them, so that "n" is the missing "N").
int genepop_code(const TLocus* locus, const TAllele* allele, char missing) {
  if (!locus || is_missing(allele, missing)) return 0;
  const int position = locus->find_allele(allele);
  return position >= locus->item_count ? 0 : position + 1;
}

void write_codes(std::ostream& out, const std::vector<int>& codes) {
  for (int code : codes) {
    if (code == 0)
      out << "? ";
    else
      out << code << ' ';
  }
}

// The codes of every locus's alleles, made once: an individual's alleles are
// the database's own objects, found by address in a small open-addressing
// table per locus; any other allele is looked up by name as genepop_code does.
class LocusCodes {
 public:
  LocusCodes(const TAlleleDB& db, int loci, char missing) : db_(db), missing_(missing) {
    tables_.reserve(static_cast<std::size_t>(loci));
    for (int l = 0; l < loci; ++l) {
      const TLocus* locus = db.slots[l];
      const int alleles = locus ? locus->item_count : 0;
      // At most half full, so that a look-up mostly takes one probe.
      std::size_t size = 4;
      while (size < 2 * static_cast<std::size_t>(alleles)) size *= 2;
      tables_.push_back({entries_.size(), size - 1});
      entries_.resize(entries_.size() + size);
      for (int k = 0; k < alleles; ++k) {
        const TAllele* a = locus->slots[k];
        if (!a) continue;
        Entry* table = entries_.data() + tables_.back().first;
        std::size_t slot = spread(a) & tables_.back().mask;
        while (table[slot].allele && table[slot].allele != a) slot = (slot + 1) & tables_.back().mask;
        table[slot] = {a, genepop_code(locus, a, missing)};
      }
    }
  }

  int code(const TAllele* allele, int l) const {
    if (!allele) return 0;
    const Table& t = tables_[static_cast<std::size_t>(l)];
    const Entry* table = entries_.data() + t.first;
    for (std::size_t slot = spread(allele) & t.mask; table[slot].allele; slot = (slot + 1) & t.mask)
      if (table[slot].allele == allele) return table[slot].code;
    return genepop_code(db_.slots[l], allele, missing_);
  }

 private:
  struct Entry {
    const TAllele* allele;  // null: free
    int code;
  };
  struct Table {
    std::size_t first;  // in entries_
    std::size_t mask;   // size - 1, a power of two
  };
  static std::size_t spread(const TAllele* allele) {
    const std::uint64_t x = reinterpret_cast<std::uintptr_t>(allele) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(x >> 32);
  }

  const TAlleleDB& db_;
  char missing_;
  std::vector<Entry> entries_;
  std::vector<Table> tables_;
};

// GenePop codes have two or three digits.
constexpr int kLargestGenePopCode = 999;

// The refusal of a locus whose codes would pass the largest: code 1 is the
// recessive allele's slot, and the missing-data allele, written 0, keeps a
// position of its own among the others.
std::vector<std::string> too_many_alleles(const TAlleleDB& db, int loci, char missing) {
  int l = 0;
  while (l < loci && !(db.slots[l] && db.slots[l]->item_count > kLargestGenePopCode)) ++l;
  const TLocus& locus = *db.slots[l];
  bool holds_missing = false;
  for (int k = 1; k < locus.item_count && !holds_missing; ++k)
    holds_missing = locus.slots[k] && is_missing(locus.slots[k], missing);
  return {"  Impossible to write this data into GENEPOP format, because a locus has",
          "  more than " + std::to_string(kLargestGenePopCode - 1) +
              " alleles besides the recessive allele (code 001), the most that",
          "  codes of three digits number: Locus_" + std::to_string(l + 1) + " holds " +
              std::to_string(locus.item_count - 1) +
              (holds_missing ? ", the missing data \"" + shown_text(std::string(1, missing)) +
                                   "\" among them, which takes a number though written 000"
                             : std::string()) +
              "."};
}

// Writes `code` in `digits` digits with leading zeros at `at`, and returns
// the place after it; the codes are below 10 to the power of `digits`.
char* put_code(char* at, int code, int digits) {
  if (digits == 3) *at++ = static_cast<char>('0' + code / 100);
  *at++ = static_cast<char>('0' + code / 10 % 10);
  *at++ = static_cast<char>('0' + code % 10);
  return at;
}

// What a haplotype's locus takes on its line, its code, a code 0 and a blank
// ("0300 "), for every site and character of the rows that definitions made
// from sequences share, made once: such a line is then copied eight bytes a
// site from the rows' character codes, where a look-up per site and
// character would cost about ten times more.
class SiteTexts {
 public:
  // The texts of the sites of `rows` below `loci`, from `codes`.
  SiteTexts(const SiteAlleleRows& rows, int loci, const LocusCodes& codes, int digits)
      : rows_(&rows), stride_(2 * digits + 1) {
    const auto width = static_cast<std::size_t>(rows.width);
    sites_ = width > 0 ? static_cast<int>(std::min(rows.table.size() / width, static_cast<std::size_t>(loci))) : 0;
    words_.resize(static_cast<std::size_t>(sites_) * width);
    char text[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (int k = 0; k < sites_; ++k)
      for (std::size_t c = 0; c < width; ++c) {
        char* at = put_code(text, codes.code(rows.table[static_cast<std::size_t>(k) * width + c], k), digits);
        *put_code(at, 0, digits) = ' ';
        std::memcpy(&words_[static_cast<std::size_t>(k) * width + c], text, sizeof text);
      }
  }

  const SiteAlleleRows* rows() const { return rows_; }
  int sites() const { return sites_; }

  // Writes the texts of the sites [0, n) of the row at `offset` (n at most
  // sites()) at `at`, which has 8 bytes of room past the last text, and
  // returns the place after the last.
  char* write(std::size_t offset, int n, char* at) const {
    const unsigned char* row = rows_->codes.get() + offset;
    const std::uint64_t* site = words_.data();
    const auto width = static_cast<std::size_t>(rows_->width);
    for (int k = 0; k < n; ++k, site += width) {
      std::memcpy(at, site + row[k], sizeof(std::uint64_t));
      at += stride_;
    }
    return at;
  }

 private:
  const SiteAlleleRows* rows_;
  int sites_;
  int stride_;
  std::vector<std::uint64_t> words_;  // site * width + character
};

// Appends an individual's name, "_" and its number in the file, then `tail`.
void append_individual(std::string& line, const char* name, long number, std::string_view tail) {
  line.append(name);
  line += '_';
  char digits[24];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  line.append(tail);
}

}  // namespace

bool is_genepop_separator(const std::string& line) {
  if (line.find(',') != std::string::npos) return false;
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.size() - start < 3) return false;
  const std::size_t end = line.find_first_of(" \t", start);
  if ((end == std::string::npos ? line.size() : end) - start != 3) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if ((line[start + i] & ~0x20) != "POP"[i]) return false;
  return true;
}

int genepop_token_codes(const std::string& token, int& first, int& second) {
  first = second = 0;
  if (token.size() == 2 || token.size() == 3) {
    first = code_value(token);
    if (first >= 0) return GENOTYPE_ONE_CODE;
    first = 0;
    return GENOTYPE_NOT_A_NUMBER;
  }
  if (token.size() != 4 && token.size() != 6) return GENOTYPE_WRONG_LENGTH;
  const std::size_t half = token.size() / 2;
  first = code_value(token.substr(0, half));
  second = code_value(token.substr(half));
  if (first >= 0 && second >= 0) return GENOTYPE_READ;
  first = std::max(first, 0);
  second = std::max(second, 0);
  return GENOTYPE_NOT_A_NUMBER;
}

int imp_exp::read_genepop() {
  SourceFile in;
  if (!open_source(in, input_file)) return 0;
  std::string line;
  long n = 0;
  // Next non-blank line, cut at its trailing blanks and tabs; false at the end.
  auto next_filled_line = [&]() {
    while (next_line(in, line, n))
      if (!blank_or_trim(line)) return true;
    return false;
  };

  std::string title;
  if (next_filled_line()) {
    title = line;
    title_place = {input_file, n};
  }
  // The sample count heads the project: the rest is kept until it is known.
  if (!take_title(input_file, title_place.line, title)) return 0;
  std::ostringstream loci;
  bool separator_found = false;
  while (next_line(in, line, n)) {
    if (is_genepop_separator(line)) {
      separator_found = true;
      break;
    }
    loci << "# " << line << "\n";
  }
  note_sample_place(0, input_file, n);
  if (!separator_found) {
    source_error(input_file, n, "the file ends without a line \"POP\" that opens the first sample.");
    return 0;
  }

  // The samples, counted in lines, so that each line of an individual given
  // on one line may be said to come from it once the head is written.
  std::ostringstream data_text;
  long data_lines = 0;
  LineCountingBuffer counting(data_text.rdbuf(), &data_lines);
  std::ostream data(&counting);
  std::vector<std::pair<long, long>> data_places;  // a line of the samples (from 1), its source line
  int samples = 1;
  data << "\t\t SampleName= \"Population1\"" << '\n'
       << "\t\t SampleSize=100"
       << "  #Wrong on purpose,  but it does not matter here " << '\n'
       << "\t\t SampleData={" << '\n';

  std::vector<int> first, second;
  std::string token;
  long individual = 0;
  // The characters of the individual's longer line in the project.
  std::size_t written = 0;
  std::string entry;
  const std::string lengths = genepop_genotypic ? "neither 4 nor 6" : "neither 2, 3, 4 nor 6";
  // Genotype tokens of line `text` from `pos` on; false after the sentence
  // that refuses a second allele in a file read as haploid, a single one in
  // a file read as diploid, or more genotypes than a project's line holds.
  auto read_tokens = [&](const std::string& text, std::size_t pos, long line_number) {
    for (;;) {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ',')) ++pos;
      if (pos >= text.size()) return true;
      const std::size_t start = pos;
      while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && pos - start < 30) ++pos;
      token.assign(text, start, pos - start);
      ++pos;
      if (const std::size_t nul = token.find('\0'); nul != std::string::npos) {
        source_error(input_file, line_number,
                     "the genotype \"" + token + "\" holds a NUL byte (\\x00) at column " +
                         std::to_string(start + nul + 1) + "; expected allele codes of digits.");
        return false;
      }
      int a = 0, b = 0;
      const int read = genepop_token_codes(token, a, b);
      // A genotype of a width the file does not hold that ends the file
      // without a line end: the file was cut inside it.
      const bool width_held = token.size() == 4 || token.size() == 6 ||
                              (!genepop_genotypic && (token.size() == 2 || token.size() == 3));
      if (!width_held && pos >= text.size() && in.eof()) {
        source_error(input_file, line_number,
                     "the genotype \"" + token + "\" has " + std::to_string(token.size()) +
                         " characters where a genotype of a file read as " +
                         (genepop_genotypic ? "diploid has 4 or 6" : "haploid has 2, 3, 4 or 6") +
                         ", and the file ends right after it without a line end: the file may be cut short "
                         "inside this genotype; expected the whole genotype.");
        return false;
      }
      if (read == GENOTYPE_WRONG_LENGTH || (read == GENOTYPE_NOT_A_NUMBER && token.size() < 4)) {
        data << "# error in definition of allele " << token << '\n';
        source_warning(
            input_file, line_number,
            "the genotype \"" + token + "\" has " + lengths + " characters of digits; it is read as missing data.",
            "genotypes of other lengths");
      } else if (read == GENOTYPE_NOT_A_NUMBER) {
        // Only the half that is no number goes missing; the other keeps its code.
        const std::size_t half = token.size() / 2;
        std::string halves;
        for (const std::string& part : {token.substr(0, half), token.substr(half)})
          if (part.find_first_not_of("0123456789") != std::string::npos)
            halves += (halves.empty() ? "\"" : " and \"") + part + "\"";
        const bool both = halves.find(" and ") != std::string::npos;
        source_warning(input_file, line_number,
                       "the genotype \"" + token + "\" has a half that is not a number; the " +
                           (both ? "halves " : "half ") + halves + (both ? " are" : " is") + " read as missing data.",
                       "genotype halves that are not numbers");
      } else if (read == GENOTYPE_ONE_CODE && genepop_genotypic) {
        source_error(input_file, line_number,
                     "the genotype \"" + token +
                         "\" is a single allele code, as haploid files hold them, but the file is read as diploid; " +
                         (window_run ? "untick the \"Diploid data\" box"
                                     : "clear the diploid flag (\"0\" on the run file's line after the target file)") +
                         " to read haploid data.");
        return false;
      }
      if (!genepop_genotypic && b != 0) {
        source_error(input_file, line_number,
                     "the genotype \"" + token +
                         "\" holds two alleles, but the file is read as haploid, keeping one allele per genotype; " +
                         (window_run ? "tick the \"Diploid data\" box"
                                     : "set the diploid flag (\"1\" on the run file's line after the target file)") +
                         " to read diploid genotypes.");
        return false;
      }
      first.push_back(a);
      second.push_back(b);
      // A code takes its digits and a blank on each line, a missing one "? ".
      auto width = [](int code) { return code == 0 ? std::size_t{2} : std::to_string(code).size() + 1; };
      written += std::max(width(a), width(b));
      if (written > static_cast<std::size_t>(kLongestProjectLine)) {
        source_error(input_file, line_number,
                     "the individual \"" + entry + "\" holds more genotypes than a project's line holds (" +
                         std::to_string(kLongestProjectLine) + " bytes); expected one genotype per locus.");
        return false;
      }
    }
  };
  HaplotypeNames<std::vector<int>> haplotypes;

  bool have = next_filled_line();
  while (have) {
    if (is_genepop_separator(line)) {
      // A sample that ends before its first individual.
      data << "     }\n" << '\n';
      note_sample_place(samples, input_file, n);
      ++samples;
      data << "\t\t SampleName= \"Population" << samples << "\"" << '\n'
           << "\t\t SampleSize=100"
           << "  #Wrong on purpose, but it does not matter here" << '\n'
           << "\t\t SampleData={" << '\n';
      individual = 0;
      have = next_filled_line();
      continue;
    }
    ++individual;
    first.clear();
    second.clear();
    const std::size_t comma = line.find(',');
    std::string name;
    for (std::size_t i = 0; i < line.size() && i < comma; ++i)
      if (line[i] != ' ' && line[i] != '\t') name += line[i];
    // The name as written, for the log: its blanks kept.
    std::string written_name = line.substr(0, comma);
    blank_or_trim(written_name);
    written_name.erase(0, written_name.find_first_not_of(" \t"));
    const long individual_line = n;
    entry = name + "_" + std::to_string(individual);
    if (refuse_project_name(input_file, n, entry, ENTRY_NAME)) return 0;
    written = std::max<std::size_t>(35, entry.size() + 6);
    if (comma != std::string::npos && !read_tokens(line, comma + 1, n)) return 0;
    // Genotypes may go on over lines without a comma.
    bool one_line = true;
    while ((have = next_filled_line()) && line.find(',') == std::string::npos && !is_genepop_separator(line)) {
      one_line = false;
      if (!read_tokens(line, 0, n)) return 0;
    }
    if (first.empty()) {
      source_error(input_file, individual_line,
                   "the individual \"" + written_name + "\" holds no genotype; expected its name, a comma and one genotype "
                   "per locus.");
      return 0;
    }
    if (!genepop_genotypic) {
      const std::string made = entry;
      entry = haplotypes.name_for(made, first);
      if (entry != made && refuse_project_name(input_file, individual_line, entry, ENTRY_NAME)) return 0;
    }
    note_entry_line(samples - 1, entry, individual_line);
    note_changed_name(written_name, entry, individual_line);

    std::string head = entry + "   1  ";
    if (head.size() < 35) head.insert(0, 35 - head.size(), ' ');
    if (one_line)
      for (long k = 1; k <= (genepop_genotypic ? 2 : 1); ++k) data_places.emplace_back(data_lines + k, individual_line);
    data << head;
    write_codes(data, first);
    data << '\n';
    if (genepop_genotypic) {
      data << std::string(35, ' ');
      write_codes(data, second);
      data << '\n';
    }
  }
  data << "     }\n" << '\n';

  std::ostream& out = *output_stream;
  out << "[Profile]\n"
      << '\n'
      << "\t Title=\"" << title << "\"\n"
      << "\t NbSamples=" << samples << "\n"
      << (genepop_genotypic ? "\t GenotypicData=1\n" : "\t GenotypicData=0\n") << "\t GameticPhase=0\n"
      << "\t DataType=STANDARD\n"
      << "\t LocusSeparator=WHITESPACE\n"
      << "\t MissingData=\"?\"\n"
      << "# The names of the loci taken from the GenePop file are listed below as comments" << '\n'
      << loci.str() << '\n'
      << '\n'
      << "[Data]" << '\n'
      << "\t [[Samples]]" << '\n';
  const long head_lines = temporary_lines_written();
  out << data_text.str();
  for (const auto& [sample_line, source_line] : data_places)
    note_temporary_line(head_lines + sample_line, input_file, source_line);
  return 1;
}

int imp_exp::write_genepop() {
  Project& p = *project;
  const int samples = p.samples.populations.item_count;
  const int loci = samples > 0 ? p.allele_db.item_count : 0;
  // Codes are positions in the locus from 1: their width is set by the
  // locus with most alleles, for the whole file.
  int largest = 0;
  for (int l = 0; l < loci; ++l)
    if (const TLocus* locus = p.allele_db.slots[l]) largest = std::max(largest, locus->item_count);
  if (largest > kLargestGenePopCode) return refuse(too_many_alleles(p.allele_db, loci, p.profile.MissingData));
  const int digits = largest > 99 ? 3 : 2;
  // A comma ends an individual's name in a GenePop file: the rest of such a
  // name would be read as genotypes.
  for (int s = 0; s < samples; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    auto refuse_comma = [&](const my_string& name) {
      return refuse({"  The name \"" + shown_text(name.text) + "\" of the sample \"" + shown_text(sample->name.text) +
                         "\" holds a comma, which ends a name",
                     "  in GENEPOP format."});
    };
    for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k)
      if (const TPhenotype* g = sample->phenotypes.phenotypes.slots[k]; g && g->name.contains_char(','))
        return refuse_comma(g->name);
    for (int k = 0; k < sample->haplotypes.item_count; ++k)
      if (const PHaploDef* e = sample->haplotypes.slots[k]; e && e->definition && e->definition->id.contains_char(','))
        return refuse_comma(e->definition->id);
  }
  log_line("\tGenePop allele codes are the alleles' positions in their locus's allele list, from 1, and the loci "
           "are named Locus_1 to Locus_" + std::to_string(loci) + ": allele names (repeat sizes) and locus names "
           "are not carried over.");
  const LocusCodes codes(p.allele_db, loci, p.profile.MissingData);

  std::ostream& out = *output_stream;
  out << "Title line:"
      << "\"" << p.profile.Title << "\"" << '\n';
  for (int l = 1; l <= loci; ++l) out << "Locus_" << l << '\n';
  const TAlleleArray none(0, 1);
  // An entry's codes are made once for all its copies, and go out from where
  // they were made after each individual's name. Every individual's codes
  // take the same width; the site texts write 8 bytes at a time.
  const std::size_t codes_size = static_cast<std::size_t>(loci) * static_cast<std::size_t>(2 * digits + 1) + 1;
  std::string genotypes(codes_size + 8, ' ');
  std::vector<SiteTexts> site_texts;
  std::string line;
  // Each individual takes "_" and its number in the file, so that no two
  // share a name: adegenet's read.genepop names a population after its last
  // individual and reads two samples ending with one name as one.
  long individual = 0;
  for (int s = 0; s < samples; ++s) {
    Population* sample = p.samples.populations.slots[s];
    out << "POP" << '\n';
    if (!sample) continue;
    if (p.profile.GenotypicData) {
      const auto& table = sample->phenotypes.phenotypes;
      for (int k = 0; k < table.item_count; ++k) {
        const TPhenotype* g = table.slots[k];
        if (!g) continue;
        const TAlleleArray& a = g->hapl1 ? g->hapl1->alleles : none;
        const TAlleleArray& b = g->hapl2 ? g->hapl2->alleles : none;
        const long copies = static_cast<long>(std::trunc(g->count + 0.1));
        if (copies <= 0) continue;
        char* at = genotypes.data();
        for (int l = 0; l < loci; ++l) {
          at = put_code(at, codes.code(l < a.item_count ? a.slots[l] : nullptr, l), digits);
          at = put_code(at, codes.code(l < b.item_count ? b.slots[l] : nullptr, l), digits);
          *at++ = ' ';
        }
        *at = '\n';
        for (long r = 0; r < copies && out; ++r) {
          line.clear();
          append_individual(line, g->name.text, ++individual, ", ");
          out.write(line.data(), static_cast<std::streamsize>(line.size()));
          out.write(genotypes.data(), static_cast<std::streamsize>(codes_size));
        }
      }
    } else {
      const auto& list = sample->haplotypes;
      for (int k = 0; k < list.item_count; ++k) {
        const PHaploDef* entry = list.slots[k];
        if (!entry || !entry->definition) continue;
        const HaploDef& d = *entry->definition;
        if (entry->count <= 0) continue;
        char* at = genotypes.data();
        int l = 0;
        std::size_t offset = 0;
        if (const SiteAlleleRows* rows = d.site_rows(offset)) {
          auto texts = std::find_if(site_texts.begin(), site_texts.end(),
                                    [rows](const SiteTexts& t) { return t.rows() == rows; });
          if (texts == site_texts.end()) texts = site_texts.emplace(site_texts.end(), *rows, loci, codes, digits);
          l = std::min(texts->sites(), d.locus_count());
          at = texts->write(offset, l, at);
        }
        for (; l < loci; ++l) {
          at = put_code(at, codes.code(d.allele(l), l), digits);
          at = put_code(at, 0, digits);
          *at++ = ' ';
        }
        *at = '\n';
        for (int r = 0; r < entry->count && out; ++r) {
          line.clear();
          append_individual(line, d.id.text, ++individual, " , ");
          out.write(line.data(), static_cast<std::streamsize>(line.size()));
          out.write(genotypes.data(), static_cast<std::streamsize>(codes_size));
        }
      }
    }
  }
  return 1;
}
