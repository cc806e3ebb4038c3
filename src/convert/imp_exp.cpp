// The converter's core: the two steps of a conversion, the comment header of
// an imported project, the project format in and out, and the line, name and
// log helpers the format readers and writers share (see imp_exp.h).
#include "convert/imp_exp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "convert/collapsed_text.h"
#include "foundation/byte_scan.h"
#include "foundation/errors.h"
#include "foundation/said.h"
#include "foundation/line_readers.h"
#include "foundation/paths.h"
#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/core/link_owner.h"
#include "platform/core/new_file.h"
#include "platform/core/replacement_file.h"
#include "popstats/pair_sites.h"
#include "project/cleaner.h"
#include "project/line_rules.h"
#include "project/project.h"
#include "project/section_io.h"
#include "project/token_sections.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// Thrown once a reader's line has been refused: the import ends there.
struct SourceRefused {};

// A run keeps the byte 255 in a quoted text, but the token reader that reads
// the project made of another format back for the export ends the text there
// (my_string::read_until).
const char* const kQuotedByte255 = "ends a quoted text where the converter reads the project back";

// Format names as the header of an imported project gives them.
const char* header_name(int code) {
  switch (code) {
    case GENEPOP_FORMAT:
      return "\"GenePop\" ";
    case PHYLIP_FORMAT:
      return "\"Phylip\" ";
    case MEGA_FORMAT:
      return "\"Mega\" ";
    case BIOSYS_FORMAT:
      return "\"Biosys\" ";
    case QUENZAL_FORMAT:
      return "\"Quenzal\" ";
    default:
      return "";
  }
}

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The next line of a copy the run's cleaner made, or of the temporary
// project, as next_source_line reads it but for a byte-order mark, which
// stays: the copy has left out the one mark a run passes over, and a run
// reads a second one as text.
bool next_copied_line(std::istream& in, std::string& line, long& line_number) {
  if (read_bounded_line(in, line, std::string::npos) == LineRead::END) return false;
  ++line_number;
  return true;
}

// What copy_lines copies of a file.
enum class Copied { EVERY_LINE, FILLED_LINES };

// Line `n` of the cleaner's copy `cleaned` as the temporary project holds
// it: a line the copy emptied of its comment is "#", so that the reader of
// the temporary project, as the run's reader of the copy, tells a comment
// line from a blank one in what it says.
const std::string& as_copied(const std::string& line, const char* cleaned, long n) {
  static const std::string comment = "#";
  return cleaned && line.empty() && cleaner::emptied_comment_line(cleaned, static_cast<int>(n)) ? comment : line;
}

// Puts the lines of `path` (a copy or the temporary project) into `out`:
// every line or its non-blank lines only; false when it cannot be read.
// `copying` is told the number of each line before it is copied. A
// cleaner's copy (`cleaned`) gives its comment lines as "#" (as_copied).
bool copy_lines(const std::string& path, std::ostream& out, Copied copied = Copied::EVERY_LINE,
                const std::function<void(long)>& copying = nullptr, bool cleaned = false) {
  // Through the folder held for it, and never a pipe or a device.
  std::ifstream in;
  if (open_input(in, path, std::ios::binary) != 1) return false;
  std::string line;
  long n = 0;
  while (next_copied_line(in, line, n)) {
    if (copied == Copied::FILLED_LINES && imp_exp::is_blank(line)) continue;
    if (copying) copying(n);
    out << as_copied(line, cleaned ? path.c_str() : nullptr, n) << '\n';
  }
  return !in.bad();
}

// Finds the word EXTERN (any case, outside quotes) followed by a quoted file
// name, quoted as the run's reader takes it (find_quoted_value): its position
// and those of the name's two quotation marks.
bool find_extern_name(const std::string& line, std::size_t& at, std::size_t& open, std::size_t& close) {
  // Data lines are long: each character is looked at once, not copied.
  auto word_at = [&](std::size_t i) {
    static const char word[] = "EXTERN";
    if (line.size() - i < 6) return false;
    for (std::size_t k = 0; k < 6; ++k)
      if ((line[i + k] & ~0x20) != word[k]) return false;
    return true;
  };
  // Only a quotation mark or the word's first letter takes a decision: the runs between them are passed over.
  static const ByteSet decides = [] {
    ByteSet bytes;
    for (const char c : {'"', '\'', 'E', 'e'}) bytes.add(c);
    return bytes;
  }();
  // Quoted by the one rule (line_quotation_mark), decided at the first quotation mark; a mark that none closes
  // before the comment quotes nothing.
  char mark = 0;
  std::size_t comment = std::string::npos;
  bool quoted = false;
  for (std::size_t i = decides.next(line, 0); i < line.size(); i = decides.next(line, i + 1)) {
    if (line[i] == '"' || line[i] == '\'') {
      if (mark == 0) {
        comment = line.find('#');
        mark = line_quotation_mark(std::string_view(line).substr(0, comment));
      }
      if (line[i] == mark) quoted = !quoted && line.find(mark, i + 1) < comment;
      continue;
    }
    if (quoted || !word_at(i)) continue;
    if (i > 0 && line[i - 1] != ' ' && line[i - 1] != '=') continue;
    open = line.find_first_not_of(' ', i + 6);
    std::size_t taken = 0;
    find_quoted_value(line, taken, close);
    if (open == std::string::npos || taken != open || close == std::string::npos) return false;
    at = i;
    return true;
  }
  return false;
}

// A project copied as a run copies it, by the run's own cleaner:
// into the result folder beside the project, with normalised lines. The
// copies go again with this object, and the folder when it made it: by its
// identity below the held folder of the project, so that whatever took its
// name meanwhile (another user's file, the folder renamed aside) stays. The
// folder is held as a run holds it, where nothing holds it yet: one it made
// is held as made, and at an existing name another user's link is not
// followed (refusal() says why).
class RunCopy {
 public:
  explicit RunCopy(const std::string& project) {
    my_string base(project.c_str());
    remove_extension(base);
    const std::string folder = std::string(base.text) + ".res";
    name_ = path_file_name(folder);
    if (hold_serving(folder + "/") == nullptr) {
      const std::string parent = path_folder(folder);
      // Made as a run makes it (through the umask): a kill leaves the folder
      // the next run takes for its pages, and the copies in it are their
      // owner's only anyway.
      // Its parent by a way whose links their makers may write through; a
      // refusal there is said by the hold below, which walks it again.
      std::string refused;
      const int made = parent_.adopt(platform::open_folder_for_writing(parent.empty() ? "." : parent, refused))
                           ? parent_.make_folder(name_, 0777)
                           : -1;
      if (made >= 0) {
        hold_.hold(folder + "/", made);
        made_ = hold_.folder().identity();
      } else {
        hold_.hold(folder + "/", project);
      }
    }
    copies.clean(' ', project.c_str());
  }
  const std::string& refusal() const { return hold_.refusal(); }
  ~RunCopy() {
    copies.delete_copies();
    if (made_.known()) parent_.remove_folder(name_, made_);
  }
  RunCopy(const RunCopy&) = delete;
  RunCopy& operator=(const RunCopy&) = delete;

  cleaner copies;

 private:
  platform::HeldFolder parent_;
  std::string name_;
  platform::FileIdentity made_;  // the folder this object made, if it did
  HeldResultFolder hold_;
};

// While it lives, the free lines of the log go to `into` and no report is
// numbered: a reading made only to be checked leaves nothing in the log.
// With `reports`, the numbered reports go there too.
class QuietLog {
 public:
  explicit QuietLog(std::ostream& into, bool reports = false)
      : stream_(log_stream), enabled_(message_log.enabled) {
    log_stream = &into;
    if (!reports) message_log.enabled = 0;
  }
  ~QuietLog() {
    log_stream = stream_;
    message_log.enabled = enabled_;
  }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  std::ostream* stream_;
  int enabled_;
};

// A sentence with every text it quotes cut to what shown_text shows: a name
// or a line of a hostile file may be megabytes long. Pieces outside
// quotation marks are the sentence's own, unless a name holds a quotation
// mark: those are bounded too, more loosely. Control bytes after the tabs
// that open it are escaped as on stderr.
std::string bounded_sentence(const std::string& sentence) {
  const std::size_t opening = std::min(sentence.size(), sentence.find_first_not_of('\t'));
  std::string bounded;
  std::size_t start = opening;
  for (bool quoted = false;; quoted = !quoted) {
    const std::size_t end = std::min(sentence.size(), sentence.find('"', start));
    const std::string_view piece = std::string_view(sentence).substr(start, end - start);
    // A quoted piece that shown_text made already is left as it is.
    const std::size_t room = quoted ? kShownCharacters + 40 : 5 * kShownCharacters;
    bounded += piece.size() > room ? shown_text(piece) : escaped_control_bytes(piece);
    if (end == sentence.size()) return sentence.substr(0, opening) + bounded;
    bounded += '"';
    start = end + 1;
  }
}

std::string place_text(const std::string& file, long line) {
  return "\"" + file + (line > 0 ? "\", line " + std::to_string(line) + ": " : "\": ");
}

// Restores the project and the settings the export changes, whatever way it
// is left: a MEMORY report throws through it.
class ExportScope {
 public:
  explicit ExportScope(Project& project) : project_(project), saved_stream_(project.calc_settings.ResultStream) {}
  ~ExportScope() {
    project_.calc_settings.ResultStream = saved_stream_;
    project_.samples.keep_entries_missing_everywhere = false;
    project_.clean_up();
  }
  ExportScope(const ExportScope&) = delete;
  ExportScope& operator=(const ExportScope&) = delete;

 private:
  Project& project_;
  std::ostream* saved_stream_;
};

// The preparation of the export: what a run makes of the data before its
// analyses, and for genotypes their two gametic haplotypes. A conversion
// writes every entry it read: those missing at every locus (a taxon that
// lacks a gene of a concatenated alignment) stay.
void prepare_for_export(Project& p) {
  settings& s = p.calc_settings;
  p.samples.keep_entries_missing_everywhere = true;
  if (p.profile.GenotypicData) {
    // The token reader keeps the indentation of an individual's second line;
    // without a locus separator each of those blanks would count as a locus.
    for (int k = 0; k < p.samples.populations.item_count; ++k) {
      Population* sample = p.samples.populations.slots[k];
      for (int g = 0; sample && g < sample->phenotypes.phenotypes.item_count; ++g) {
        TPhenotype* individual = sample->phenotypes.phenotypes.slots[g];
        if (!individual) continue;
        for (my_string* text : {&individual->text1, &individual->text2}) {
          const std::size_t blanks = std::strspn(text->text, " \t");
          if (blanks > 0) *text = text->text + blanks;
        }
      }
    }
    p.profile.GameticPhase = 0;
    const int task = s.TaskNumber;
    const int starts = s.InitialConditionsEM;
    const int replicates = s.NumBootstrapReplicatesEM;
    s.TaskNumber = SAMPLE_PREPARATION_TASK;
    s.InitialConditionsEM = 0;
    s.NumBootstrapReplicatesEM = 0;
    // Its verdict concerns analyses; the writers need only the prepared data: its check of the samples makes
    // each individual's two gene copies, which the writers take (making them again would only count the alleles
    // twice, which no writer reads).
    p.make_run_possible();
    s.TaskNumber = task;
    s.InitialConditionsEM = starts;
    s.NumBootstrapReplicatesEM = replicates;
  } else {
    p.make_run_possible();
    // The task check has registered the same alleles already, unless it stopped early.
    if (!p.allele_db_built) p.build_allele_db(p.allele_db);
  }
}

// Loci of a haplotype's data text, counted as the building of its alleles
// counts them: one a character without a separator, else the pieces between
// separators.
int loci_in_text(const my_string& data, char separator) {
  if (separator == '\0') return data.length;
  int loci = 0;
  for (int k = 0; k < data.length; ++k)
    if (data.text[k] != separator && (k == 0 || data.text[k - 1] == separator)) ++loci;
  return loci;
}

const struct {
  const char* name;
  int code;
} kFormats[] = {{"Kavrelin", PROJECT_FORMAT}, {"Genepop", GENEPOP_FORMAT}, {"Phylip", PHYLIP_FORMAT},
                {"Mega", MEGA_FORMAT},        {"Biosys", BIOSYS_FORMAT},   {"Quenzal", QUENZAL_FORMAT}};

// The name of the format `code` in a run file.
const char* format_name(int code) {
  for (const auto& format : kFormats)
    if (format.code == code) return format.name;
  return "";
}

// The line of the project at `path` where its Mantel section begins, as a
// run takes its header; 0 where none does.
long mantel_section_line(const std::string& path) {
  std::ifstream in;
  open_input(in, path, std::ios::binary);
  std::string line;
  long n = 0;
  // The run takes a Mantel header only from a "[MANTEL]" on the line: a line
  // without "[" (every data line) is passed at the cost of a byte search.
  while (next_copied_line(in, line, n))
    if (line.find('[') != std::string::npos && header_line(line).section == Section::MANTEL) return n;
  return 0;
}

}  // namespace

// What a project holds by name, as a reader read it: the title, and per
// sample its name and its entries with their counts, the length of their
// lines and a digest of their data (blanks collapsed, as the run's copy of
// a project collapses them).
struct ProjectNames {
  struct Entry {
    std::string name;
    double count;
    std::uint64_t data;  // digest
    std::size_t length;  // of its longest line in the project, at most
  };
  struct Sample {
    std::string name;
    std::vector<Entry> entries;
  };
  std::string title;
  std::vector<Sample> samples;
  std::vector<std::string> labels;               // of the distance matrix
  std::vector<std::vector<std::string>> groups;  // the samples of each group, by name
  // The profile the data are read and written by.
  int data_type = 0;
  int genotypic = 0;
  int phase = 0;
  char separator = 0;
  char missing = 0;
};

namespace {

// What the writers of project lines add to a name and its data at most (a
// count, blanks, a name padded to its column).
constexpr std::size_t kLineLayout = 40;

ProjectNames names_of(const Project& p) {
  ProjectNames outline;
  outline.title = collapsed(p.profile.Title.text);
  outline.data_type = p.profile.DataType;
  outline.genotypic = p.profile.GenotypicData;
  outline.phase = p.profile.GameticPhase;
  outline.separator = p.profile.LocusSeparator;
  outline.missing = p.profile.MissingData;
  for (int s = 0; s < p.samples.populations.item_count; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    ProjectNames::Sample& o = outline.samples.emplace_back();
    o.name = collapsed(sample->name.text);
    for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k)
      if (const TPhenotype* g = sample->phenotypes.phenotypes.slots[k]) {
        CollapsedDigest first, second;
        first.add(g->text1.text);
        second.add(g->text2.text);
        o.entries.push_back({g->name.text, g->count, first.digest ^ (second.digest * 31),
                             g->name.length + kLineLayout + std::max(first.length, second.length)});
      }
    for (int k = 0; k < sample->haplotypes.item_count; ++k)
      if (const PHaploDef* e = sample->haplotypes.slots[k]; e && e->definition) {
        CollapsedDigest data;
        data.add(e->definition->data.text);
        o.entries.push_back({e->definition->id.text, static_cast<double>(e->count), data.digest,
                             e->definition->id.length + kLineLayout + data.length});
      }
  }
  for (int k = 0; k < p.distance_matrix.label_count && p.distance_matrix.labels; ++k)
    outline.labels.emplace_back(p.distance_matrix.labels[k].text);
  for (int g = 0; g < p.structure.NbGroups && p.structure.Groups; ++g) {
    std::vector<std::string>& group = outline.groups.emplace_back();
    const TGroup& members = p.structure.Groups[g];
    for (int k = 0; k < members.item_count; ++k)
      if (const Population* sample = members.slots[k]) group.push_back(collapsed(sample->name.text));
  }
  return outline;
}

// The data of a project read into `p` as a run takes them right after its
// reading: DNA in capitals, so that "n" is the missing "N" of a project
// whose MissingData is "N". What a conversion compares and writes is this.
void take_data_as_run_reads(Project& p) { p.samples.convert_dna_upper(); }

// After a run's reading of a project into `p` (its data taken as the run
// takes them), the run's check of its samples, as a run goes on after the
// reading: the entries missing at every locus go, and a sample left without
// data is refused.
SamplesCheck run_checks_samples(Project& p) {
  SamplesCheck check;
  p.samples.keep_entries_missing_everywhere = false;
  p.allele_db_built = 0;
  if (p.check_samples()) return check;
  check.refused = true;
  check.checked = p.samples.populations.item_count;
  for (int s = 0; s < check.checked && check.emptied < 0; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (sample && sample->haplotypes.item_count + sample->phenotypes.phenotypes.item_count == 0) check.emptied = s;
  }
  return check;
}

// Where two outlines first differ: the title (sample -1), a sample's name or
// presence (entry -1), or an entry of a sample; `what` says how.
struct NamesDifference {
  bool found = false;
  int sample = -1;
  int entry = -1;
  std::string what;
};

// How the profile `run` differs from `read`, in the words of the keyword
// that reads otherwise ("DataType reads DNA, not STANDARD"); empty when
// the data are read and written by one profile.
std::string profile_difference(const ProjectNames& read, const ProjectNames& run) {
  const auto type = [](int code) {
    const char* name = data_type_name(code);
    return name ? std::string(name) : std::to_string(code);
  };
  const auto separator = [](char c) {
    return c == 0 ? std::string("NONE") : c == ' ' ? std::string("WHITESPACE") : c == '\t' ? "TAB" : shown_character(c);
  };
  const auto differs = [](const char* keyword, const std::string& theirs, const std::string& mine) {
    return std::string(keyword) + " reads " + theirs + ", not " + mine;
  };
  if (read.data_type != run.data_type) return differs("DataType", type(run.data_type), type(read.data_type));
  if (read.genotypic != run.genotypic)
    return differs("GenotypicData", std::to_string(run.genotypic), std::to_string(read.genotypic));
  if (read.phase != run.phase)
    return differs("GameticPhase", std::to_string(run.phase), std::to_string(read.phase));
  if (read.separator != run.separator)
    return differs("LocusSeparator", separator(run.separator), separator(read.separator));
  if (read.missing != run.missing)
    return differs("MissingData", shown_character(run.missing), shown_character(read.missing));
  return {};
}

NamesDifference first_difference(const ProjectNames& read, const ProjectNames& run) {
  NamesDifference d;
  auto at = [&](int sample, int entry, std::string what) {
    d = {true, sample, entry, std::move(what)};
    return d;
  };
  if (read.title != run.title) return at(-1, -1, "the title reads \"" + run.title + "\"");
  if (const std::string profile = profile_difference(read, run); !profile.empty()) return at(-1, -1, profile);
  for (std::size_t s = 0; s < read.samples.size(); ++s) {
    const auto& mine = read.samples[s];
    const int k = static_cast<int>(s);
    if (s >= run.samples.size()) return at(k, -1, "the sample \"" + mine.name + "\" is not read");
    const auto& theirs = run.samples[s];
    if (mine.name != theirs.name) return at(k, -1, "the sample \"" + mine.name + "\" reads as \"" + theirs.name + "\"");
    for (std::size_t e = 0; e < mine.entries.size(); ++e) {
      const int j = static_cast<int>(e);
      if (e >= theirs.entries.size())
        return at(k, j, "the entry \"" + mine.entries[e].name + "\" of the sample \"" + mine.name + "\" is not read");
      const auto& a = mine.entries[e];
      const auto& b = theirs.entries[e];
      if (a.name != b.name || a.count != b.count || a.data != b.data)
        return at(k, j,
                  "the entry \"" + a.name + "\" of the sample \"" + mine.name + "\" reads as \"" + b.name + "\"" +
                      (a.name == b.name ? " with other data" : ""));
    }
    if (theirs.entries.size() > mine.entries.size())
      return at(k, static_cast<int>(mine.entries.size()), "the sample \"" + mine.name + "\" holds more entries");
  }
  if (run.samples.size() > read.samples.size()) return at(static_cast<int>(read.samples.size()), -1, "more samples");
  // A matrix after the samples (as a Mega file gives it) is no part of what
  // a run reads; one that a run reads must have the labels read here.
  if (!run.labels.empty() && read.labels != run.labels)
    return at(-1, -1, "the labels of the distance matrix read otherwise");
  if (read.groups != run.groups) return at(-1, -1, "the groups of the genetic structure read otherwise");
  return d;
}

// The refusal of a file of sequences or genotypes (`code`) for a project
// that would fill it with none: no entry, or entries of no locus (frequency
// data); empty when the project holds data.
std::vector<std::string> without_data(const Project& p, int code, int loci) {
  const char* const format = code == GENEPOP_FORMAT  ? "GENEPOP"
                             : code == PHYLIP_FORMAT ? "PHYLIP"
                             : code == MEGA_FORMAT   ? "MEGA"
                                                     : nullptr;
  if (!format) return {};
  long entries = 0;
  for (int k = 0; k < p.samples.populations.item_count; ++k)
    if (const Population* sample = p.samples.populations.slots[k])
      entries += sample->haplotypes.item_count + sample->phenotypes.phenotypes.item_count;
  if (entries == 0)
    return {"  The source holds no entry: there is nothing to write into " + std::string(format) + " format."};
  if (loci > 0) return {};
  const std::string kind =
      p.profile.DataType == FREQUENCY_DATA ? " (frequency data name the haplotypes and count them only)" : "";
  return {"  The entries hold no data" + kind + ": there is nothing to write",
          "  into " + std::string(format) + " format."};
}

// The characters of a DNA project's data that a run takes as no difference
// against a base they may stand for ("N" against any, "R" against A and G, a
// letter it knows nothing of against any), in the order first met, with the
// first entry holding one: a file of alleles holds each as an allele of its
// own, a difference.
struct NoDifferenceCharacters {
  std::string characters;
  int sample = -1;
  std::string entry;
  int line = 0;  // of the entry in the project read, 0: unknown
};

NoDifferenceCharacters no_difference_characters(const Project& p) {
  NoDifferenceCharacters found;
  if (p.profile.DataType != DNA_DATA) return found;
  const char missing = p.profile.MissingData;
  bool taken[256] = {};
  for (int c = 0; c < 256; ++c) {
    if (c == 0 || c == static_cast<unsigned char>(missing) || c == ' ' || c == '\t' ||
        c == static_cast<unsigned char>(p.profile.LocusSeparator))
      continue;
    bool base = false, same_as_one = false;
    for (const char b : {'A', 'C', 'G', 'T'}) {
      base = base || c == static_cast<unsigned char>(b);
      same_as_one = same_as_one || dna_pair_kind(static_cast<unsigned char>(c), static_cast<unsigned char>(b),
                                                 missing) == KIND_OTHER;
    }
    taken[c] = !base && same_as_one;
  }
  // The writers write the alleles of the database: only the characters
  // among its alleles are looked for in the data, to name the first entry
  // holding each, and most data hold none of them. The recessive allele that
  // the preparation puts at every locus with no count is none of the data's.
  if (p.allele_db.item_count > 0) {
    const std::string_view recessive = p.profile.RecessiveAllele.text ? p.profile.RecessiveAllele.text : "";
    bool held[256] = {};
    for (int l = 0; l < p.allele_db.item_count; ++l)
      if (const TLocus* locus = p.allele_db.slots[l])
        for (int a = 0; a < locus->item_count; ++a)
          if (const TAllele* allele = locus->slots[a];
              allele && allele->name.text && (allele->count != 0 || allele->name.text != recessive))
            for (const char* c = allele->name.text; *c; ++c) held[static_cast<unsigned char>(*c)] = true;
    for (int c = 0; c < 256; ++c) taken[c] = taken[c] && held[c];
  }
  int sought = static_cast<int>(std::count(std::begin(taken), std::end(taken), true));
  if (sought == 0) return found;
  // The loop over the data (GenePop's ten million codes) tests one byte of
  // the table a code: the end of a text stops it too, and a character is no
  // longer looked for once met.
  taken[0] = true;
  auto scan = [&](const char* text, int sample, const char* entry, int line) {
    if (!text || sought == 0) return;
    for (const char* c = text;; ++c) {
      while (!taken[static_cast<unsigned char>(*c)]) ++c;
      if (*c == '\0') return;
      taken[static_cast<unsigned char>(*c)] = false;
      --sought;
      found.characters += *c;
      if (found.sample < 0) found = {found.characters, sample, entry, line};
    }
  };
  for (int s = 0; s < p.samples.populations.item_count && sought > 0; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k)
      if (const TPhenotype* g = sample->phenotypes.phenotypes.slots[k]) {
        scan(g->text1.text, s, g->name.text, g->line);
        scan(g->text2.text, s, g->name.text, g->line);
      }
    for (int k = 0; k < sample->haplotypes.item_count; ++k)
      if (const PHaploDef* e = sample->haplotypes.slots[k]; e && e->definition)
        scan(e->definition->data.text, s, e->definition->id.text, e->line);
  }
  return found;
}

}  // namespace

int format_code_of(const std::string& name) {
  const std::string upper = upper_case(name);
  for (const auto& f : kFormats)
    if (upper == upper_case(f.name)) return f.code;
  return 0;
}

std::string format_names() {
  std::string names;
  for (const auto& f : kFormats) names += std::string(names.empty() ? "\"" : ", \"") + f.name + "\"";
  return names;
}

namespace {

// " (why)" after a sentence on a stream's failed write, where the stream
// writes into a new file, which keeps the errno; else nothing.
std::string write_failure(const std::ostream& out) {
  const auto* buffer = dynamic_cast<const platform::NewFileBuffer*>(out.rdbuf());
  return buffer && buffer->error() != 0 ? std::string(" (") + std::strerror(buffer->error()) + ")" : std::string();
}

// The names of set `number` (from 1) of a conversion's temporary files in
// the program folder: the temporary project, the folder of the run's copy of
// it (see RunCopy) and the file of the preparation's results. From the
// second set on "-<number>" ends each name's stem: "dum_kav-2.kzp". No set
// is made under the names of set 0: its project's name, "dum_kav-0.kzp", then
// "dum_kav-0-2.kzp" and on where that is taken, are those of the file that
// tells the owner the file system shows.
struct TemporaryNames {
  std::string project, copies, results;
};

TemporaryNames temporary_names(int number) {
  const std::string n = number == 1 ? "" : "-" + std::to_string(number);
  return {"dum_kav" + n + ".kzp", "dum_kav" + n + ".res", "trans_out" + n + ".txt"};
}

std::vector<std::string> probe_names() { return platform::probe_names("dum_kav-0", ".kzp"); }

constexpr int kMostTemporarySets = 100;

// One set of temporary files, made anew where no entry had their names,
// their owner's only, no link followed, and locked while the conversion
// lives (the folder too), as the new file beside a target is. The folder of
// the copies is held under its name for the run's cleaner, which then writes
// and deletes the copy relative to it. Each goes with this object while its
// name still leads to it; the folder only when empty.
class TemporarySet {
 public:
  TemporarySet(platform::HeldFolder& folder, std::string folder_path)
      : folder_(folder), folder_path_(std::move(folder_path)) {}
  ~TemporarySet() {
    if (copies_identity_.known()) folder_.remove_folder(names_.copies, copies_identity_);
  }
  TemporarySet(const TemporarySet&) = delete;
  TemporarySet& operator=(const TemporarySet&) = delete;

  // 0; EEXIST when an entry has one of the names of set `number`; else the
  // errno of the failure, with failed() naming the file.
  int make(int number) {
    number_ = number;
    names_ = temporary_names(number);
    auto failed = [&](const std::string& name, int error) {
      failed_ = name;
      return error;
    };
    if (const int error = project.create(folder_.descriptor(), names_.project, 0600); error != 0)
      return failed(names_.project, error);
    if (const int error = results.create(folder_.descriptor(), names_.results, 0600); error != 0)
      return failed(names_.results, error);
    const int made = folder_.make_folder(names_.copies, 0700);
    if (made < 0) return failed(names_.copies + "/", errno);
    copies_.hold(path(names_.copies + "/"), made);
    copies_identity_ = copies_.folder().identity();
    const platform::Lock lock = copies_.folder().try_lock();
    if (lock == platform::Lock::in_use) return EEXIST;
    if (lock == platform::Lock::failed) return failed(names_.copies + "/", errno != 0 ? errno : ENOLCK);
    return 0;
  }
  int number() const { return number_; }
  const TemporaryNames& names() const { return names_; }
  std::string path(const std::string& name) const { return folder_path_ + name; }
  const std::string& failed() const { return failed_; }

  platform::NewFile project;
  platform::NewFile results;

 private:
  platform::HeldFolder& folder_;
  std::string folder_path_;
  int number_ = 0;
  TemporaryNames names_;
  std::string failed_;
  HeldResultFolder copies_;
  platform::FileIdentity copies_identity_;
};

// The temporary files of one conversion in the program folder. What killed
// conversions left under the names of any set is cleared first, as the new
// file beside a target clears its leftovers: files and empty folders that no
// living conversion holds locked and that show this user as their owner,
// then, where some stay, those showing the owner that the file system shows
// for a file this conversion makes there (on a FUSE mount that shows one
// owner for every file), learnt before any name counts as taken; the first
// set whose names are then free is taken. A file the conversion reads under
// such a name (its source, a file the source names, a Quenzal set's
// distance file) is no leftover: it stays, said in the log, and takes its
// set's names.
class TemporaryFiles {
 public:
  // 0, or the errno of the failure (EEXIST: the names of every set are
  // taken), with failed() naming the file.
  int make(const std::string& program_folder) {
    folder_path_ = program_folder;
    failed_ = program_folder + temporary_names(1).project;
    if (!folder_.open(program_folder.empty() ? "." : program_folder.c_str())) return errno != 0 ? errno : ENOTDIR;
    const uid_t user = ::geteuid();
    uid_t cleared_for = user;
    if (clear_leftovers(user) &&
        platform::owner_shown_at_first_free(folder_.descriptor(), probe_names(), cleared_for, probes_staying_) &&
        cleared_for != user)
      clear_leftovers(cleared_for);
    if (const int error = make_first_free(kMostTemporarySets); error != 0) return error;
    // Where the owner could not be told first, the set's own project tells
    // it: those leftovers go now, and the lowest set they free is taken.
    if (const uid_t shown = set_->project.owner(); shown != cleared_for) {
      clear_leftovers(shown);
      make_first_free(set_->number() - 1);
    }
    project_buffer_.attach(&set_->project);
    results_buffer_.attach(&set_->results);
    return 0;
  }
  const TemporarySet& set() const { return *set_; }
  // Where every set's names were taken: the probe names that stayed taken
  // by what is no leftover of a probe, so that what killed conversions left
  // could not be told (the names to remove).
  const std::vector<std::string>& probes_staying() const { return probes_staying_; }
  std::ostream& project_stream() { return project_stream_; }
  std::ostream& results_stream() { return results_stream_; }
  const std::string& failed() const { return failed_; }

 private:
  // Keeps the first set made of those up to `most`: 0, or the error of the
  // first that failed otherwise than at a name taken (EEXIST when all were).
  int make_first_free(int most) {
    for (int number = 1; number <= most; ++number) {
      auto set = std::make_unique<TemporarySet>(folder_, folder_path_);
      const int error = set->make(number);
      if (error == 0) {
        set_ = std::move(set);
        return 0;
      }
      if (error != EEXIST) {
        failed_ = folder_path_ + set->failed();
        return error;
      }
    }
    return EEXIST;
  }
  // Clears the leftovers of every set (and the owner's probes, set 0) that
  // show `owner`; whether an entry stays under one of their names.
  bool clear_leftovers(uid_t owner) {
    const std::vector<std::string> listed = folder_.names("");
    const std::set<std::string> present(listed.begin(), listed.end());
    bool stays = false;
    // The first probe's name is set 0's project's, cleared below.
    for (const std::string& name : probe_names())
      if (name != temporary_names(0).project && present.count(name) && !clear_leftover(name, owner)) stays = true;
    for (int number = 0; number <= kMostTemporarySets; ++number) {
      const TemporaryNames names = temporary_names(number);
      for (const std::string* name : {&names.project, &names.results})
        if (present.count(*name) && !clear_leftover(*name, owner)) stays = true;
      if (!present.count(names.copies)) continue;
      clear_leftover(names.copies + "/" + names.project, owner);
      if (!folder_.clear_leftover_folder(names.copies, owner)) stays = true;
    }
    return stays;
  }
  // Clears the entry `name` as a leftover showing `owner`, unless it is a
  // file the conversion reads, which is said once. True when cleared.
  bool clear_leftover(const std::string& name, uid_t owner) {
    const std::string path = folder_path_ + name;
    const std::string read = read_by_this_run(path);
    if (read.empty()) return folder_.clear_leftover(name, owner);
    if (kept_.insert(name).second)
      log_line("\tThe file \"" + path + "\" is no temporary file left by a conversion, though it has the name of one: " +
               read + ". It stays as it is, and this conversion takes other names.");
    return false;
  }

  // Declared first, the folder goes last.
  platform::HeldFolder folder_;
  std::string folder_path_;
  std::string failed_;
  std::unique_ptr<TemporarySet> set_;
  std::vector<std::string> probes_staying_;
  std::set<std::string> kept_;  // the files read that have a leftover's name, said
  platform::NewFileBuffer project_buffer_;
  platform::NewFileBuffer results_buffer_;
  std::ostream project_stream_{&project_buffer_};
  std::ostream results_stream_{&results_buffer_};
};

// The two steps of convert_file, the export into `replacement`; `replaced`
// tells whether the new file took the target's place.
ExportResult import_and_export(imp_exp& converter, int source_code, const std::string& source, int target_code,
                               const std::string& target, platform::ReplacementFile& replacement, bool& replaced) {
  TemporaryFiles temporary_files;
  if (const int error = temporary_files.make(converter.program_folder); error != 0) {
    const std::string first = converter.program_folder + temporary_names(1).project;
    const std::string last = converter.program_folder + temporary_names(kMostTemporarySets).project;
    const std::string remove = platform::probes_to_remove(converter.program_folder, temporary_files.probes_staying());
    converter.log_failure(
        error == EEXIST ? "\tError: the temporary project cannot be made: \"" + first + "\" and every other name it "
                          "may take, to \"" + last + "\", are taken, with their folders and results (" +
                          std::strerror(error) + ")" + remove + "."
                        : "\tError: the temporary file \"" + temporary_files.failed() + "\" cannot be made (" +
                          std::strerror(error) + ").");
    return EXPORT_FAILED;
  }
  const TemporarySet& set = temporary_files.set();
  const std::string temporary = set.path(set.names().project);
  if (set.number() > 1)
    log_line("\tThe temporary files of this conversion are \"" + temporary + "\", \"" +
             set.path(set.names().copies) + "/\" and \"" + set.path(set.names().results) +
             "\": the usual names are taken by what it may not clear, such as a running conversion's files, a file "
             "it reads, or where the file system gives no locks files that cannot be told from them.");
  converter.preparation_output = &temporary_files.results_stream();
  converter.preparation_output_path = set.path(set.names().results);
  if (!converter.import_file(source_code, source, temporary, temporary_files.project_stream())) return EXPORT_FAILED;
  std::string read;
  const platform::Sameness onto_read = converter.read_sameness(target, read);
  if (onto_read.answer != platform::Sameness::two) {
    converter.log_failure(onto_read.answer == platform::Sameness::one
                              ? "\tError: the target \"" + target +
                                    "\" is a file this conversion reads; nothing is written."
                              : "\tError: the target \"" + target + "\" may be \"" + read +
                                    "\", a file this conversion reads: " + onto_read.why + "; nothing is written.");
    return EXPORT_FAILED;
  }
  auto target_error = [&] {
    return "\tError: the target \"" + target + "\" cannot be written: " + replacement.failure() + ".";
  };
  auto cannot_write = [&] {
    converter.log_failure(target_error());
    return EXPORT_FAILED;
  };
  if (!replacement.open(target)) return cannot_write();
  const ExportResult exported = converter.export_file(target_code, temporary, target, replacement.stream());
  if (replacement.write_failed()) return cannot_write();
  // A refusal's explanation is the content of a new target only.
  if (exported == EXPORT_FAILED || (exported == EXPORT_REFUSED && replacement.target_exists())) {
    if (replacement.folder_removed())
      log_line("\tThe folder of the target \"" + target + "\" was removed during the conversion.");
    return exported;
  }
  // The files written besides the target are one target with it: every one
  // is whole, checked and on the disk before any takes its place, the
  // target last.
  std::list<platform::ReplacementFile>& beside = converter.files_beside;
  if (exported != EXPORT_DONE) beside.clear();
  std::vector<const platform::ReplacementFile*> in_place;
  // Said done only once the target took its place.
  auto failed = [&](const std::string& sentence) {
    if (exported == EXPORT_DONE)
      log_line("    Writing  " + target + "... failed: " +
               (in_place.empty() ? "nothing is written." : "the set is written in part."));
    converter.log_failure(sentence);
    if (in_place.empty()) return EXPORT_FAILED;
    std::string names;
    for (const platform::ReplacementFile* file : in_place)
      names += (names.empty() ? "\"" : ", \"") + file->path() + "\"";
    log_line("\tThe files of the set that already took their place: " + names +
             "; the others are left as they were.");
    return EXPORT_FAILED;
  };
  auto set_file_failed = [&](const platform::ReplacementFile& file) {
    return failed("\tError: the file \"" + file.path() + "\" of the set cannot be written: " + file.failure() + ".");
  };
  if (!converter.beside_failure.empty()) return failed(converter.beside_failure);
  for (platform::ReplacementFile& file : beside)
    if (!file.prepare()) return set_file_failed(file);
  if (!replacement.prepare()) return failed(target_error());
  // The set's files in its folder are synced to the disk at once, before
  // any takes its place, and their folder once after the last. A folder held
  // for search alone is synced by none: each file syncs itself there.
  const int set_folder =
      platform::held_for_search(converter.set_folder.descriptor()) ? -1 : converter.set_folder.descriptor();
  const std::string set_folder_shown = path_folder(beside.empty() ? target : beside.front().path());
  if (!beside.empty() && set_folder >= 0)
    if (const int error = platform::sync_file_system(set_folder); error != 0)
      return failed("\tError: the files of the set in \"" + set_folder_shown + "\" cannot be written to the disk" +
                    errno_reason(error) + ".");
  // Each file, closed once whole, is still there before any is renamed in.
  for (platform::ReplacementFile& file : beside)
    if (!file.ready()) return set_file_failed(file);
  for (platform::ReplacementFile& file : beside) {
    if (!file.commit()) return set_file_failed(file);
    in_place.push_back(&file);
  }
  int set_sync_error = 0;
  if (!beside.empty() && set_folder >= 0 && ::fsync(set_folder) != 0 && !platform::no_sync_here(errno))
    set_sync_error = errno;
  replaced = replacement.commit();
  if (!replaced) return failed(target_error());
  if (exported == EXPORT_DONE) log_line("    Writing  " + target + "... done.");
  in_place.push_back(&replacement);
  if (set_sync_error != 0)
    log_line("\tWarning: the files of the set in \"" + set_folder_shown +
             "\" took their places, but their folder could not be synced to the disk, so a crash may bring the old "
             "files back" + errno_reason(set_sync_error) + ".");
  for (const platform::ReplacementFile* file : in_place)
    for (const std::string& note : file->notes())
      log_line("\tWarning: \"" + file->path() + "\" is " + (file->replaced() ? "replaced" : "made") + ", but " +
               note + ".");
  return exported;
}

}  // namespace

int convert_file(imp_exp& converter, int source_code, const std::string& source, int target_code,
                 const std::string& target) {
  converter.failure.clear();
  converter.beside_failure.clear();
  // Judged before anything is written, for the log's last word on it.
  std::error_code ec;
  const bool target_existed = std::filesystem::exists(target, ec);
  const char* const kind = std::filesystem::is_directory(target, ec) ? "folder" : "file";
  platform::ReplacementFile replacement;
  // Nothing is said of a target that went with its folder.
  auto say_kept = [&] {
    if (!replacement.folder_removed())
      log_line("\tThe existing " + std::string(kind) + " \"" + target + "\" " + replacement.target_left() + ".");
  };
  bool replaced = false;
  ExportResult exported = EXPORT_FAILED;
  try {
    exported = import_and_export(converter, source_code, source, target_code, target, replacement, replaced);
  } catch (...) {
    // A MEMORY report, which the caller says.
    converter.preparation_output = nullptr;
    converter.files_beside.clear();
    replacement.discard();
    if (target_existed) say_kept();
    throw;
  }
  converter.preparation_output = nullptr;
  converter.files_beside.clear();
  replacement.discard();
  if (target_existed && !replaced) say_kept();
  return exported == EXPORT_DONE;
}

imp_exp::Beside imp_exp::write_beside(const std::string& path, const std::function<void(std::ostream&)>& fill,
                                      std::string& why) {
  // Where the folder cannot be held, each file holds its own while written.
  if (!set_folder.is_open() && set_folder.open(path_folder(path).empty() ? "." : path_folder(path).c_str())) {
    const std::vector<std::string> names = set_folder.names("");
    set_folder_entries_ = std::unordered_set<std::string>(names.begin(), names.end());
  }
  // A folder held for search alone lists no names and syncs nothing: every
  // name a leftover may have is looked at, and each file syncs itself.
  const bool listed = !platform::held_for_search(set_folder.descriptor());
  platform::ReplacementFile::Naming naming;
  naming.set_folder = set_folder.descriptor();
  naming.folder_entries = listed ? &set_folder_entries_ : nullptr;
  naming.set_syncs = listed;
  naming.made_up = true;
  naming.project_owner = platform::owner_of(imported_source);
  platform::ReplacementFile& file = files_beside.emplace_back();
  if (!file.open(path, naming)) {
    why = file.failure();
    files_beside.pop_back();
    return Beside::REFUSED;
  }
  fill(file.stream());
  if (!file.prepare()) {
    beside_failure = "\tError: the file \"" + path + "\" of the set cannot be written: " + file.failure() + ".";
    files_beside.pop_back();
    return Beside::FAILED;
  }
  file.release();
  return Beside::WRITTEN;
}

LineCountingBuffer::int_type LineCountingBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (traits_type::to_char_type(c) == '\n') ++*lines_;
  return to_->sputc(traits_type::to_char_type(c));
}

std::streamsize LineCountingBuffer::xsputn(const char* text, std::streamsize n) {
  const std::streamsize put = to_->sputn(text, n);
  *lines_ += static_cast<long>(std::count(text, text + put, '\n'));
  return put;
}

int LineCountingBuffer::sync() { return to_->pubsync(); }

LineRead read_bounded_line(std::istream& in, std::string& line, std::size_t limit) {
  line.clear();
  char chunk[16384];
  // The carriage returns of a CRLF line end ("\r\r\n" too) are no characters
  // of the line: a line within the limit stays so whatever its line end.
  auto held = [&] { return line.find_last_not_of('\r') + 1; };
  for (;;) {
    in.getline(chunk, sizeof chunk);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.eof()) {
      line.append(chunk, got);
      if (line.empty() && got == 0) return LineRead::END;
      // A last line without its line end: the input stays readable as
      // std::getline leaves it.
      in.clear(std::ios::eofbit);
    } else if (in.fail()) {
      // The chunk is full and the line goes on.
      line.append(chunk, got);
      in.clear();
      if (held() <= limit) continue;
    } else {
      line.append(chunk, got - 1);
    }
    if (held() > limit) return LineRead::TOO_LONG;
    line.resize(held());
    return LineRead::LINE;
  }
}

void split_words(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::size_t pos = 0;
  while ((pos = line.find_first_not_of(" \t", pos)) != std::string::npos) {
    const std::size_t end = std::min(line.size(), line.find_first_of(" \t", pos));
    words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
}

bool next_source_line(std::istream& in, std::string& line, long& line_number) {
  if (read_bounded_line(in, line, std::string::npos) == LineRead::END) return false;
  // A byte-order mark opens files saved as UTF-8 by some editors.
  if (line_number == 0 && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
  ++line_number;
  return true;
}

std::string fit_to_width(const std::string& text, std::size_t width) {
  std::string fitted = text.substr(0, whole_characters(text, width));
  fitted.resize(width, ' ');
  return fitted;
}

std::string UniqueNames::take(const std::string& original, const std::string& wanted, const std::string& copy_number) {
  std::string written = wanted;
  while (!used_.insert(written).second) {
    const std::string suffix = "_" + std::to_string(next_suffix_++);
    written = wanted;
    if (room_ > 0 && written.size() + suffix.size() > room_)
      written.resize(whole_characters(written, room_ > suffix.size() ? room_ - suffix.size() : 0));
    written += suffix;
  }
  if (written == original) return written;
  if (!copy_number.empty() && written.size() == original.size() + copy_number.size() &&
      written.compare(0, original.size(), original) == 0 &&
      written.compare(original.size(), copy_number.size(), copy_number) == 0) {
    if (numbered_++ == 0) {
      first_original_ = original;
      first_numbered_ = written;
    }
    return written;
  }
  log_changed_name(original, written);
  return written;
}

void UniqueNames::log_numbered() const {
  if (numbered_ == 0) return;
  log_line("\tName changed by the copy-numbering rule (the entry's name followed by the copy's number from 0, a "
           "genotype's two gene copies adding \"0\" and \"1\"): " +
           std::to_string(numbered_) + (numbered_ == 1 ? " name" : " names") + ", the first \"" +
           shown_text(first_original_) + "\" written \"" + shown_text(first_numbered_) + "\".");
}

void log_changed_name(std::string_view original, std::string_view written, const std::string& where) {
  log_line("\tName changed: \"" + shown_text(original) + "\"" + where + " is written \"" + shown_text(written) + "\".");
}

imp_exp::imp_exp()
    : output_stream(nullptr),
      format_code(0),
      project(nullptr),
      genepop_genotypic(0),
      clock([] { return std::time(nullptr); }),
      loci(0),
      log_line_open_(false) {}

int imp_exp::import_file(int code, const std::string& source, const std::string& temporary, std::ostream& out) {
  imported_source = source;
  source_reading.reset();
  title_place = {};
  sample_places.clear();
  entry_lines.clear();
  entry_files.clear();
  warnings_.clear();
  matrix_file.clear();
  temporary_lines.clear();
  negatives_said.clear();
  input_file = source;
  output_file = temporary;
  log_text("\tReading  " + source + " ...");
  log_line_open_ = true;
  // The readers write through a stream that counts the lines, so that each
  // may say where a line of the temporary project comes from.
  lines_written_ = 0;
  LineCountingBuffer counting(out.rdbuf(), &lines_written_);
  std::ostream counted(&counting);
  output_stream = &counted;
  format_code = code;
  if (code != PROJECT_FORMAT) write_header();
  int read = 0;
  try {
    switch (code) {
      case GENEPOP_FORMAT:
        read = read_genepop();
        break;
      case PHYLIP_FORMAT:
        read = read_phylip();
        break;
      case MEGA_FORMAT:
        read = read_mega();
        break;
      case BIOSYS_FORMAT:
        read = read_biosys();
        break;
      case QUENZAL_FORMAT:
        read = read_quenzal();
        break;
      case PROJECT_FORMAT:
        read = import_own_format();
        break;
      default:
        source_error(source, 0, "no reader knows this format.");
        break;
    }
  } catch (const SourceRefused&) {
    read = 0;
  }
  report_withheld_warnings();
  counted.flush();
  output_stream = &out;
  if (read && (!counted || !out)) {
    source_error(temporary, 0, "the temporary project cannot be written" + write_failure(out) + ".");
    read = 0;
  }
  if (!read) return 0;
  // On the reading line, unless sentences came between.
  log_line("\tdone.");
  log_line_open_ = false;
  return 1;
}

ExportResult imp_exp::export_file(int code, const std::string& temporary, const std::string& target,
                                  std::ostream& out) {
  input_file = temporary;
  output_file = target;
  output_stream = &out;
  Project& p = *project;
  ExportScope scope(p);
  if (!set_current_project_path(temporary.c_str())) {
    source_error(temporary, 0, "the path of the temporary project is longer than 400 bytes.");
    return EXPORT_FAILED;
  }
  settings& s = p.calc_settings;
  std::snprintf(s.ResultFileName, sizeof s.ResultFileName, "%s", preparation_output_path.c_str());
  std::ostream nowhere(nullptr);
  s.ResultStream = preparation_output != nullptr ? preparation_output : &nowhere;
  p.profile.RunSettings = &s;

  bool opened = false;
  {
    // The reader's sentences name the line of the user's file that a line of
    // the temporary project came from, never the temporary project.
    const TokenLineReport naming([&](bool warning, const std::string& file, long line, const std::string& what) {
      const bool ours = file == temporary;
      const SourcePlace place = ours ? temporary_place(line) : SourcePlace{file, line};
      const std::string said = ours ? in_source_lines(what, place.file) : what;
      // One value, one warning: the import's, where it gave one.
      if (warning && what.find(kNegativeDistances) != std::string::npos &&
          negatives_said.count({place.file, place.line}) != 0)
        return false;
      if (warning) return source_warning(place.file, place.line, said, "the reader of distance matrices");
      source_error(place.file, place.line, said);
      return true;
    });
    // A project source is read as a run reads it (the run's copy of its
    // lines, then the run's reader), so that a conversion takes every line a
    // run takes, or refuses it at the run's line in the run's words. A
    // project the converter made of another format, its lines the
    // converter's own, is read by the token reader; a project target made of
    // it is checked by the run's reader (check_run_reading).
    opened = source_reading ? read_as_a_run(temporary) : p.open() != 0;
    report_withheld_warnings();
  }
  if (!opened) {
    log_failure("\t\tTranslator is unable to open the Kavrelin File");
    return EXPORT_FAILED;
  }
  // The writers write the data a run of the source reads, compared below.
  take_data_as_run_reads(p);
  // A project source is written only as a run reads it.
  if (source_reading) {
    if (const NamesDifference difference = first_difference(names_of(p), *source_reading); difference.found) {
      source_error(imported_source, 0,
                   "a run reads this project otherwise than the conversion (" + difference.what +
                       "); nothing is written.");
      return EXPORT_FAILED;
    }
  }
  // What the conversion read, as a run of the project written must read it.
  ProjectNames read;
  if (code == PROJECT_FORMAT) read = names_of(p);
  // Only the GenePop and Biosys writers need the alleles of haplotypes: the
  // others write the data texts as read.
  const bool texts_only = !p.profile.GenotypicData && code != GENEPOP_FORMAT && code != BIOSYS_FORMAT;
  if (!texts_only) prepare_for_export(p);
  if (!check_loci(texts_only)) {
    log_line("    Writing  " + target + "... failed: nothing is written.");
    return EXPORT_FAILED;
  }

  format_code = code;
  refusal.clear();
  const std::vector<std::string> no_data = without_data(p, code, loci);
  int written = 0;
  if (!no_data.empty()) {
    written = refuse(no_data);
  } else {
    switch (code) {
      case GENEPOP_FORMAT:
        written = write_genepop();
        break;
      case PHYLIP_FORMAT:
        written = write_phylip();
        break;
      case MEGA_FORMAT:
        written = write_mega();
        break;
      case BIOSYS_FORMAT:
        written = write_biosys();
        break;
      case QUENZAL_FORMAT:
        written = write_quenzal();
        break;
      case PROJECT_FORMAT:
        written = write_own_format();
        break;
      default:
        refusal = "no writer knows this format.";
        break;
    }
  }
  out.flush();
  if (!out) {
    log_line("    Writing  " + target + "... failed: the file cannot be written.");
    return EXPORT_FAILED;
  }
  if (!written) {
    log_failure("    Writing  " + target + "... refused: " + refusal);
    return EXPORT_REFUSED;
  }
  if (code == GENEPOP_FORMAT || code == BIOSYS_FORMAT) say_no_difference_alleles(code);
  if (code == PROJECT_FORMAT && !check_run_reading(read)) {
    log_line("    Writing  " + target + "... failed: nothing is written.");
    return EXPORT_FAILED;
  }
  // Only a project carries a Mantel section.
  if (const long line = code == PROJECT_FORMAT ? 0 : mantel_section_line(temporary); line > 0) {
    const SourcePlace place = temporary_place(line);
    source_warning(place.file, place.line,
                   std::string("the [[Mantel]] section is left out: a ") + format_name(code) +
                       " file carries no Mantel matrices.");
  }
  // The caller says "done." once the target stands.
  return EXPORT_DONE;
}

bool imp_exp::read_as_a_run(const std::string& temporary) {
  Project& p = *project;
  RunCopy run_copy(temporary);
  const char* copy = run_copy.copies.get_clean_project_file();
  if (!copy || !set_current_project_path(copy)) {
    source_error(temporary, 0,
                 "the run's copy of the project cannot be written" +
                     (run_copy.refusal().empty() ? errno_reason(run_copy.copies.WriteError) : ": " + run_copy.refusal()) +
                     ", so it is not read.");
    set_current_project_path(temporary.c_str());
    return false;
  }
  settings* const run_settings = p.profile.RunSettings;
  p.profile.set_defaults();
  p.profile.RunSettings = run_settings;
  // The log gets what the reader writes, in its order, but for its
  // sentences, which are said again at the lines of the user's files.
  std::ostringstream written;
  const SaidRecord record;
  bool read = false;
  {
    // A MEMORY report throws through the reading: what it wrote goes on too.
    struct Passing {
      imp_exp& converter;
      const std::string& temporary;
      std::ostringstream& written;
      const SaidRecord& record;
      std::ostream* log = log_stream;
      ~Passing() {
        log_stream = log;
        converter.pass_on_run_reading(temporary, written.str(), record.said());
      }
    } passing{*this, temporary, written, record};
    log_stream = &written;
    read = p.newOpen() != 0;
  }
  set_current_project_path(temporary.c_str());
  return read;
}

void imp_exp::pass_on_run_reading(const std::string& temporary, const std::string& written,
                                  const std::vector<Said>& said) {
  const std::string folder = temporary.substr(0, temporary.find_last_of('/') + 1);
  const auto pass = [](std::string_view text) {
    if (log_stream && !text.empty()) *log_stream << text << std::flush;
  };
  std::size_t at = 0;
  // After a withheld warning its report is withheld too.
  bool shown = true;
  for (const Said& s : said) {
    const std::size_t found = s.shown.empty() ? std::string::npos : written.find(s.shown, at);
    if (found != std::string::npos) {
      pass(std::string_view(written).substr(at, found - at));
      at = found + s.shown.size();
      if (at < written.size() && written[at] == '\n') ++at;
    }
    if (s.kind == Said::REPORT) {
      if ((shown || s.severity != WARNING) && !s.shown.empty()) log_line(s.shown);
      shown = true;
      continue;
    }
    const std::string path = s.file.empty() ? temporary : folder + s.file;
    if (s.kind == Said::WARNING_SENTENCE) {
      shown = report_token_warning(path.c_str(), s.line, s.words);
    } else {
      report_token_line(path.c_str(), s.line, s.words);
    }
  }
  pass(std::string_view(written).substr(std::min(at, written.size())));
}

void imp_exp::say_no_difference_alleles(int code) {
  const NoDifferenceCharacters found = no_difference_characters(*project);
  if (found.characters.empty()) return;
  std::string listed;
  for (std::size_t k = 0; k < found.characters.size(); ++k)
    listed += (k == 0 ? "" : k + 1 == found.characters.size() ? " and " : ", ") + shown_character(found.characters[k]);
  const bool one = found.characters.size() == 1;
  const SourcePlace place = found.line > 0 ? temporary_place(found.line) : entry_place(found.sample, found.entry);
  const bool genepop = code == GENEPOP_FORMAT;
  source_warning(place.file.empty() ? imported_source : place.file, place.line,
                 "the DNA data hold " + listed + " (first in the entry \"" + found.entry + "\" of the sample \"" +
                     project->samples.populations.slots[found.sample]->name.text + "\"), which a run takes as no " +
                     "difference against a base " + (one ? "it" : "each") + " may stand for; a " +
                     (genepop ? "GenePop" : "Biosys") + " file holds " + (one ? "it" : "each") +
                     " as an allele of its own, a difference, so figures of the file read back differ from the run's " +
                     "(written as the MissingData character, " + (one ? "it is" : "they are") +
                     " missing data there, " + (genepop ? "0" : "\"?\"") + ").");
}

int imp_exp::check_loci(bool from_texts) {
  Project& p = *project;
  const char separator = p.profile.LocusSeparator;
  struct Entry {
    int sample;
    const char* name;
    int loci;
    int second_loci;  // genotypes: the loci of the second gene copy
  };
  std::vector<Entry> entries;
  auto loci_of = [](const TPopHaplotype* copy) { return copy ? copy->alleles.item_count : 0; };
  for (int s = 0; s < p.samples.populations.item_count; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    if (p.profile.GenotypicData) {
      for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k)
        if (const TPhenotype* g = sample->phenotypes.phenotypes.slots[k])
          entries.push_back({s, g->name.text, loci_of(g->hapl1), loci_of(g->hapl2 ? g->hapl2 : g->hapl1)});
    } else {
      for (int k = 0; k < sample->haplotypes.item_count; ++k) {
        const PHaploDef* e = sample->haplotypes.slots[k];
        if (!e || !e->definition) continue;
        const HaploDef& d = *e->definition;
        const int loci = from_texts ? loci_in_text(d.data, separator) : d.locus_count();
        entries.push_back({s, d.id.text, loci, loci});
      }
    }
  }
  // The number most entries hold is taken as right: the entry named is the
  // first that differs from it.
  std::unordered_map<int, long> tally;
  int usual = entries.empty() ? 0 : entries.front().loci;
  for (const Entry& e : entries)
    if (++tally[e.loci] > tally[usual]) usual = e.loci;
  loci = usual;
  for (const Entry& e : entries) {
    if (e.loci == usual && e.second_loci == usual) continue;
    const std::string held = e.loci != usual ? std::to_string(e.loci) + " loci"
                                             : std::to_string(e.second_loci) + " loci in its second gene copy";
    const SourcePlace place = entry_place(e.sample, e.name);
    source_error(place.file, place.line,
                 "the entry \"" + std::string(e.name) + "\" of the sample \"" +
                     p.samples.populations.slots[e.sample]->name.text + "\" holds " + held +
                     " where most entries hold " + std::to_string(usual) +
                     "; written out it would lose or shift data.");
    return 0;
  }
  return 1;
}

void imp_exp::note_entry_line(int sample, const std::string& name, long line) {
  entry_lines.try_emplace({sample, name}, line);
}

void imp_exp::note_sample_place(int sample, const std::string& file, long line) {
  sample_places[sample] = {file, line};
}

imp_exp::SourcePlace imp_exp::entry_place(int sample, const std::string& name) const {
  const auto file = entry_files.find(sample);
  const auto line = entry_lines.find({sample, name});
  return {file == entry_files.end() ? imported_source : file->second, line == entry_lines.end() ? 0 : line->second};
}

int imp_exp::refuse_samples(const ProjectNames& read, const SamplesCheck& check, const std::string& project) {
  if (check.emptied < 0 || static_cast<std::size_t>(check.emptied) >= read.samples.size()) {
    source_error(imported_source, 0,
                 check.checked == 0 ? project + " holds no sample; a run refuses a project without one."
                                    : "a run refuses the samples of " + project +
                                          ": their entries do not all hold one number of loci, as a run counts them.");
    return 0;
  }
  const ProjectNames::Sample& sample = read.samples[static_cast<std::size_t>(check.emptied)];
  const auto named = sample_places.find(check.emptied);
  SourcePlace place = named == sample_places.end() ? SourcePlace{} : named->second;
  std::string what = "the sample \"" + sample.name + "\" holds no entry";
  if (!sample.entries.empty()) {
    // At its first entry, where the reader knows its line.
    if (const SourcePlace first = entry_place(check.emptied, sample.entries.front().name); first.line > 0)
      place = first;
    what = "the sample \"" + sample.name + "\" holds no data: " +
           (sample.entries.size() == 1 ? std::string("its entry is")
                                       : "each of its " + std::to_string(sample.entries.size()) + " entries is") +
           " missing at every locus";
  }
  source_error(place.file.empty() ? imported_source : place.file, place.line,
               what + "; a run refuses a sample without data.");
  return 0;
}

int imp_exp::check_run_reading(const ProjectNames& read) {
  Project& p = *project;
  const std::string temporary = input_file;
  p.clean_up();
  std::ostringstream said;
  NamesDifference difference;
  bool run_read = false;
  SamplesCheck samples_check;
  {
    RunCopy run_copy(temporary);
    const char* copy = run_copy.copies.get_clean_project_file();
    if (!copy || !set_current_project_path(copy)) {
      source_error(temporary, 0,
                   "the run's copy of the project cannot be made" + errno_reason(run_copy.copies.WriteError) +
                       ", so the project written is not checked.");
      return 0;
    }
    QuietLog quiet(said);
    p.profile.set_defaults();
    p.profile.RunSettings = &p.calc_settings;
    run_read = p.newOpen() != 0;
    if (run_read) take_data_as_run_reads(p);
    difference = first_difference(read, names_of(p));
    if (run_read && !difference.found) samples_check = run_checks_samples(p);
    p.clean_up();
  }
  set_current_project_path(temporary.c_str());
  if (run_read && !difference.found && !samples_check.refused) return 1;
  if (samples_check.refused) return refuse_samples(read, samples_check, "the project written");

  // The name to blame: in the sample where the difference is, then the title,
  // then the other samples, the first that the run's rules read otherwise.
  const std::string line_limit = std::to_string(kLongestProjectLine);
  auto why_not = [&](const std::string& text, ProjectPlace place, std::size_t line_length) {
    if (line_length > static_cast<std::size_t>(kLongestProjectLine))
      return "is on a line of the project longer than the " + line_limit + " bytes a run reads of a line";
    const std::string conflict = run_reading_conflict(text, place);
    return conflict.empty() ? conflict : "holds " + conflict;
  };
  auto blame = [&](const SourcePlace& place, const std::string& what, const std::string& why, const char* them = "it") {
    source_error(place.file.empty() ? imported_source : place.file, place.line,
                 what + "\" " + why + "; a run of the project written would not read " + them + " as written here.");
    return 0;
  };
  auto blame_sample = [&](std::size_t s) {
    const ProjectNames::Sample& sample = read.samples[s];
    const int k = static_cast<int>(s);
    const auto named = sample_places.find(k);
    std::string why = why_not(sample.name, ProjectPlace::SAMPLE_NAME, sample.name.size() + kLineLayout);
    if (why.empty() && !read.groups.empty()) why = why_not(sample.name, ProjectPlace::GROUP_MEMBER, 0);
    if (!why.empty())
      return blame(named == sample_places.end() ? SourcePlace{} : named->second, "the sample name \"" + sample.name,
                   why);
    for (const ProjectNames::Entry& e : sample.entries) {
      why = why_not(e.name, ProjectPlace::ENTRY_NAME, e.length);
      if (!why.empty()) return blame(entry_place(k, e.name), "the name \"" + e.name, why);
    }
    // The data, as the project written holds them.
    std::ifstream written;
    open_input(written, temporary, std::ios::binary);
    std::string line;
    long n = 0;
    int block = -1;
    bool inside = false;
    while (next_source_line(written, line, n)) {
      const std::size_t start = line.find_first_not_of(" \t");
      if (!inside) {
        inside = upper_case(line).find("SAMPLEDATA") != std::string::npos && ++block == k;
        if (block > k) break;
        continue;
      }
      if (start == std::string::npos) continue;
      if (line[start] == '}') {
        inside = false;
        continue;
      }
      // An entry's line: its name, its count, its data.
      const std::size_t name_end = std::min(line.size(), line.find_first_of(" \t", start));
      const std::size_t count = line.find_first_not_of(" \t", name_end);
      const std::size_t data = count == std::string::npos ? count : line.find_first_of(" \t", count);
      if (data == std::string::npos) continue;
      const std::string name = line.substr(start, name_end - start);
      why = run_reading_conflict(std::string_view(line).substr(data), ProjectPlace::ENTRY_DATA);
      if (!why.empty()) return blame(entry_place(k, name), "the data of the entry \"" + name, "hold " + why, "them");
    }
    return 1;
  };
  if (difference.sample >= 0 && static_cast<std::size_t>(difference.sample) < read.samples.size() &&
      !blame_sample(static_cast<std::size_t>(difference.sample)))
    return 0;
  if (const std::string why = why_not(read.title, ProjectPlace::TITLE, read.title.size() + kLineLayout); !why.empty())
    return blame(title_place, "the title \"" + read.title, why);
  for (std::size_t s = 0; s < read.samples.size(); ++s)
    if (static_cast<int>(s) != difference.sample && !blame_sample(s)) return 0;
  for (const std::string& label : read.labels)
    if (const std::string why = why_not(label, ProjectPlace::MATRIX_LABEL, 0); !why.empty())
      return blame(SourcePlace{}, "the label \"" + label, why);

  // No rule tells why: what differs, and what the run's reader said.
  source_error(imported_source, 0,
               "a run would not read the project written as the conversion read it: " +
                   (difference.found ? difference.what : std::string("its reading fails")) +
                   ". The run's reader of projects says, of the project written:");
  std::istringstream lines(said.str());
  std::string line;
  for (int shown = 0; shown < 20 && std::getline(lines, line);)
    if (!imp_exp::is_blank(line)) {
      log_line(bounded_sentence("\t\t" + line));
      ++shown;
    }
  return 0;
}

int imp_exp::check_source_reading(const char* copy) {
  Project& p = *project;
  settings& s = p.calc_settings;
  // As a run reads it: its copy, the external files where the project
  // names them. What the reading and the check change of the project (its
  // profile, the settings a Mantel section sets, the flags of what was
  // built) is restored however it ends (a MEMORY report throws): the
  // export reads the project afresh.
  struct Restore {
    Project& p;
    const std::string path = CurrentProjectPath;
    const settings calc_settings = p.calc_settings;
    const ProfileSettings profile = p.profile;
    const int allele_db_built = p.allele_db_built, gametic_lists_made = p.gametic_lists_made,
              dist_matrix_computed = p.dist_matrix_computed;
    ~Restore() {
      p.calc_settings = calc_settings;
      p.profile = profile;
      p.allele_db_built = allele_db_built;
      p.gametic_lists_made = gametic_lists_made;
      p.dist_matrix_computed = dist_matrix_computed;
      set_current_project_path(path.c_str());
    }
  } restore{p};
  const std::string folder = input_file.substr(0, input_file.find_last_of('/') + 1);
  std::snprintf(s.ProjectFolder, sizeof s.ProjectFolder, "%s", folder.c_str());
  // Read without numbered reports: a project the run reads leaves nothing
  // in the log. What the reader says is kept as data, to be passed on.
  std::ostringstream quiet;
  const SaidRecord said;
  bool read_whole = false;
  try {
    const QuietLog into(quiet);
    p.profile.set_defaults();
    p.profile.RunSettings = &s;
    read_whole = set_current_project_path(copy) && p.newOpen() != 0;
  } catch (ExceptionType) {
    // A matrix too large for memory: said, then reported, at its line.
  }
  SamplesCheck samples_check;
  std::size_t said_before_check = 0;
  if (read_whole) {
    said_before_check = said.said().size();
    const QuietLog silence(quiet);
    take_data_as_run_reads(p);
    source_reading = std::make_shared<const ProjectNames>(names_of(p));
    samples_check = run_checks_samples(p);
  }
  p.clean_up();
  if (read_whole && !samples_check.refused) return 1;
  end_open_log_line();
  // The run's words at the lines of the user's files they name.
  const auto passed_on = [&](std::size_t from) {
    const TokenLineReport naming([&](bool warning, const std::string& file, long line, const std::string& what) {
      if (warning) return source_warning(file, line, what);
      source_error(file, line, what);
      return true;
    });
    return pass_on_run_refusal({said.said().begin() + static_cast<std::ptrdiff_t>(from), said.said().end()},
                               input_file);
  };
  // Where the check names the entry whose loci differ, with its sample, line and file.
  if (samples_check.refused && (samples_check.emptied >= 0 || !passed_on(said_before_check)))
    return refuse_samples(*source_reading, samples_check, "the project");
  if (!samples_check.refused && !passed_on(0)) source_error(input_file, 0, "a run refuses the project.");
  log_failure("\tA run refuses this project there: nothing is converted.");
  return 0;
}

void imp_exp::write_header() {
  std::ostream& out = *output_stream;
  const std::time_t now = clock();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%d/%m/%Y at %H:%M:%S", &local);
  out << "#File created by Kavrelin translator on " << stamp << ")" << std::endl;
  out << "#The input file was \"" << input_file << "\"  with format " << header_name(format_code) << "\n" << std::endl;
}

int imp_exp::import_own_format() {
  std::ostream& out = *output_stream;
  {
    // The cleaner reads the external files too: none may be a pipe or a device.
    SourceFile probe;
    if (!open_source(probe, input_file)) return 0;
    const std::string folder = input_file.substr(0, input_file.find_last_of('/') + 1);
    std::string line;
    long n = 0;
    std::size_t at = 0, open = 0, close = 0;
    while (next_line(probe, line, n, false)) {
      if (find_extern_name(line, at, open, close)) {
        const std::string name = line.substr(open + 1, close - open - 1);
        if (refuse_special_file(folder + name)) return 0;
        // Refused at its line where a run refuses it: another member's link
        // there, or a file that stands there but cannot be read, with the
        // system's reason.
        std::string refusal;
        std::ifstream named;
        errno = 0;
        const int opened = open_named_input(named, folder, name, refusal);
        const int error = errno;
        if (!refusal.empty()) {
          source_error(input_file, n, "the external file \"" + name + "\" is not read: " + refusal + ".");
          return 0;
        }
        if (opened == 0 && stands_unreadable(error)) {
          source_error(input_file, n, "the external file \"" + name + "\" cannot be read" + errno_reason(error) + ".");
          return 0;
        }
      }
    }
  }
  RunCopy run_copy(input_file);
  cleaner& copies = run_copy.copies;
  const char* cleaned = copies.get_clean_project_file();
  if (!cleaned) {
    std::string refused = copies.Refusal;
    if (!refused.empty()) refused[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(refused[0])));
    const std::string why = !run_copy.refusal().empty() ? ": " + run_copy.refusal()
                            : !refused.empty()          ? ": " + refused
                                                        : errno_reason(copies.WriteError);
    source_error(input_file, 0,
                 std::string("its cleaned copy cannot be written into the folder \"") + copies.get_result_folder() +
                     "\"" + why + ".");
    return 0;
  }
  for (int i = 1; i < copies.SourceFiles.item_count; ++i)
    read_files.push_back(std::string(copies.SourceFolder) + copies.SourceFiles[i].text);
  // Refused at its line as a run refuses it: the reader of the temporary
  // project would take the line's text short.
  if (const std::optional<cleaner::NulByte>& nul = copies.FirstNul) {
    source_error(nul->file.empty() ? input_file : std::string(copies.SourceFolder) + nul->file, nul->line,
                 "the line " + nul->holds());
    return 0;
  }
  if (const std::optional<cleaner::EmptyFile>& empty = copies.FirstEmpty) {
    source_error(input_file, empty->line, empty->said());
    return 0;
  }

  // External blocks go inline: the temporary project lies in another folder,
  // where the names would not lead back to the files. The cleaned copy holds
  // the project's lines one for one.
  std::ifstream in;
  open_input(in, cleaned, std::ios::binary);
  std::string line;
  long n = 0;
  int ok = 1;
  while (ok && next_copied_line(in, line, n)) {
    std::size_t at = 0, open = 0, close = 0;
    if (!find_extern_name(line, at, open, close)) {
      came_from(input_file, n);
      out << as_copied(line, cleaned, n) << '\n';
      continue;
    }
    const std::string name = line.substr(open + 1, close - open - 1);
    int copy = -1;
    std::string unmade;
    for (int i = 1; i < copies.SourceFiles.item_count; ++i) {
      if (name != copies.SourceFiles[i].text) continue;
      if (copies.CopyStates[i] == cleaner::COPY_DONE) copy = i;
      else if (unmade.empty()) unmade = cleaner::unmade_copy(copies.CopyFiles[i].text);
    }
    if (copy < 0) {
      // The file is there, but its copy, which the conversion reads as a run does, could not be written whole;
      // or a run refuses its name, in these words.
      const std::string refused = extern_name_refusal(input_file, my_string(name.c_str()));
      // A link on its way refused after the check above (its end changed) is named as there.
      const std::string why =
          !unmade.empty()   ? "\" has no complete copy in the result folder \"" +
                                std::string(copies.get_result_folder()) + "\", from which a run reads it: " + unmade +
                                "."
          : !refused.empty() ? "\"" + refused
          : !copies.LinkRefusal.empty()
              ? "\" is not read: " + copies.LinkRefusal + "."
              : "\" cannot be read: it must exist in the project's folder or below it, named after the word EXTERN in "
                "capitals.";
      source_error(input_file, n, "the external file \"" + name + why);
      ok = 0;
      break;
    }
    const std::string keyword = upper_case(line.substr(0, at));
    const bool project_matrix = keyword.find("MATRIXDATA") != std::string::npos;
    const bool matrix = project_matrix || keyword.find("DISTMATMANTEL") != std::string::npos;
    if (matrix_file.empty() && project_matrix) matrix_file = name;
    came_from(input_file, n);
    out << line.substr(0, at) << "{\n";
    const std::string external = std::string(copies.SourceFolder) + copies.SourceFiles[copy].text;
    // A matrix's lines go whole, every line a row (a blank one too), as the
    // run reads an external matrix and one inline alike.
    copy_lines(copies.CopyFiles[copy].text, out, matrix ? Copied::EVERY_LINE : Copied::FILLED_LINES,
               [&](long k) { came_from(external, k); }, matrix);
    came_from(input_file, n);
    out << "}" << line.substr(close + 1) << '\n';
  }
  // What is converted is what a run reads.
  return ok && check_source_reading(cleaned);
}

void imp_exp::came_from(const std::string& file, long line) { note_temporary_line(lines_written_ + 1, file, line); }

void imp_exp::note_temporary_line(long temporary, const std::string& file, long line) {
  TemporaryLines* last = temporary_lines.empty() ? nullptr : &temporary_lines.back();
  if (last && last->temporary + last->count == temporary && last->line + last->count == line && last->file == file) {
    ++last->count;
    return;
  }
  temporary_lines.push_back({temporary, 1, file, line});
}

imp_exp::SourcePlace imp_exp::temporary_place(long line) const {
  const auto after = std::upper_bound(temporary_lines.begin(), temporary_lines.end(), line,
                                      [](long l, const TemporaryLines& lines) { return l < lines.temporary; });
  if (after == temporary_lines.begin() || line >= (after - 1)->temporary + (after - 1)->count)
    return {imported_source, 0};
  const TemporaryLines& from = *(after - 1);
  return {from.file, from.line + (line - from.temporary)};
}

std::string imp_exp::in_source_lines(const std::string& sentence, const std::string& file) const {
  static const std::regex numbered(R"(\b([Ll])ine (\d{1,9})\b)");
  std::string said;
  auto last = sentence.cbegin();
  for (std::sregex_iterator it(sentence.begin(), sentence.end(), numbered), end; it != end; ++it) {
    const std::smatch& m = *it;
    said.append(last, m[0].first);
    last = m[0].second;
    const SourcePlace place = temporary_place(std::stol(m[2].str()));
    const std::string word = m[1].str() + "ine";
    if (place.line == 0)
      said += (m[1].str() == "L" ? "A line" : "a line") + std::string(" the conversion wrote");
    else
      said += word + " " + std::to_string(place.line) + (place.file == file ? "" : " of \"" + place.file + "\"");
  }
  said.append(last, sentence.cend());
  return said;
}

int imp_exp::write_own_format() {
  std::ostream& out = *output_stream;
  if (!copy_lines(input_file, out)) {
    source_error(input_file, 0, "the temporary project cannot be read.");
    return 0;
  }
  return 1;
}

int imp_exp::blank_or_trim(std::string& line) {
  std::size_t n = line.size();
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  if (n == 0) return 1;
  line.resize(n);
  return 0;
}

int imp_exp::is_blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

int imp_exp::find_name(const std::vector<std::string>& names, const std::string& text) {
  for (std::size_t i = 0; i < names.size() && i < static_cast<std::size_t>(INT_MAX); ++i)
    if (names[i] == text) return static_cast<int>(i);
  return INT_MAX;
}

void imp_exp::note_changed_name(const std::string& original, const std::string& written, long line) {
  end_open_log_line();
  log_changed_name(original, written, " (line " + std::to_string(line) + ")");
}

bool imp_exp::take_sample_name(const std::string& file, long line, std::string& name) {
  std::string written = name;
  std::replace(written.begin(), written.end(), '"', ' ');
  if (refuse_project_name(file, line, written, SAMPLE_NAME)) return false;
  if (written != name) note_changed_name(name, written, line);
  name = std::move(written);
  return true;
}

bool imp_exp::take_title(const std::string& file, long line, std::string& title) {
  if (refuse_project_name(file, line, title, TITLE_TEXT)) return false;
  std::string written = title;
  const char* first = nullptr;
  char shown = 0;
  for (char& c : written) {
    // A NUL byte is no text: refuse_project_name refuses it.
    const char* effect = c == '\0' ? nullptr : name_character_conflict(c, true);
    if (!effect) continue;
    if (!first) {
      first = effect;
      shown = c;
    }
    c = ' ';
  }
  if (first)
    source_warning(file, line,
                   "the title \"" + title + "\" holds " + (shown == '"' ? "a quotation mark" : shown_character(shown)) +
                       ", which " + first +
                       "; a title is free text, so \"#\" and quotation marks in it are written as blanks: \"" +
                       written + "\".");
  title = std::move(written);
  return true;
}

bool imp_exp::next_line(SourceFile& in, std::string& line, long& line_number, bool foreign) {
  const LineRead read = read_bounded_line(in, line, kLongestSourceLine);
  if (read == LineRead::END) return false;
  ++line_number;
  if (read == LineRead::TOO_LONG) {
    source_error(in.path, line_number,
                 "the line holds more than " + std::to_string(kLongestSourceLine) +
                     " bytes, the most a source line may hold; it is not read further.");
    throw SourceRefused{};
  }
  if (foreign && line.starts_with(kByteOrderMark)) {
    // Invisible in an editor, it would stand as the first character of a
    // name; it marks where two files were joined and carries no data.
    if (line_number > 1)
      source_warning(in.path, line_number,
                     "a byte-order mark (the bytes EF BB BF that open a file saved as UTF-8) begins this line, as "
                     "where two files were joined; it is dropped.",
                     "byte-order marks inside the file");
    line.erase(0, kByteOrderMark.size());
  }
  return true;
}

void imp_exp::end_open_log_line() {
  if (!log_line_open_) return;
  log_text("\n");
  log_line_open_ = false;
}

void imp_exp::source_error(const std::string& file, long line, const std::string& what) {
  end_open_log_line();
  log_failure(bounded_sentence("\tError in " + place_text(file, line) + what));
}

void imp_exp::log_failure(const std::string& sentence) {
  log_line(sentence);
  if (failure.empty()) failure = sentence;
}

bool imp_exp::source_warning(const std::string& file, long line, const std::string& what, const char* kind) {
  if (kind && ++warnings_[{file, kind}] > kRepeatedWarnings) return false;
  end_open_log_line();
  log_line(bounded_sentence("\tWarning in " + place_text(file, line) + what));
  return true;
}

void imp_exp::report_withheld_warnings() {
  for (const auto& [key, count] : warnings_)
    if (count > kRepeatedWarnings) {
      end_open_log_line();
      log_line(bounded_sentence("\tWarning in " + place_text(key.first, 0) + std::to_string(count - kRepeatedWarnings) +
                                " more warnings of " + key.second + " are not shown (the first " +
                                std::to_string(kRepeatedWarnings) + " are)."));
    }
  warnings_.clear();
}

bool imp_exp::refuse_special_file(const std::string& path) {
  // A pipe would wait for a writer, a device might never end.
  if (!is_special_file(path)) return false;
  source_error(path, 0, kNotRegularFileText);
  return true;
}

bool imp_exp::refuse_project_name(const std::string& file, long line, const std::string& name, NameUse use) {
  const char* const what = use == TITLE_TEXT    ? "the title \""
                           : use == SAMPLE_NAME ? "the sample name \""
                                                : "the name \"";
  if (name.size() > kLongestName) {
    source_error(file, line,
                 what + shown_text(name) + "\" is " + std::to_string(name.size()) +
                     " bytes long; a project holds names and titles of at most " + std::to_string(kLongestName) +
                     " bytes.");
    return true;
  }
  // A title is free text: only what ends a line's text cuts it for both
  // readers ("#" and quotation marks the readers make blanks, take_title);
  // the run's reading of the words in it is checked on the project written
  // (check_run_reading).
  const bool quoted = use != ENTRY_NAME;
  for (char c : name) {
    const char* effect = use == TITLE_TEXT ? (c == '\0' ? name_character_conflict(c, true) : nullptr)
                                           : name_character_conflict(c, quoted);
    if (quoted && c == '\xff') effect = kQuotedByte255;
    if (!effect) continue;
    source_error(file, line,
                 what + shown_text(name) + "\" holds " + shown_character(c) + ", which " + effect + "; expected a " +
                     (use == TITLE_TEXT ? "title" : "name") + " without " + shown_character(c) + ".");
    return true;
  }
  return false;
}

bool imp_exp::refuse_old_mac_line_ends(std::ifstream& in, const std::string& path) {
  if (!old_mac_line_ends(in)) return false;
  source_error(path, 1, std::string(kOldMacLineEnds));
  return true;
}

bool imp_exp::open_source(SourceFile& in, const std::string& path) {
  if (refuse_special_file(path)) return false;
  in.path = path;
  std::string refusal;
  errno = 0;
  open_project_input(in, path, refusal, std::ios::binary);
  const int error = errno;
  if (!refusal.empty()) {
    source_error(path, 0, "the file is not read: " + refusal + ".");
    return false;
  }
  if (!in.is_open()) {
    source_error(path, 0, stands_unreadable(error) ? "the file cannot be read" + errno_reason(error) + "."
                                            : std::string("the file cannot be opened."));
    return false;
  }
  read_files.push_back(path);
  return !refuse_old_mac_line_ends(in, path);
}

std::vector<std::string> set_file_places(const std::string& path, const std::string& also_in) {
  std::vector<std::string> places = {path};
  // An absolute name is looked for where it leads only.
  if (!also_in.empty() && !path.starts_with('/')) places.push_back(also_in + path);
  return places;
}

bool imp_exp::open_set_file(SourceFile& in, std::string& path, const std::string& kind, const std::string& what,
                            const std::string& hint) {
  // The places looked in, each folder once: a core run from its own folder
  // has its program folder as its current folder. A folder is named as such
  // where the name holds none.
  struct Place {
    std::string candidate;
    std::string folder;
    std::string roles;
  };
  const bool bare = path.find('/') == std::string::npos;
  const std::string& also_in = set_files_folder.empty() ? program_folder : set_files_folder;
  std::vector<Place> places;
  std::error_code ec;
  const auto look_in = [&](const std::string& candidate, const char* role) {
    const std::filesystem::path whole = std::filesystem::absolute(candidate, ec);
    const std::string folder = ec ? candidate : whole.parent_path().string() + "/";
    for (Place& place : places) {
      const bool same = std::filesystem::equivalent(place.folder, folder, ec);
      if (same || (ec && std::filesystem::path(place.folder).lexically_normal() ==
                             std::filesystem::path(folder).lexically_normal())) {
        place.roles += std::string(" and ") + role;
        return;
      }
    }
    places.push_back({candidate, folder, role});
  };
  const std::vector<std::string> candidates = set_file_places(path, also_in);
  look_in(candidates.front(), "the current folder");
  if (candidates.size() > 1) look_in(candidates.back(), "the program folder");
  std::string looked_in;
  for (const Place& place : places) {
    if (!looked_in.empty()) looked_in += " and in ";
    looked_in += "\"" + place.folder + "\"";
    if (bare) looked_in += " (" + place.roles + ")";
    if (path.empty() || !std::filesystem::exists(place.candidate, ec)) continue;
    if (refuse_special_file(place.candidate)) return false;
    std::string refusal;
    errno = 0;
    const int opened =
        open_named_input(in, path_folder(place.candidate), path_file_name(place.candidate), refusal, std::ios::binary);
    const int error = errno;
    if (!refusal.empty()) {
      source_error(place.candidate, 0, "the file is not read: " + refusal + ".");
      return false;
    }
    // A file that stands there but cannot be read is no missing one.
    if (opened == 0 && stands_unreadable(error)) {
      source_error(place.candidate, 0, "the file cannot be read" + errno_reason(error) + ".");
      return false;
    }
    if (opened < 0) {
      source_error(place.candidate, 0, kNotRegularFileText);
      return false;
    }
    if (opened == 0) continue;
    in.path = place.candidate;
    read_files.push_back(place.candidate);
    note_file_read(place.candidate, kind + " \"" + place.candidate + "\"");
    path = place.candidate;
    return !refuse_old_mac_line_ends(in, place.candidate);
  }
  const std::string name = std::filesystem::path(path).filename().string();
  source_error(path, 0, what + " cannot be opened: looked for \"" + name + "\" in " + looked_in + hint + ".");
  return false;
}

platform::Sameness imp_exp::read_sameness(const std::string& path, std::string& read) const {
  platform::Sameness found;
  for (const std::string& file : read_files) {
    const platform::Sameness sameness = platform::file_sameness(file, path);
    if (sameness.answer == platform::Sameness::one) return sameness;
    if (sameness.answer == platform::Sameness::cannot_tell && found.answer == platform::Sameness::two) {
      found = sameness;
      read = file;
    }
  }
  return found;
}

int imp_exp::was_read(const std::string& path) const {
  std::string read;
  return read_sameness(path, read).answer != platform::Sameness::two ? 1 : 0;
}

void DistancesWrittenAsZero::add(double value, const char* written) {
  if (value == 0.0 || std::strtod(written, nullptr) != 0.0) return;
  if (count == 0 || std::fabs(value) < std::fabs(smallest)) smallest = value;
  ++count;
}

void imp_exp::say_written_as_zero(const DistancesWrittenAsZero& zeros, const std::string& file, int decimals) {
  if (zeros.count == 0) return;
  char smallest[32];
  std::snprintf(smallest, sizeof smallest, "%g", zeros.smallest);
  source_warning(file, 0,
                 std::to_string(zeros.count) +
                     (zeros.count == 1 ? " distance other than 0 is" : " distances other than 0 are") +
                     " written as 0 at the " + std::to_string(decimals) +
                     " decimals this file holds; the smallest is " + smallest + ".");
}

std::vector<std::string> one_allele_a_character(const std::string& format, const std::string& holds) {
  return {"  Impossible to write this data into " + format + " format, because each",
          "  character is supposed to be a single allele, and the project", "  " + holds + "."};
}

namespace {

// The first allele of several characters in a data text whose alleles are
// separated by `separator`; empty where there is none.
std::string_view first_long_allele(std::string_view text, char separator) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end - start > 1) return text.substr(start, end - start);
    start = end + 1;
  }
  return {};
}

}  // namespace

SeveralCharacters allele_of_several_characters(const Project& p) {
  const char separator = p.profile.LocusSeparator;
  if (separator == '\0') return {};
  for (int s = 0; s < p.samples.populations.item_count; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k)
      if (const TPhenotype* g = sample->phenotypes.phenotypes.slots[k])
        for (const my_string* text : {&g->text1, &g->text2}) {
          // Without the blanks a gametic text keeps before its data.
          const std::string_view data(text->text + std::strspn(text->text, " \t"));
          if (const std::string_view allele = first_long_allele(data, separator); !allele.empty())
            return {allele, g->name.text};
        }
    for (int k = 0; k < sample->haplotypes.item_count; ++k)
      if (const PHaploDef* e = sample->haplotypes.slots[k]; e && e->definition)
        if (const std::string_view allele = first_long_allele(e->definition->data.text, separator); !allele.empty())
          return {allele, e->definition->id.text};
  }
  return {};
}

std::vector<std::string> several_characters_refusal(const std::string& format, const Project& p,
                                                    const SeveralCharacters& found) {
  const std::string where = "(\"" + shown_text(found.allele) + "\" in \"" + shown_text(found.entry) + "\")";
  const int type = p.profile.DataType;
  if (type == DNA_DATA || type == RFLP_DATA)
    return one_allele_a_character(format, "separates " + std::string(data_type_name(type)) +
                                              " loci of several sites " + where +
                                              ": a sequence has no mark where a locus ends");
  return one_allele_a_character(format, "holds several characters per allele " + where);
}

int imp_exp::refuse(const std::vector<std::string>& lines) {
  std::ostream& out = *output_stream;
  refusal.clear();
  for (const std::string& line : lines) {
    out << line << std::endl;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (!refusal.empty()) refusal += ' ';
    refusal += line.substr(first);
  }
  return 0;
}
