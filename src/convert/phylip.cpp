// Phylip reader and writer of the converter (see phylip.h).
#include "convert/phylip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

bool is_blank_character(char c) { return c == ' ' || c == '\t'; }

// The sites of a stretch of a line: its characters other than blanks, and its
// words.
struct SiteTally {
  std::size_t characters = 0, words = 0;
  std::size_t sites(bool separated) const { return separated ? words : characters; }
};

// One pass over the text. Sites without blanks, as sequences mostly are, are
// told by memchr alone.
SiteTally tally(std::string_view text) {
  if (text.empty()) return {};
  const char* begin = text.data();
  const auto* space = static_cast<const char*>(std::memchr(begin, ' ', text.size()));
  const auto* tab = static_cast<const char*>(std::memchr(begin, '\t', space ? space - begin : text.size()));
  const char* first = tab ? tab : space;
  if (!first) return {text.size(), 1};
  SiteTally t{static_cast<std::size_t>(first - begin), first > begin ? 1U : 0U};
  bool blank_before = true;
  for (const char* c = first + 1; c < begin + text.size(); ++c) {
    const bool blank = is_blank_character(*c);
    t.characters += !blank;
    t.words += !blank && blank_before;
    blank_before = blank;
  }
  return t;
}

std::size_t words_in(std::string_view text) { return tally(text).words; }

std::size_t characters_in(std::string_view text) { return tally(text).characters; }

// True when no two characters of the text stand side by side without a
// blank between them.
bool words_of_one_character(std::string_view text) {
  for (std::size_t k = 1; k < text.size(); ++k)
    if (text[k] != ' ' && text[k] != '\t' && text[k - 1] != ' ' && text[k - 1] != '\t') return false;
  return true;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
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

namespace {

// A line after the count line that holds more than blanks.
struct SourceLine {
  long number;
  std::string text;
};

// A sequence gathered from several lines.
struct GatheredSequence {
  std::string name;
  std::string data;
  long line;  // its first line
  bool on_one_line = true;
};

// Where gathering the sequences in one layout went wrong.
struct LayoutMisfit {
  long line = 0;
  long sequence = 0;  // from 1
  std::string name;
  long held = 0;
  bool ended = false;     // the file ended before the sequence began
  long strict_held = -1;  // after a name of 10 characters, where that differs
};

// Splits a line that holds a part of a sequence after its name: the name
// fills 10 characters, or when `relaxed` ends at the first blank.
void split_name(const std::string& line, bool relaxed, std::string& name, std::string_view& data) {
  const std::string_view text(line);
  if (!relaxed) {
    name = trimmed(text.substr(0, std::min<std::size_t>(10, text.size())));
    data = text.substr(std::min<std::size_t>(10, text.size()));
    return;
  }
  const std::size_t start = std::min(text.size(), text.find_first_not_of(" \t"));
  const std::size_t end = std::min(text.size(), text.find_first_of(" \t", start));
  name = std::string(text.substr(start, end - start));
  data = text.substr(end);
}

std::size_t sites_in(std::string_view text, bool separated) {
  return separated ? words_in(text) : characters_in(text);
}

// Appends the sites of `text` to `data`: words joined by one blank when the
// sites are words, else the characters without the blanks of the layout.
void append_sites(std::string& data, std::string_view text, bool separated) {
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t start = text.find_first_not_of(" \t", k);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.size(), text.find_first_of(" \t", start));
    if (separated && !data.empty()) data += ' ';
    data.append(text.substr(start, end - start));
    k = end;
  }
}

// Sequential layout: each sequence begins on a line with its name and goes
// on over the following lines until it holds `sites` sites. A name may stand
// alone on its line, the sites all on the lines below (as ape reads a name
// that blanks pad).
bool gather_sequential(const std::vector<SourceLine>& lines, long sequences, long sites, bool relaxed, bool separated,
                       std::vector<GatheredSequence>& gathered, LayoutMisfit& misfit) {
  gathered.clear();
  std::size_t i = 0;
  for (long s = 0; s < sequences; ++s) {
    if (i >= lines.size()) {
      misfit = {lines.empty() ? 0 : lines.back().number, s + 1, "", 0, true};
      return false;
    }
    GatheredSequence sequence;
    std::string_view data;
    split_name(lines[i].text, relaxed, sequence.name, data);
    sequence.line = lines[i].number;
    auto held = static_cast<long>(sites_in(data, separated));
    append_sites(sequence.data, data, separated);
    // A line without sites after the name starts a sequence only where it
    // holds one word, the name: "m1 112 114" is no name of 10 characters.
    if (held == 0 && words_in(lines[i].text) > 1) {
      misfit = {lines[i].number, s + 1, sequence.name, 0, false};
      return false;
    }
    for (++i; held < sites && i < lines.size(); ++i) {
      held += static_cast<long>(sites_in(lines[i].text, separated));
      append_sites(sequence.data, lines[i].text, separated);
    }
    if (held != sites) {
      misfit = {lines[i - 1].number, s + 1, sequence.name, held, false};
      return false;
    }
    gathered.push_back(std::move(sequence));
  }
  if (i < lines.size()) {
    misfit = {lines[i].number, sequences + 1, "", 0, false};
    return false;
  }
  return true;
}

// Interleaved layout: a first block of one line a sequence with the names,
// then blocks holding the next sites of every sequence in the same order.
bool gather_interleaved(const std::vector<SourceLine>& lines, long sequences, long sites, bool relaxed,
                        bool separated, std::vector<GatheredSequence>& gathered, LayoutMisfit& misfit) {
  gathered.clear();
  if (sequences <= 0 || lines.size() < static_cast<std::size_t>(sequences)) {
    misfit = {lines.empty() ? 0 : lines.back().number, static_cast<long>(lines.size()) + 1, "", 0, true};
    return false;
  }
  const auto count = static_cast<std::size_t>(sequences);
  std::vector<long> held(count, 0), last(count, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t s = i % count;
    std::string_view data = lines[i].text;
    if (i < count) {
      GatheredSequence sequence;
      split_name(lines[i].text, relaxed, sequence.name, data);
      sequence.line = lines[i].number;
      gathered.push_back(std::move(sequence));
      if (sites_in(data, separated) == 0) {
        misfit = {lines[i].number, static_cast<long>(i) + 1, gathered.back().name, 0, false};
        return false;
      }
    }
    held[s] += static_cast<long>(sites_in(data, separated));
    append_sites(gathered[s].data, data, separated);
    last[s] = lines[i].number;
  }
  for (std::size_t s = 0; s < count; ++s)
    if (held[s] != sites) {
      misfit = {last[s], static_cast<long>(s) + 1, gathered[s].name, held[s], false};
      return false;
    }
  return true;
}

// A sequence line read both ways: after a name of 10 characters (strict),
// and after a name ended by a blank (relaxed).
struct LineReadings {
  std::size_t strict_start = 0;                  // the 11th character, or the end of a shorter line
  std::size_t name = 0, name_end = 0, data = 0;  // where the relaxed name and its sites begin and end
  SiteTally strict, relaxed;
  // The relaxed reading's sites begin within the 10 columns: the strict name
  // would hold a blank with a site after it.
  bool site_in_strict_name() const { return data < strict_start; }
};

// The first blank from `from` on, or the end.
std::size_t next_blank(std::string_view text, std::size_t from) {
  while (from < text.size() && !is_blank_character(text[from])) ++from;
  return from;
}

std::size_t next_non_blank(std::string_view text, std::size_t from) {
  while (from < text.size() && is_blank_character(text[from])) ++from;
  return from;
}

// Both readings in one pass over the sites: the stretch after the later of
// the two starts is tallied once for both.
LineReadings read_both_ways(std::string_view line) {
  LineReadings r;
  r.strict_start = std::min<std::size_t>(10, line.size());
  r.name = next_non_blank(line, 0);
  r.name_end = next_blank(line, r.name);
  r.data = next_non_blank(line, r.name_end);
  const std::size_t shared = std::max(r.strict_start, r.data);
  const SiteTally tail = tally(line.substr(shared));
  // A word cut at the shared start is one word of the stretch before it.
  const bool cut_word =
      shared > 0 && shared < line.size() && !is_blank_character(line[shared - 1]) && !is_blank_character(line[shared]);
  auto joined = [&](std::size_t from) {
    SiteTally t = tally(line.substr(from, shared - from));
    t.characters += tail.characters;
    t.words += tail.words - (cut_word && from < shared ? 1 : 0);
    return t;
  };
  r.strict = joined(r.strict_start);
  r.relaxed = joined(r.data);
  return r;
}

// What a line holds both ways, for a refusal.
std::string said(std::string_view line, const LineReadings& r) {
  std::string text = std::to_string(r.relaxed.characters) + " sites as characters and " +
                     std::to_string(r.relaxed.words) + " as words after the name \"" +
                     shown_text(std::string(line.substr(r.name, r.name_end - r.name))) + "\"";
  if (r.relaxed.characters != r.strict.characters || r.relaxed.words != r.strict.words)
    text += " (" + std::to_string(r.strict.characters) + " and " + std::to_string(r.strict.words) +
            " after a name of 10 characters)";
  return text;
}

// The sites of a whole line, its name read as sites too.
SiteTally whole_line(const LineReadings& r) {
  const bool named = r.name_end > r.name;
  return {r.relaxed.characters + (r.name_end - r.name), r.relaxed.words + (named ? 1U : 0U)};
}

void add_sites(SiteTally& t, const SiteTally& more) {
  t.characters += more.characters;
  t.words += more.words;
}

// Whether either reading of the name leaves the sites `wanted`.
bool holds_sites(const LineReadings& r, std::size_t wanted, bool separated) {
  return r.strict.sites(separated) == wanted || r.relaxed.sites(separated) == wanted;
}

// Sequential layout over lines read both ways: a sequence begins on a line
// and goes on over the following lines until either reading of its name
// leaves it the sites declared, while one leaves it fewer. `starts` gets the
// line each sequence begins on, `spans` that line's readings with the sites
// of the lines that continue it.
bool span_sequential(const std::vector<SourceLine>& lines, const std::vector<LineReadings>& readings, long sequences,
                     std::size_t wanted, bool separated, std::vector<std::size_t>& starts,
                     std::vector<LineReadings>& spans, LayoutMisfit& misfit) {
  starts.clear();
  spans.clear();
  auto below = [&](const SiteTally& t) { return t.sites(separated) < wanted; };
  auto holds_all = [&](const LineReadings& r) { return holds_sites(r, wanted, separated); };
  for (std::size_t i = 0; i < lines.size();) {
    const auto s = static_cast<long>(spans.size()) + 1;
    if (s > sequences) {
      misfit = {lines[i].number, s, "", 0, false};
      return false;
    }
    starts.push_back(i);
    LineReadings r = readings[i];
    const std::string name = lines[i].text.substr(r.name, r.name_end - r.name);
    // A line that holds only the name is no start of a sequence.
    if (r.strict.sites(separated) == 0 && r.relaxed.sites(separated) == 0) {
      misfit = {lines[i].number, s, name, 0, false};
      return false;
    }
    for (++i; !holds_all(r) && (below(r.strict) || below(r.relaxed)) && i < lines.size(); ++i) {
      const SiteTally more = whole_line(readings[i]);
      add_sites(r.strict, more);
      add_sites(r.relaxed, more);
    }
    const auto relaxed = static_cast<long>(r.relaxed.sites(separated));
    const auto strict = static_cast<long>(r.strict.sites(separated));
    if (!holds_all(r)) {
      misfit = {lines[i - 1].number, s, name, relaxed, false, strict != relaxed ? strict : -1};
      return false;
    }
    spans.push_back(r);
  }
  if (static_cast<long>(spans.size()) < sequences) {
    misfit = {lines.back().number, static_cast<long>(spans.size()) + 1, "", 0, true};
    return false;
  }
  return true;
}

// The layouts read, for a refusal.
const char* const kLayoutsRead =
    "the layouts read are one line a sequence, each sequence continued over the next lines until it holds its "
    "sites (sequential), and blocks holding a part of every sequence, the names in the first block "
    "(interleaved).";

}  // namespace

int imp_exp::read_phylip() {
  SourceFile in;
  if (!open_source(in, input_file)) return 0;
  std::string line;
  long n = 0;
  long sequences = 0, sites = 0;
  long first_filled = 0;
  // Lines before the count line are notes (as older Phylip files of this
  // converter carry): they go to the log once the count line is found.
  std::vector<std::pair<long, std::string>> notes;
  bool counted = false;
  while (next_line(in, line, n)) {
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
  const long count_line = n;
  note_sample_place(0, input_file, count_line);
  constexpr std::size_t kShownNotes = 10;
  for (std::size_t k = 0; k < notes.size() && k < kShownNotes; ++k) {
    end_open_log_line();
    log_line("\tNote in \"" + input_file + "\", line " + std::to_string(notes[k].first) + ": " +
             shown_text(notes[k].second));
  }
  if (notes.size() > kShownNotes)
    log_line("\tNote in \"" + input_file + "\": " + std::to_string(notes.size() - kShownNotes) +
             " more lines before the count line are not shown.");
  auto too_few = [&](long found) {
    source_error(input_file, count_line,
                 "the line declares " + std::to_string(sequences) + " sequences and the file holds " +
                     std::to_string(found) + "; expected as many sequences as declared.");
    return 0;
  };

  // Where no layout holds the sequences declared.
  auto refuse_layout = [&](const LayoutMisfit& misfit) {
    if (misfit.ended && misfit.sequence <= sequences) return too_few(misfit.sequence - 1);
    if (misfit.sequence > sequences) {
      source_error(input_file, misfit.line,
                   "the first line declares " + std::to_string(sequences) +
                       " sequences and this line holds one more; " + kLayoutsRead);
      return 0;
    }
    const std::string strict =
        misfit.strict_held < 0 ? "" : " (" + std::to_string(misfit.strict_held) + " after a name of 10 characters)";
    source_error(input_file, misfit.line,
                 "the sequence " + std::to_string(misfit.sequence) + " (\"" + misfit.name + "\") holds " +
                     std::to_string(misfit.held) + " sites" + strict + " where the first line declares " +
                     std::to_string(sites) + "; " + kLayoutsRead);
    return 0;
  };

  // A line of one sequence that holds other than the sites declared.
  auto unfit = [&](std::string_view text, const LineReadings& r) {
    return "expected a name and " + std::to_string(sites) + " sites, as every sequence of the file reads them " +
           "(one a character, blanks being layout, or one a word); the line holds " + said(text, r);
  };

  // The lines after the count line hold names and sites. A NUL byte ends a
  // line's text in a project file: a line holding one is refused at its
  // column, not read short or in another layout.
  bool nul_met = false;
  auto next_sites_line = [&] {
    if (!next_line(in, line, n)) return false;
    const std::size_t nul = line.find('\0');
    if (nul == std::string::npos) return true;
    source_error(input_file, n,
                 "the line holds a NUL byte (\\x00) at column " + std::to_string(nul + 1) +
                     ", which ends a line's text in a project file; expected a name and its sites.");
    nul_met = true;
    return false;
  };
  bool have = false;
  while ((have = next_sites_line()) && is_blank(line)) {
  }
  if (nul_met) return 0;
  // Where the first sequence line holds all the sites, counted either way,
  // every sequence stands on one line; else the sequences go on over
  // several lines.
  const auto wanted = static_cast<std::size_t>(sites);
  auto fits = [wanted](const SiteTally& t) { return t.characters == wanted || t.words == wanted; };
  const bool any = have;
  LineReadings first;
  if (have) first = read_both_ways(line);
  const bool one_line = have && (fits(first.strict) || fits(first.relaxed));
  bool sites_as_words = false;
  std::vector<GatheredSequence> gathered;
  if (have && !one_line) {
    // Sites without a blank among them after the first name are read one a
    // character: where no layout fits, a reading of words, which takes the
    // next lines' names for sites, says less of where the fault is.
    auto blank_among_sites = [&](bool relaxed) {
      std::string name;
      std::string_view data;
      split_name(line, relaxed, name, data);
      return trimmed(data).find_first_of(" \t") != std::string::npos;
    };
    const bool characters = !blank_among_sites(false) && !blank_among_sites(true);
    std::vector<SourceLine> lines;
    for (; have; have = next_sites_line())
      if (!is_blank(line)) lines.push_back({n, line});
    if (nul_met) return 0;
    LayoutMisfit misfit, furthest;
    bool gathered_all = false;
    for (int attempt = 0; attempt < 8 && !gathered_all; ++attempt) {
      const bool interleaved = attempt >= 4, separated = (attempt & 2) != 0, relaxed = (attempt & 1) != 0;
      gathered_all = interleaved ? gather_interleaved(lines, sequences, sites, relaxed, separated, gathered, misfit)
                                 : gather_sequential(lines, sequences, sites, relaxed, separated, gathered, misfit);
      if (!gathered_all && !(separated && characters) && misfit.line > furthest.line) furthest = misfit;
      if (gathered_all) sites_as_words = separated;
    }
    // As many lines as sequences can only be one line a sequence, which
    // the first line is not: the fault is there, not where a layout over
    // several lines ran out.
    if (!gathered_all && lines.size() == static_cast<std::size_t>(sequences) && furthest.line != lines[0].number) {
      source_error(input_file, lines[0].number, unfit(lines[0].text, first) + ".");
      return 0;
    }
    if (!gathered_all) return refuse_layout(furthest);
  }

  bool blanks_noted = false;
  std::unordered_map<std::string, std::pair<long, bool>> names;  // line, and whether blanks were replaced
  std::vector<GatheredSequence> entries;
  // One entry of the project, its name checked as its line comes; its sites
  // are the text `data`.
  auto take_entry = [&](std::string name, std::string data, long at) {
    if (name.empty()) {
      source_error(input_file, at, "the line begins with blanks where the sequence's name is expected.");
      return false;
    }
    const std::string as_read = name;
    const bool replaced = name.find_first_of(" \t") != std::string::npos;
    for (char& c : name)
      if (c == ' ' || c == '\t') c = '_';
    if (replaced && !blanks_noted)
      source_warning(input_file, at,
                     "the name \"" + as_read + "\" holds blanks; they are replaced by \"_\" in this and every name.");
    blanks_noted = blanks_noted || replaced;
    if (replaced) note_changed_name(as_read, name, at);
    if (refuse_project_name(input_file, at, name, ENTRY_NAME)) return false;
    const auto known = names.try_emplace(name, at, replaced);
    if (!known.second) {
      const bool changed = replaced || known.first->second.second;
      source_error(input_file, at,
                   "the name \"" + name + (changed ? "\" (blanks replaced by \"_\")" : "\"") +
                       " is also the name of line " + std::to_string(known.first->second.first) +
                       "; names must differ.");
      return false;
    }
    entries.push_back({std::move(name), std::move(data), at});
    return true;
  };

  if (!any) {
    if (sequences > 0) return too_few(0);
  } else if (!one_line) {
    for (GatheredSequence& sequence : gathered)
      if (!take_entry(std::move(sequence.name), std::move(sequence.data), sequence.line)) return 0;
  } else {
    // Whether blanks among the sites are layout, and where names end, is
    // decided for the file as a whole, never from one line: a file holds one
    // reading of its sites and one rule for its names.
    std::vector<SourceLine> lines;
    std::vector<LineReadings> readings;
    for (; have; have = next_sites_line()) {
      if (is_blank(line)) continue;
      readings.push_back(lines.empty() ? first : read_both_ways(line));
      lines.push_back({n, std::move(line)});
    }
    if (nul_met) return 0;
    auto fit = [wanted](const LineReadings& r, bool separated) { return holds_sites(r, wanted, separated); };
    // Where the file is not one line a sequence, and why.
    long misfit_line = 0;
    std::string misfit_text;
    if (lines.size() > static_cast<std::size_t>(sequences)) {
      misfit_line = lines[static_cast<std::size_t>(sequences)].number;
      misfit_text = "the first line declares " + std::to_string(sequences) + " sequences and this line holds one more.";
    }
    // The first line each reading leaves without the sites declared.
    std::size_t no_characters = lines.size(), no_words = lines.size();
    for (std::size_t k = 0; k < lines.size() && misfit_line == 0; ++k) {
      if (no_characters == lines.size() && !fit(readings[k], false)) no_characters = k;
      if (no_words == lines.size() && !fit(readings[k], true)) no_words = k;
      if (no_characters == lines.size() || no_words == lines.size()) continue;
      const std::size_t other = std::min(no_characters, no_words);
      misfit_text = unfit(lines[k].text, readings[k]);
      if (other < k && (fit(readings[k], false) || fit(readings[k], true)))
        misfit_text += ", and line " + std::to_string(lines[other].number) + " holds " +
                       said(lines[other].text, readings[other]) + ": no reading gives both lines the sites declared";
      misfit_text += ".";
      misfit_line = lines[k].number;
    }
    // The line each sequence begins on, and its readings with the sites of
    // the lines that continue it.
    std::vector<std::size_t> starts;
    std::vector<LineReadings> spans;
    if (misfit_line == 0) {
      if (static_cast<long>(lines.size()) < sequences) return too_few(static_cast<long>(lines.size()));
      sites_as_words = no_characters < lines.size();
      starts.resize(lines.size());
      for (std::size_t k = 0; k < starts.size(); ++k) starts[k] = k;
      spans = std::move(readings);
    } else {
      // The first sequence stands on one line and the later ones may go on
      // over several, each until it holds the sites declared. A file of no
      // more lines than sequences, or whose sequences so read come to one
      // too many, is one line a sequence and is refused as such.
      bool spanned_all = false;
      LayoutMisfit misfit, furthest;
      for (int words = 0; words < 2 && !spanned_all; ++words) {
        const bool separated = words != 0;
        if (!fit(first, separated)) continue;
        spanned_all = span_sequential(lines, readings, sequences, wanted, separated, starts, spans, misfit);
        if (spanned_all) sites_as_words = separated;
        if (!spanned_all && misfit.line > furthest.line) furthest = misfit;
      }
      if (!spanned_all && lines.size() > static_cast<std::size_t>(sequences) && furthest.sequence <= sequences)
        return refuse_layout(furthest);
      if (!spanned_all) {
        source_error(input_file, misfit_line, misfit_text);
        return 0;
      }
    }
    const std::size_t count = starts.size();
    auto end_of = [&](std::size_t k) { return k + 1 < count ? starts[k + 1] : lines.size(); };
    auto holds = [&](std::size_t k, const std::string& line) {
      return (end_of(k) - starts[k] > 1 ? "the sequence begun on " + line : line) + " holds";
    };
    auto strict_fits = [&](const LineReadings& r) { return r.strict.sites(sites_as_words) == wanted; };
    auto relaxed_fits = [&](const LineReadings& r) { return r.relaxed.sites(sites_as_words) == wanted; };
    // Names end at a blank where one sequence holds its sites only so, or
    // where a name of 10 characters would hold a blank and a site (alleles as
    // words fit both ways: "msat_01 101 102" would lose "10" of its first
    // allele), or where every other sequence holds its sites after a name
    // ended by a blank and a name of 10 would take a blank and the one site
    // its line has too many. A name of 10 characters glued to its sites
    // still reads, but one that would hold a blank and a site is no name of
    // such a file.
    std::size_t relaxed_line = count, by_blank = count;
    bool site_too_many = false, others_by_blank = true;
    for (std::size_t k = 0; k < count; ++k) {
      const LineReadings& r = spans[k];
      if (relaxed_fits(r) && (!strict_fits(r) || r.site_in_strict_name()))
        relaxed_line = std::min(relaxed_line, k);
      else if (relaxed_fits(r))
        by_blank = std::min(by_blank, k);
      else if (r.site_in_strict_name() && r.relaxed.sites(sites_as_words) == wanted + 1)
        site_too_many = true;
      else
        others_by_blank = false;
    }
    if (relaxed_line == count && site_too_many && others_by_blank) relaxed_line = by_blank;
    const bool relaxed = relaxed_line < count;
    for (std::size_t k = 0; relaxed && k < count; ++k) {
      const LineReadings& r = spans[k];
      if (relaxed_fits(r) || !r.site_in_strict_name()) continue;
      const std::string_view text = lines[starts[k]].text;
      const SourceLine& named = lines[starts[relaxed_line]];
      const LineReadings& other = spans[relaxed_line];
      source_error(input_file, lines[starts[k]].number,
                   "the names of this file end at a blank (line " + std::to_string(named.number) + ": \"" +
                       shown_text(named.text.substr(other.name, other.name_end - other.name)) + "\"), and so " +
                       holds(k, "this line") + " " + std::to_string(r.relaxed.sites(sites_as_words)) +
                       " sites where the first line declares " + std::to_string(sites) +
                       "; a name of 10 characters, \"" + shown_text(std::string(text.substr(0, r.strict_start))) +
                       "\", would leave " + std::to_string(r.strict.sites(sites_as_words)) +
                       " but hold a blank and a site.");
      return 0;
    }
    for (std::size_t k = 0; k < count; ++k) {
      const LineReadings& r = spans[k];
      SourceLine& begun = lines[starts[k]];
      const std::string_view text = begun.text;
      if (k == relaxed_line)
        source_warning(input_file, begun.number,
                       "the name ends at the first blank, not after 10 characters: so " + holds(k, "the line") +
                           " the " + std::to_string(sites) + " sites declared; such lines are read so.");
      const bool ended_by_blank = relaxed && relaxed_fits(r);
      std::string name =
          trimmed(ended_by_blank ? text.substr(r.name, r.name_end - r.name) : text.substr(0, r.strict_start));
      // The line becomes the entry's sites: the file is held once.
      std::string data = std::move(begun.text);
      data.erase(0, ended_by_blank ? r.data : r.strict_start);
      for (std::size_t j = starts[k] + 1; j < end_of(k); ++j) append_sites(data, lines[j].text, sites_as_words);
      if (!take_entry(std::move(name), std::move(data), begun.number)) return 0;
      entries.back().on_one_line = end_of(k) - starts[k] == 1;
    }
  }

  // Sites that are words of one character each are characters set apart by
  // the layout: without a locus separator the project holds them one a
  // character, as every reader of sequences does.
  auto one_character_words = [](const GatheredSequence& entry) { return words_of_one_character(entry.data); };
  const bool separated =
      sites_as_words && (entries.empty() || !std::all_of(entries.begin(), entries.end(), one_character_words));
  for (const GatheredSequence& entry : entries) {
    const std::size_t length = separated ? trimmed(entry.data).size() : characters_in(entry.data);
    if (length > kLongestDataText) {
      source_error(input_file, entry.line,
                   "the sequence \"" + entry.name + "\" holds " + std::to_string(length) +
                       " characters of sites; a sequence holds at most " + std::to_string(kLongestDataText) + ".");
      return 0;
    }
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
  for (const GatheredSequence& entry : entries) {
    note_entry_line(0, entry.name, entry.line);
    // A sequence gathered from several lines came from no one line of them.
    if (one_line && entry.on_one_line) came_from(input_file, entry.line);
    // The name field keeps its 10 columns, as the token reader needs none.
    out << (entry.name.size() < 10 ? fit_to_width(entry.name, 10) : entry.name) << " 1 ";
    // Without a locus separator the blanks among the sites go.
    const std::string_view data = entry.data;
    if (separated || characters_in(data) == data.size()) {
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
    } else {
      for (std::size_t k = 0; k < data.size();) {
        const std::size_t end = next_blank(data, k);
        out.write(data.data() + k, static_cast<std::streamsize>(end - k));
        k = end + 1;
      }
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
  // Blanks between alleles are layout for readers of PHYLIP files, each of
  // which reads one site a character: alleles of several characters (repeat
  // sizes) would be read as other sites, and DNA loci would run together.
  if (const SeveralCharacters found = allele_of_several_characters(p); !found.allele.empty())
    return refuse(several_characters_refusal("PHYLIP", p, found));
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
  // A name that fills the 10 columns gets one blank before the sites: strict
  // readers skip blanks among the sites, and readers that end a name at a
  // blank then find the same name. Names are cut and padded in bytes, as
  // strict readers count them, never inside a UTF-8 character.
  auto name_field = [&](std::string_view original, const std::string& base, const std::string& copy_number) {
    const std::string wanted = base + copy_number;
    const std::string name =
        names.take(std::string(original), wanted.substr(0, whole_characters(wanted, 10)), copy_number);
    return name.size() < 10 ? fit_to_width(name, 10) : name + ' ';
  };
  for (int s = 0; s < samples; ++s) {
    const Population* sample = p.samples.populations.slots[s];
    if (!sample) continue;
    if (genotypic) {
      for (int k = 0; k < sample->phenotypes.phenotypes.item_count; ++k) {
        const TPhenotype* g = sample->phenotypes.phenotypes.slots[k];
        if (!g) continue;
        const std::string_view name(g->name.text, static_cast<std::size_t>(g->name.length));
        const std::string base(name.substr(0, whole_characters(name, 6)));
        const long copies = copies_of(g->count);
        for (long m = 0; m < copies && out; ++m) {
          out << name_field(name, base, std::to_string(m) + "0") << without_leading_blanks(g->text1.text) << '\n';
          out << name_field(name, base, std::to_string(m) + "1") << without_leading_blanks(g->text2.text) << '\n';
        }
      }
    } else {
      for (int k = 0; k < sample->haplotypes.item_count; ++k) {
        const PHaploDef* e = sample->haplotypes.slots[k];
        if (!e || !e->definition) continue;
        const HaploDef& d = *e->definition;
        const std::string_view id(d.id.text, static_cast<std::size_t>(d.id.length));
        const std::string base(id.substr(0, whole_characters(id, 6)));
        // The run's reader starts the data of separated loci with the
        // separator, a blank: layout, as the blanks between them.
        const std::string data = without_leading_blanks(d.data.text);
        for (int i = 0; i < e->count && out; ++i) out << name_field(id, base, std::to_string(i)) << data << '\n';
      }
    }
  }
  names.log_numbered();
  return 1;
}
