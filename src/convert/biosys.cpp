// Biosys reader and writer of the converter (see biosys.h).
#include "convert/biosys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/imp_exp.h"
#include "popstats/locus_alleles.h"
#include "project/line_rules.h"
#include "project/project.h"

namespace {

// A sample of more individuals than this comes from a damaged count, not
// from data: each would become a line of the temporary project.
constexpr long kMaxIndividuals = 1000000;

// Walks once through a format text from left to right. A method that returns false leaves the
// cursor where it was, so a caller that ignores the result of take() makes that character
// optional, while one that tests it makes the character required.
class FormatCursor {
 public:
  explicit FormatCursor(const std::string& text) : s_(text) {}

  // The value of the characters up to `delimiter` (at most 9 of them); the
  // cursor stops at the delimiter.
  bool number_until(char delimiter, int& value) {
    const std::size_t end = s_.find(delimiter, pos_);
    // Nine digits are the largest run that fits an int whatever the digits are, since 999999999 is
    // below 2^31 - 1; that is why the sum below needs no overflow check.
    if (end == std::string::npos || end - pos_ >= 10) return false;
    value = 0;
    // Stops at the first character that is no digit and ignores what follows up to the delimiter.
    // An empty stretch counts as 0, so a count left out is no error here.
    for (std::size_t i = pos_; i < end && s_[i] >= '0' && s_[i] <= '9'; ++i) value = value * 10 + (s_[i] - '0');
    pos_ = end;
    return true;
  }
  bool take(char c) {
    if (pos_ >= s_.size() || s_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // The whole stretch up to the delimiter must equal `expected`; a longer text that merely begins
  // with it fails.
  bool text_until(char delimiter, const char* expected) {
    const std::size_t end = s_.find(delimiter, pos_);
    if (end == std::string::npos || s_.compare(pos_, end - pos_, expected) != 0) return false;
    pos_ = end;
    return true;
  }
  // Passes over text without checking it, such as the decimals in "F5.3)".
  bool skip_to(char c) {
    const std::size_t end = s_.find(c, pos_);
    if (end == std::string::npos) return false;
    pos_ = end;
    return true;
  }

 private:
  // A reference, not a copy: the text must outlive the cursor and stay unchanged while it is in
  // use.
  const std::string& s_;
  std::size_t pos_ = 0;
};

// Takes its own copy, so a caller can test a line for a mark such as "NEXT" and still cut columns
// out of the untouched line.
std::string trimmed_end(std::string line) {
  imp_exp::blank_or_trim(line);
  return line;
}

// Characters [pos, pos + width) of the line, fewer where it ends.
std::string columns(const std::string& line, std::size_t pos, std::size_t width) {
  // The test keeps substr from throwing when a short line ends before the field begins; such a
  // field comes back empty.
  return pos >= line.size() ? std::string() : line.substr(pos, width);
}

// The whole number a field holds after its blanks; -1 when it holds more
// than a count can be.
long field_count(const std::string& field) {
  long value = 0;
  // For an empty or blank field this is npos, the loop does not run and the count is 0. Reading
  // also ends at the first character that is no digit, so "12;" gives 12 and "x" gives 0.
  std::size_t i = field.find_first_not_of(' ');
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    // Tested after each digit, so the value is refused long before it could overflow; the limit
    // itself is still accepted.
    if (value > kMaxIndividuals) return -1;
  }
  return value;
}

// Changes ASCII letters only, whatever the locale is.
std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// Fills `format` from a line such as "(A10,2X,12(1X,A2,A2))": name width 10, 2 leading blanks and
// one group of 12 loci with a skip of 1 and two widths of 2. The parts must come in this order.
// Returns false at the first part that doesn't fit, and `format` may then be partly filled, so
// callers must not use it.
bool parse_biosys_format(int datyp, const std::string& line, BiosysFormat& format) {
  format = BiosysFormat();
  std::string s;
  // Blanks carry no meaning in a format line; without them the cursor can compare single
  // characters.
  for (char c : line)
    if (c != ' ') s += c;
  if (std::count(s.begin(), s.end(), '/') > 9) return false;
  FormatCursor f(s);
  f.take('(');
  // Only DATYP=1 records begin with an individual's name; for the other types the name width keeps
  // its default.
  if (datyp == 1) {
    if (!f.take('A') || !f.number_until(',', format.name_width) || !f.take(',')) return false;
  }
  if (!f.number_until('X', format.leading) || !f.take('X')) return false;
  // The comma and the bracket before the first group are optional, hence the ignored results.
  f.take(',');
  f.take('(');
  for (int g = 0;; ++g) {
    // Tested before the arrays are written at index g, so a line with too many groups can't write
    // past their end.
    if (g >= BiosysFormat::kMaxGroups) return false;
    if (!f.number_until('(', format.loci[g]) || !f.take('(')) return false;
    if (!f.number_until('X', format.skip[g]) || !f.take('X')) return false;
    f.take(',');
    f.take('A');
    if (!f.number_until(',', format.first_width[g]) || !f.take(',')) return false;
    f.take('A');
    // With DATYP=1 the group closes right after the second allele. A width of 0 here ("A0") is
    // accepted; read_biosys takes it as the sign of haploid data.
    if (datyp == 1) {
      if (!f.number_until(')', format.second_width[g])) return false;
    } else {
      if (!f.number_until(',', format.second_width[g]) || !f.take(',')) return false;
      // The gap between the alleles and the value must be exactly "1X": the reader of these
      // records steps over one column without looking at the format.
      if (!f.text_until(',', "1X") || !f.take(',')) return false;
      if (datyp == 2) {
        f.take('I');
        if (!f.number_until(')', format.value_width[g])) return false;
      } else {
        f.take('F');
        // Of "F5.3" just the width 5 is kept. The decimals are not needed, as
        // biosys_frequency_count finds the decimal point in the data field itself.
        if (!f.number_until('.', format.value_width[g]) || !f.skip_to(')')) return false;
      }
    }
    if (!f.take(')')) return false;
    // Counted once the group is complete. A "/" announces another group, which describes the next
    // line of the same record; without one the parse succeeds, and what follows is not looked at.
    format.groups = g + 1;
    if (!f.take('/')) return true;
  }
}

// Looks up a key in a line such as "NOTU=3, NLOC=5". Returns 1 when found, 0 when absent and -1
// when a value is too long. Keys must match exactly, including case. `value` is changed only when
// the key is found, and the first of two equal keys wins.
int biosys_key_value(const std::string& line, const std::string& key, std::string& value) {
  // What stands after the first 100 characters is not searched.
  const std::string s = line.substr(0, 100);
  std::size_t pos = 0;
  int found = 0;
  while (pos < s.size()) {
    const std::size_t equal = s.find('=', pos);
    if (equal == std::string::npos) break;
    const std::string k = s.substr(pos, equal - pos);
    pos = equal + 1;
    const std::size_t comma = s.find(',', pos);
    const std::size_t end = comma == std::string::npos ? s.size() : comma;
    // Applies to the values of other keys too, and the scan goes on after a match, so an overlong
    // value further along still turns the result into -1.
    if (end - pos >= 10) return -1;
    if (k == key && !found) {
      value = s.substr(pos, end - pos);
      found = 1;
    }
    pos = end;
    // One comma and one blank or tab are passed over, so that the next key starts at its first
    // letter. With ", NLOC=5" the key read is "NLOC"; a second blank would become part of the key
    // and prevent the match.
    if (pos < s.size() && s[pos] == ',') ++pos;
    if (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  }
  return found;
}

// Gives field x size without its fraction, or -1 for a bad character, a negative size or a result
// above `limit`. The arithmetic is done on decimal digits: in floating point 0.29 x 100 comes out
// just below 29 and would be cut to 28, while here 029 x 100 = 2900, less two decimals, is 29.
long biosys_frequency_count(const std::string& field, long size, long limit) {
  // The field's digits as one whole number, and how many of them are decimals.
  std::vector<int> digits;
  std::size_t decimals = 0;
  const std::size_t point = field.find('.');
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (i == point) continue;
    // A second point or a sign ends up here as well, since only the first point is passed over.
    if (c != ' ' && (c < '0' || c > '9')) return -1;
    // A blank counts as the digit 0, in front of the number as well as behind it.
    digits.push_back(c == ' ' ? 0 : c - '0');
    // Without a point the first column is the whole part and the rest are decimals: " 250" is read
    // as 0.250.
    if (point == std::string::npos ? i > 0 : i > point) ++decimals;
  }
  if (size < 0) return -1;
  // digits x size, digit by digit from the right.
  std::vector<int> product(digits.size() + 12, 0);
  // Lowest digit first. The carry never exceeds `size`, so the 12 extra places are enough for a
  // size of up to 12 digits; read_biosys passes at most 1000000.
  long long carry = 0;
  std::size_t k = 0;
  for (std::size_t i = digits.size(); i-- > 0; ++k) {
    const long long v = static_cast<long long>(digits[i]) * size + carry;
    product[k] = static_cast<int>(v % 10);
    carry = v / 10;
  }
  for (; carry > 0; ++k) {
    product[k] = static_cast<int>(carry % 10);
    carry /= 10;
  }
  long count = 0;
  // Reads the product from its highest digit down and stops above the decimals, which drops the
  // fraction. For "0.250" and size 40 the product is 10000; without its 3 decimals that leaves 10.
  for (std::size_t i = k; i-- > decimals;) {
    count = count * 10 + product[i];
    if (count > limit) return -1;
  }
  return count;
}

// Translates the input file into a project on the output stream and returns 1, or 0 after
// reporting the first problem. Output is written while reading, so a refusal can leave a partly
// written project behind. The order is title, control line, locus listing up to "STEP DATA", DATYP
// line, format line, then the samples, whose layout depends on DATYP.
int imp_exp::read_biosys() {
  SourceFile in;
  if (!open_source(in, input_file)) return 0;
  std::ostream& out = *output_stream;
  std::string line;
  long n = 0;

  bool have = false;
  while ((have = next_line(in, line, n)) && line.empty()) {
  }
  if (!have) {
    source_error(input_file, n, "the file holds no title line.");
    return 0;
  }
  std::string title = line;
  const long first_line = n;
  // The line after the first one: the control line, or the first line of
  // the locus listing where the title is empty.
  bool read_ahead = next_line(in, line, n);
  if (!read_ahead) line.clear();
  std::string control = line;
  long control_line = n;
  // An empty title leaves the file's first line empty, and blank lines that
  // may open a file are passed over: a first line that holds the control
  // line's keys, followed by one that holds none, is the control line of a
  // file whose title is empty.
  auto holds_a_key = [](const std::string& text) {
    std::string value;
    return biosys_key_value(text, "NOTU", value) == 1 || biosys_key_value(text, "NLOC", value) == 1;
  };
  const bool without_title = holds_a_key(title) && !holds_a_key(line);
  if (without_title) {
    control = title;
    control_line = first_line;
    title.clear();
  } else {
    read_ahead = false;
  }
  title_place = {input_file, without_title ? 0 : first_line};
  if (!take_title(input_file, first_line, title)) return 0;
  out << "[Profile]" << '\n' << "\t Title= \" " << title << " \"" << '\n';

  std::string notu_text, nloc_text;
  const int notu_found = biosys_key_value(control, "NOTU", notu_text);
  const int nloc_found = biosys_key_value(control, "NLOC", nloc_text);
  // Tested before the keys are looked for, so that an overlong value is reported as such and not
  // as a missing key.
  if (notu_found < 0 || nloc_found < 0) {
    source_error(input_file, control_line,
                 "a value of 10 characters or more; expected a control line such as \"NOTU=3, NLOC=5\".");
    return 0;
  }
  if (!notu_found || !nloc_found) {
    source_error(input_file, control_line,
                 "expected a control line with the keys NOTU and NLOC, such as \"NOTU=3, NLOC=5\".");
    return 0;
  }
  const long notu = field_count(notu_text);
  const long nloc = field_count(nloc_text);
  if (notu < 0 || nloc < 0) {
    source_error(input_file, control_line, "NOTU or NLOC is larger than this reader takes.");
    return 0;
  }
  // The profile waits for the format line: a DATYP=1 format without second
  // alleles holds haploid data, one line an individual. The lines read
  // before it are kept until then; a refusal before it writes the profile
  // of genotypes.
  std::ostringstream listing;
  // Has to run exactly once on each path from here on, and after the listing has been collected,
  // because it writes the listing out behind the profile.
  auto write_profile = [&](bool genotypic) {
    out << "\t NbSamples=" << notu << "\n";
    out << (genotypic ? "\t GenotypicData=1\n" : "\t GenotypicData=0\n");
    out << "\t GameticPhase=0\n"
        << "\t DataType=STANDARD\n"
        << "\t MissingData=\"?\"\n"
        << "\t LocusSeparator=WHITESPACE\n\n"
        << listing.str();
  };

  listing << "#The locus listing of "
          << "Biosys"
          << " has been commented out" << '\n';
  bool step_data = false;
  // Where the title was empty, the first pass takes the line already read, and exchange() clears
  // the flag so that later passes read on. Calling next_line first would lose the first line of
  // the listing.
  while (std::exchange(read_ahead, false) || next_line(in, line, n)) {
    listing << "#" << line << '\n';
    // Found anywhere in the line and in any case; the line itself is still kept in the listing.
    if (upper_case(line).find("STEP DATA") != std::string::npos) {
      step_data = true;
      break;
    }
  }
  if (!step_data) {
    write_profile(true);
    source_error(input_file, n, "the file ends without the line \"STEP DATA\" that precedes the data.");
    return 0;
  }
  listing << "#" << '\n' << "#" << '\n';

  // At the end of the file an empty line goes on instead, which has no DATYP key and is refused
  // just below.
  if (!next_line(in, line, n)) line.clear();
  std::string datyp_text;
  const int datyp_found = biosys_key_value(line, "DATYP", datyp_text);
  // A missing key or an overlong value becomes 0, outside the range tested next.
  const long datyp = datyp_found > 0 ? field_count(datyp_text) : 0;
  if (datyp < 1 || datyp > 3) {
    write_profile(true);
    source_error(input_file, n, "expected the data type line \"DATYP=1\", \"DATYP=2\" or \"DATYP=3\".");
    return 0;
  }
  if (!next_line(in, line, n)) line.clear();
  const long format_line = n;
  BiosysFormat format;
  const bool parsed = parse_biosys_format(static_cast<int>(datyp), line, format);
  // Individual records without a second allele at any locus are haploid.
  int haploid_groups = 0;
  // Stays 0 for a format that didn't parse, whose widths mean nothing; the profile is then written
  // as genotypic.
  for (int g = 0; parsed && datyp == 1 && g < format.groups; ++g)
    if (format.second_width[g] == 0) ++haploid_groups;
  const bool haploid = haploid_groups > 0 && haploid_groups == format.groups;
  // Comes before the test of `parsed`, so that a refused format line still leaves a profile in the
  // output.
  write_profile(!haploid);
  if (!parsed) {
    out << " ***** ERROR *****" << '\n';
    source_error(input_file, n,
                 "this format line does not describe DATYP=" + std::to_string(datyp) +
                     " records (expected for instance " +
                     (datyp == 1   ? "\"(A10,2X,12(1X,A2,A2))\""
                      : datyp == 2 ? "\"(2X,10(1X,A1,A1,1X,I3))\""
                                   : "\"(2X,10(1X,A1,A1,1X,F5.3))\"") +
                     ").");
    return 0;
  }

  if (haploid_groups > 0 && !haploid) {
    // Both searches end inside the groups, because at this point at least one group has the width
    // 0 and at least one has not.
    int empty = 0, other = 0;
    while (format.second_width[empty] != 0) ++empty;
    while (format.second_width[other] == 0) ++other;
    source_error(input_file, n,
                 "the second allele has the width 0 in line group " + std::to_string(empty + 1) +
                     " of the format and " + std::to_string(format.second_width[other]) + " in line group " +
                     std::to_string(other + 1) +
                     "; expected a width of 0 in every group (haploid data, one allele a locus) or in none.");
    return 0;
  }

  long loci_total = 0;
  for (int g = 0; g < format.groups; ++g) loci_total += format.loci[g];
  // For DATYP=2 and 3 a mismatch is just noted in the output: those lines are read entry by entry
  // up to their end, without using the number of loci of the group.
  const bool fits = loci_total == nloc;
  // Individual records are read locus by locus as the format lays them out:
  // loci it does not declare would be read from nowhere, millions of them
  // for a damaged number.
  if (datyp == 1 && !fits) {
    source_error(input_file, n,
                 "the format's line groups hold " + std::to_string(loci_total) + " loci where NLOC declares " +
                     std::to_string(nloc) + "; expected the loci of the groups to add up to NLOC.");
    return 0;
  }
  // These lines start with "#" and describe in the project how the format line was understood.
  out << "#Number of lines=" << format.groups << '\n';
  if (datyp == 1)
    out << "#Name field has length " << format.name_width << " followed by " << format.leading << " blanks" << '\n'
        << "#There are " << nloc << " loci, " << '\n';
  else
    out << (datyp == 2 ? "#Name field has length " : "#Name field has lenght ") << format.name_width << " then "
        << format.leading << " blanks" << '\n'
        << "#We have " << nloc << " loci, " << '\n';
  for (int g = 0; g < format.groups; ++g) {
    out << "#\tformat of line number " << g << " : " << format.loci[g] << " loci, "
        << "(" << format.skip[g] << "X, A" << format.first_width[g] << ", A" << format.second_width[g];
    if (datyp != 1) out << ", 1X, I" << format.value_width[g];
    out << ")" << '\n';
  }
  if (datyp == 1)
    out << (fits ? "#The given number of loci is compatible with the actual number of loci"
                 : "#!!!#The given number of loci is not compatible with the actual number of loci!!!")
        << '\n';
  else if (datyp == 2)
    out << (fits ? "#Nb of Loci is compatible" : "#!!!!Nb of Loci is not compatible!!!") << '\n';
  else
    out << (fits ? "#Nb of Loci are compatible" : "#!!!!Nb of Loci are not compatible!!!") << '\n';
  out << '\n' << '\n' << "[Data]" << '\n' << "\t [[Samples]]" << '\n';

  // An allele a run would read otherwise is refused at its line.
  auto refuse_allele = [&](const std::string& allele, long locus) {
    std::string why = run_reading_conflict(allele, ProjectPlace::ENTRY_DATA);
    // Where a run splits a genotype into its loci, the byte 255 ends one.
    if (why.empty() && allele.find('\xff') != std::string::npos)
      why = shown_character('\xff') + ", which ends an allele in a project file";
    if (why.empty()) return false;
    source_error(input_file, n,
                 "the allele \"" + allele + "\" of locus " + std::to_string(locus) + " holds " + why +
                     "; expected alleles a run reads whole.");
    return true;
  };
  // An allele field of blanks, or one the line ends before, holds no allele:
  // the token reader would take the next allele for this one. It is refused
  // at its columns (counted from 1). Where the line ends inside the field,
  // the characters before its end are the allele, as FORTRAN reads a short
  // line padded with blanks.
  auto refuse_blank = [&](const std::string& text, std::size_t pos, int width, bool first_allele, long locus) {
    // A width of 0 means there is no such field, as for the second allele of haploid data, so
    // nothing can be missing.
    if (width == 0) return false;
    const std::string field = columns(text, pos, static_cast<std::size_t>(width));
    if (field.find_first_not_of(" \t") != std::string::npos) return false;
    // Builds the place for the message from the zero-based `pos`: position 12 with width 2 is
    // shown as "columns 13-14".
    const std::string allele = std::string(first_allele ? "first" : "second") + " allele of locus " +
                               std::to_string(locus) + " (column" +
                               (width == 1 ? " " + std::to_string(pos + 1)
                                           : "s " + std::to_string(pos + 1) + "-" + std::to_string(pos + width)) +
                               ")";
    std::string what;
    if (pos >= text.size())
      what = (text.empty() ? "the line is empty, without the "
                           : "the line ends after column " + std::to_string(text.size()) + ", before the ") +
             allele;
    else if (field.size() < static_cast<std::size_t>(width))
      what = "the " + allele + " holds only blanks up to the line's end after column " + std::to_string(text.size());
    else
      what = "the " + allele + " holds only blanks";
    source_error(input_file, n, what + "; expected an allele (\"?\" marks a missing allele).");
    return true;
  };
  // Passes over blank lines where a new record, mark or sample may begin. Inside a record
  // next_line is called directly, since a blank line there takes the place of one of the record's
  // lines.
  auto next_filled = [&](std::string& text) {
    while (next_line(in, text, n))
      if (!is_blank(text)) return true;
    return false;
  };
  // Returns 0 so that a caller can report and leave in one statement; `s` counts from 0 and the
  // message from 1.
  auto sample_missing = [&](long s) {
    source_error(input_file, n,
                 "the file ends before sample " + std::to_string(s + 1) + " of the " + std::to_string(notu) +
                     " that NOTU declares.");
    return 0;
  };

  if (datyp == 1) {
    HaplotypeNames<std::vector<std::string>> haplotypes;
    std::vector<std::string> alleles;
    // Set by "END;". If NOTU asks for yet another sample after that mark, it is reported missing
    // without reading further.
    bool ended = false;
    for (long s = 0; s < notu; ++s) {
      if (ended || !next_filled(line)) return sample_missing(s);
      if (!take_sample_name(input_file, n, line)) return 0;
      note_sample_place(static_cast<int>(s), input_file, n);
      out << "\t\t SampleName=\"" << line << "\"" << '\n'
          << "\t\t SampleSize= 100"
          << "  #Wrong on purpose,  but it does not matter here " << '\n'
          << "\t\t SampleData={" << '\n';
      // One record per individual: one line per line group, in order.
      for (;;) {
        if (!next_filled(line)) {
          source_error(input_file, n,
                       "the file ends inside sample " + std::to_string(s + 1) + "; expected a line \"NEXT\".");
          return 0;
        }
        const std::string mark = trimmed_end(line);
        if (mark == "NEXT" || mark == "END;") {
          ended = mark == "END;";
          break;
        }
        // Collect the first and the second alleles over all line groups of the record, while
        // `locus` runs on from one group to the next.
        std::string first, second;
        long locus = 0;
        const std::string name = columns(line, 0, static_cast<std::size_t>(format.name_width));
        // The name field is padded with blanks; blanks inside it would end the name.
        const std::size_t start = std::min(name.size(), name.find_first_not_of(' '));
        const std::string individual = trimmed_end(name.substr(start));
        if (refuse_project_name(input_file, n, individual, ENTRY_NAME)) return 0;
        // Kept because `n` moves on with the further lines of the record, while messages and notes
        // about the individual belong to its first line.
        const long record_line = n;
        for (int g = 0; g < format.groups; ++g) {
          if (g > 0 && !next_line(in, line, n)) {
            source_error(
                input_file, n,
                "the file ends inside a record; the format gives it " + std::to_string(format.groups) + " lines.");
            return 0;
          }
          // A mark that ends the sample or the file where the record goes on
          // cuts the record short.
          if (const std::string mark = trimmed_end(line); g > 0 && (mark == "NEXT" || mark == "END;")) {
            source_error(input_file, n,
                         "a line \"" + mark + "\" ends the " + (mark == "NEXT" ? "sample" : "file") +
                             " inside the record of \"" + shown_text(individual) + "\" (line " +
                             std::to_string(record_line) + "), after " + std::to_string(g) + " of the " +
                             std::to_string(format.groups) +
                             " lines that the format line (line " + std::to_string(format_line) +
                             ") gives a record; expected its line " + std::to_string(g + 1) + ", with the loci from " +
                             std::to_string(locus + 1) + " on.");
            return 0;
          }
          // Only the first line of a record holds the name. With "(A10,2X,12(1X,A2,A2))" the loci
          // begin at position 12: the skip puts the first allele at 13 and the second at 15, and
          // the next locus has its first allele at 18.
          std::size_t pos = g == 0 ? static_cast<std::size_t>(format.name_width + format.leading) : 0;
          for (int l = 0; l < format.loci[g]; ++l) {
            pos += static_cast<std::size_t>(format.skip[g]);
            const std::size_t a_pos = pos;
            const std::string a = columns(line, pos, static_cast<std::size_t>(format.first_width[g]));
            pos += static_cast<std::size_t>(format.first_width[g]);
            const std::size_t b_pos = pos;
            const std::string b = columns(line, pos, static_cast<std::size_t>(format.second_width[g]));
            pos += static_cast<std::size_t>(format.second_width[g]);
            ++locus;
            // Stops at the first refusal, so one error is reported even if both alleles are bad.
            // The blank test comes before the content test of the same field.
            if (refuse_blank(line, a_pos, format.first_width[g], true, locus) || refuse_allele(a, locus) ||
                refuse_blank(line, b_pos, format.second_width[g], false, locus) || refuse_allele(b, locus))
              return 0;
            first += a + " ";
            second += b + " ";
          }
          std::string rest = trimmed_end(columns(line, pos, std::string::npos));
          // If only blanks are left, the search gives npos and the whole rest is erased, so no
          // warning follows.
          rest.erase(0, rest.find_first_not_of(" \t"));
          if (!rest.empty())
            source_warning(input_file, n,
                           "the line holds \"" + rest + "\" past the " + std::to_string(pos) +
                               " columns that the format line (line " + std::to_string(format_line) +
                               ") describes; it is not read.",
                           "characters past the format's columns");
        }
        std::string entry = individual;
        // In haploid data the alleles take part in choosing the entry's name, which can therefore
        // differ from the individual's. A changed name is checked again like one from the file and
        // noted with the line it came from.
        if (haploid) {
          // The alleles as a run reads them, without the blanks of their fields.
          split_words(first, alleles);
          entry = haplotypes.name_for(individual, alleles);
        }
        if (entry != individual) {
          if (refuse_project_name(input_file, record_line, entry, ENTRY_NAME)) return 0;
          note_changed_name(individual, entry, record_line);
        }
        note_entry_line(static_cast<int>(s), entry, record_line);
        // A record of one line is where the entry's lines of the project come from.
        const bool one_line = n == record_line;
        if (one_line) came_from(input_file, record_line);
        // An unchanged name is written with the blanks of its field, which keeps the rows aligned.
        // The 1 is the number of individuals, as each record describes one.
        out << (entry == individual ? name : entry) << " 1 " << first << '\n';
        if (one_line && !haploid) came_from(input_file, record_line);
        if (!haploid) out << "\t\t " << second << '\n';
      }
      out << "}" << '\n';
    }
    return 1;
  }

  // Entry i of both lists is the growing row of individual i. These data types give genotypes with
  // counts or frequencies, locus by locus, so the individuals are built up here and written when
  // the sample is complete.
  std::vector<std::string> firsts, seconds;
  for (long s = 0; s < notu; ++s) {
    if (!next_filled(line)) return sample_missing(s);
    // The mark "NEXT" before a sample is optional; where it stands, the sample's name is on the
    // next filled line.
    if (trimmed_end(line) == "NEXT" && !next_filled(line)) return sample_missing(s);
    // A copy, because `line` is overwritten by the data lines before the name is written.
    std::string name = line;
    if (!take_sample_name(input_file, n, name)) return 0;
    note_sample_place(static_cast<int>(s), input_file, n);
    long size = 0;
    if (datyp == 3) {
      if (!next_line(in, line, n)) return sample_missing(s);
      // The number is looked for after the first 8 columns; a shorter line gives a size of 0.
      size = field_count(columns(line, 8, std::string::npos));
      if (size < 0) {
        source_error(input_file, n, "the sample size is larger than this reader takes.");
        return 0;
      }
    }
    firsts.clear();
    seconds.clear();
    for (long l = 0; l < nloc; ++l) {
      // Starts again at the first individual for each locus and runs on over the lines of all
      // groups of that locus.
      std::size_t next_individual = 0;
      for (int g = 0; g < format.groups; ++g) {
        if (!next_line(in, line, n)) {
          source_error(input_file, n,
                       "the file ends inside sample " + std::to_string(s + 1) + "; expected the line of locus " +
                           std::to_string(l + 1) + ".");
          return 0;
        }
        std::size_t pos = g == 0 ? static_cast<std::size_t>(format.leading) : 0;
        // Reads entries until the line ends, not up to a number from the format. Each pass moves
        // at least one column because of the 1 added below, so the loop ends even if the widths
        // are 0.
        while (pos < line.size()) {
          pos += static_cast<std::size_t>(format.skip[g]);
          const std::size_t a_pos = pos;
          const std::string a = columns(line, pos, static_cast<std::size_t>(format.first_width[g]));
          pos += static_cast<std::size_t>(format.first_width[g]);
          const std::size_t b_pos = pos;
          const std::string b = columns(line, pos, static_cast<std::size_t>(format.second_width[g]));
          // The extra column is the "1X" between the alleles and the value, which
          // parse_biosys_format insists on.
          pos += static_cast<std::size_t>(format.second_width[g]) + 1;
          if (refuse_allele(a, l + 1) || refuse_allele(b, l + 1)) return 0;
          const std::string field = columns(line, pos, static_cast<std::size_t>(format.value_width[g]));
          pos += static_cast<std::size_t>(format.value_width[g]);
          const long count = datyp == 2 ? field_count(field) : biosys_frequency_count(field, size, kMaxIndividuals);
          // Only the first locus adds individuals, so the limit on a sample is tested there,
          // before the rows are created; later loci are held to the number of rows further down.
          if (count < 0 || (l == 0 && static_cast<long>(firsts.size()) + count > kMaxIndividuals)) {
            source_error(input_file, n,
                         "the field \"" + field + "\" is no " + (datyp == 2 ? "count" : "frequency") +
                             " this reader takes (digits, at most " + std::to_string(kMaxIndividuals) +
                             " individuals a sample).");
            return 0;
          }
          // An entry of no individuals adds no allele.
          if (count > 0 && (refuse_blank(line, a_pos, format.first_width[g], true, l + 1) ||
                            refuse_blank(line, b_pos, format.second_width[g], false, l + 1)))
            return 0;
          // Gives the genotype to the next `count` individuals. If the first locus lists A A three
          // times and A B twice, individuals 1-3 get A A and 4-5 get A B; the second locus fills
          // from individual 1 again. Which genotypes meet in one individual thus follows from the
          // order of the entries, not from anything the source records.
          for (long c = 0; c < count; ++c) {
            if (l == 0) {
              firsts.push_back(a);
              seconds.push_back(b);
              continue;
            }
            if (next_individual >= firsts.size()) {
              source_error(input_file, n,
                           "locus " + std::to_string(l + 1) + " of sample " + std::to_string(s + 1) +
                               " lists more individuals than its first locus (" + std::to_string(firsts.size()) + ").");
              return 0;
            }
            firsts[next_individual] += " " + a;
            seconds[next_individual] += " " + b;
            ++next_individual;
          }
        }
      }
    }
    // DATYP=2 has no line with a size, so the individuals built from the first locus are counted;
    // DATYP=3 repeats the size read from the file.
    out << "\t\t SampleName=\"" << name << "\"" << '\n'
        << "\t\t SampleSize=" << (datyp == 2 ? static_cast<long>(firsts.size()) : size) << '\n'
        << "\t\t SampleData={" << '\n';
    // The source holds no names of individuals for these types, so they are numbered from ind1
    // within each sample.
    for (std::size_t i = 0; i < firsts.size(); ++i)
      out << "ind" << i + 1 << "   1   " << firsts[i] << '\n'
          << "      "
          << "       " << seconds[i] << '\n';
    out << "}"
        << "\n\n";
  }
  return 1;
}

// Writes the project as DATYP=1 records, one line an individual, in the layout that read_biosys
// expects. All refusals come before the first output, so a refused project writes nothing to the
// stream.
int imp_exp::write_biosys() {
  Project& p = *project;
  if (!p.profile.GenotypicData)
    return refuse({"  It is not possible to translate Haplotypic data into the", "  BIOSYS format."});
  std::ostream& out = *output_stream;
  const int samples = p.samples.populations.item_count;
  const int loci = samples > 0 ? p.allele_db.item_count : 0;
  long alleles = 0;
  for (int l = 0; l < loci; ++l)
    if (const TLocus* locus = p.allele_db.slots[l]) alleles += locus->item_count - 1;
  // Every allele written gets its whole name.
  std::size_t width = 1;
  // The width starts at 1, so the format line can't declare "A0", which read_biosys would take for
  // haploid data. Haplotypes and alleles that are null are passed over.
  for (int s = 0; s < samples; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k) {
      const TPhenotype* g = sample->phenotypes.phenotypes.slots[k];
      for (const TPopHaplotype* h : {g ? g->hapl1 : nullptr, g ? g->hapl2 : nullptr})
        for (int l = 0; h && l < h->alleles.item_count && l < loci; ++l)
          if (const TAllele* a = h->alleles.slots[l]) width = std::max(width, static_cast<std::size_t>(a->name.length));
    }
  }

  // The reader of Biosys files reads "?" as missing data: the project's
  // missing-data allele is written so, and another allele "?" would read
  // as missing too.
  const char missing = p.profile.MissingData;
  if (missing != '?') {
    for (int l = 0; l < loci; ++l)
      if (const TLocus* locus = p.allele_db.slots[l])
        for (int a = 0; a < locus->item_count; ++a)
          if (const TAllele* allele = locus->slots[a]; allele && std::strcmp(allele->name.text, "?") == 0)
            return refuse({"  Impossible to write this data into BIOSYS format: the allele \"?\" of locus " +
                               std::to_string(l + 1) + " would read",
                           "  as missing data, while the project's missing data are " + shown_character(missing) +
                               "."});
  }
  // One blank follows the comma before NLOC, the most that biosys_key_value passes over before a
  // key.
  out << p.profile.Title << '\n'
      << "NOTU=" << samples << ", NLOC=" << loci << ", NALL=" << samples * alleles << ", CRT;" << '\n'
      << "(" << loci << "(1X,A7))" << '\n';
  // Numbers below 10 get a leading zero: LOCI00, LOCI09, LOCI10.
  for (int l = 0; l < loci; ++l) out << (l <= 9 ? "LOCI0" : "LOCI") << l << ' ';
  out << "\n\n";
  // The line "STEP DATA" ends the locus listing for the reader. For 3 loci and a width of 3 the
  // format line becomes "(A7,3X,3(1X,A3,A3))", and the records below must keep to it: a name of 7
  // columns, 3 blanks, then a blank and two alleles for each locus.
  out << "STEP DATA:\n"
      << "DATYP=1,ALPHA" << '\n'
      << "(A7,3X," << loci << "(1X,A" << width << ",A" << width << "))" << '\n';
  // Fills one allele column. A null haplotype, a locus past its list or a null allele gives
  // blanks, and the project's missing-data allele becomes "?".
  auto allele_name = [&](const TPopHaplotype* h, int l) {
    const TAllele* a = h && l < h->alleles.item_count ? h->alleles.slots[l] : nullptr;
    return fit_to_width(!a ? "" : is_missing(a, missing) ? "?" : a->name.text, width);
  };
  // Names fill fixed columns: a longer one is cut, and said.
  auto fitted = [](const char* name, std::size_t width) {
    const std::string field = fit_to_width(name, width);
    // Removes the padding before comparing, so a name that is merely shorter than its column is
    // not logged. For a field of blanks npos + 1 wraps to 0 and the kept part is empty.
    const std::string_view kept = std::string_view(field).substr(0, field.find_last_not_of(' ') + 1);
    if (kept != name) log_changed_name(name, kept);
    return field;
  };
  for (int s = 0; s < samples; ++s) {
    // A null sample still gets its header line and its "NEXT", so the number of samples stays
    // equal to NOTU.
    const Population* sample = p.samples.populations.slots[s];
    out << fit_to_width(std::to_string(s), 4) << fitted(sample ? sample->name.text : "", 16) << '\n';
    for (int k = 0; sample && k < sample->phenotypes.phenotypes.item_count; ++k) {
      const TPhenotype* g = sample->phenotypes.phenotypes.slots[k];
      if (!g) continue;
      // The 0.1 makes up for counts slightly below a whole number: 2.95 gives 3 copies, while 2.5
      // gives 2.
      const long copies = static_cast<long>(std::trunc(g->count + 0.1));
      // Fitted once before the loop, so a cut name is logged once and not for each copy, and not
      // at all when no copy is written.
      const std::string name = copies > 0 ? fitted(g->name.text, 7) : std::string();
      // Testing the stream ends the loop early once writing has failed, which matters for large
      // counts.
      for (long r = 0; r < copies && out; ++r) {
        out << name << "   ";
        for (int l = 0; l < loci; ++l) out << ' ' << allele_name(g->hapl1, l) << allele_name(g->hapl2, l);
        out << '\n';
      }
    }
    // Written after the last sample too; "END;" then follows on a line of its own.
    out << "NEXT" << '\n';
  }
  out << "END;" << '\n';
  return 1;
}
