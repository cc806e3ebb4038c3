// imp_exp: the file converter. A conversion always takes two steps through a
// temporary project file in the program folder: the import turns the source
// (GenePop, Phylip, Mega, Biosys, a Quenzal file set, or a project file) into
// project text; the export reads that project back with the token reader,
// prepares it as for a run and writes it in the target format. Every foreign
// format thus reaches every other through the project format, and the writers
// only ever see a project read whole.
//
// The run driver makes one record per conversion, sets the project and the
// source-specific fields, then calls import_file, closes the temporary
// project, opens the target and calls export_file.
//
// A source that cannot be read gives a log sentence naming the file, the line
// and what was expected, and the import answers 0. A writer that cannot hold
// the project's data writes its refusal into the target's stream and answers
// 0, and the export then answers EXPORT_REFUSED; convert_file keeps that text
// only where no file stood at the target.
#pragma once

#include <cstddef>
#include <ctime>
#include <fstream>
#include <functional>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/markup_escape.h"  // shown_text, whole_characters
#include "platform/core/held_folder.h"
#include "platform/core/replacement_file.h"

class Project;
struct ProjectNames;
struct Said;

// The run's check of the samples after its reading of a project: whether it
// refused them, how many it checked, and the first it left without an entry
// (-1: none, their numbers of loci differ).
struct SamplesCheck {
  bool refused = false;
  int checked = 0;
  int emptied = -1;
};

// A file a reader of the import reads, with the path its sentences name.
class SourceFile : public std::ifstream {
 public:
  std::string path;
};

// Codes of the formats, by their names in the run file.
enum FormatCode : int {
  GENEPOP_FORMAT = 1,
  PHYLIP_FORMAT = 2,
  MEGA_FORMAT = 3,
  BIOSYS_FORMAT = 4,
  QUENZAL_FORMAT = 5,
  PROJECT_FORMAT = 7,
};

// The code of a run-file format name ("Genepop", "Phylip", "Mega", "Biosys",
// "Quenzal", "Kavrelin"; in any letter case), or 0 for any other text.
int format_code_of(const std::string& name);
// The valid names, quoted and separated by commas, for a message.
std::string format_names();

// What a name read from a source names in the project text: an entry of a
// sample (a haplotype, an individual, or a label of a distance matrix), a
// sample, or the project (its title); the last two are written between
// quotation marks.
enum NameUse : int { ENTRY_NAME = 0, SAMPLE_NAME = 2, TITLE_TEXT = 3 };

enum ExportResult : int { EXPORT_FAILED = 0, EXPORT_DONE = 1, EXPORT_REFUSED = 2 };

// The names of the haploid individuals of a source, each a haplotype of the
// project: a name stands for one set of alleles throughout the project. Files
// number individuals afresh in each sample, and individuals of different
// samples are different: a name given again for other alleles takes "_" and
// the next number that leaves it free (or that names these alleles already).
template <typename Alleles>
class HaplotypeNames {
 public:
  std::string name_for(const std::string& name, const Alleles& alleles) {
    std::string entry = name;
    for (;;) {
      const auto known = alleles_.try_emplace(entry, alleles);
      if (known.second || known.first->second == alleles) return entry;
      entry = name + "_" + std::to_string(++renamed_[name]);
    }
  }

 private:
  std::unordered_map<std::string, Alleles> alleles_;
  // The last number given to a name given again.
  std::unordered_map<std::string, unsigned long> renamed_;
};

// The distances a writer writes at fixed decimals that are not 0 but read
// as 0 as written: how many, and the smallest.
struct DistancesWrittenAsZero {
  long count = 0;
  double smallest = 0.0;
  // A distance `value`, written as `written`.
  void add(double value, const char* written);
};

class imp_exp {
 public:
  std::string input_file;         // import: the source; export: the temporary project
  std::string program_folder;     // with its final separator, or empty
  // Where the files a Quenzal source names are looked for when they are not
  // where named: the program folder the user knows, with its final separator;
  // empty, `program_folder`. The window runs conversions in a private folder
  // of each run and gives its own program folder here.
  std::string set_files_folder;
  std::string output_file;        // import: the temporary project; export: the target
  std::string population_prefix;  // Quenzal source: the generic population-file name
  std::string distance_file;      // Quenzal source: the distance-matrix file
  std::ostream* output_stream;    // borrowed: the file being written
  int format_code;
  Project* project;       // borrowed: the run's project
  int genepop_genotypic;  // GenePop source: 1 for diploid genotypes
  // Started by the window's conversion page: advice names its "Diploid data"
  // box, where a run file's conversion names the run file's line.
  bool window_run = false;

  // The local time written into the header of an imported project.
  std::function<std::time_t()> clock;

  // Every file the import read, so that no file the export makes replaces one.
  std::vector<std::string> read_files;
  // A writer's refusal in one line, for the log.
  std::string refusal;
  // The first sentence that said why the conversion fails, as the log has
  // it: the caller's reason where the log could not be written.
  std::string failure;
  // The source of the import, and where the names its reader wrote stand in
  // it, where the reader knows: the title, each sample's name (by sample,
  // from 0) and each entry (by sample and entry name, its line in the
  // sample's file: the source, or the one of entry_files).
  std::string imported_source;
  struct SourcePlace {
    std::string file;
    long line = 0;
  };
  SourcePlace title_place;
  std::map<int, SourcePlace> sample_places;
  std::map<std::pair<int, std::string>, long> entry_lines;
  std::map<int, std::string> entry_files;
  // The number of loci of the prepared project, for the writers.
  int loci;
  // A project source's external distance-matrix file, as its EXTERN names it.
  std::string matrix_file;
  // Where lines of the temporary project come from, where the import knows:
  // its `count` lines from line `temporary` on are the lines of `file` from
  // `line` on.
  struct TemporaryLines {
    long temporary;
    long count;
    std::string file;
    long line;
  };
  std::vector<TemporaryLines> temporary_lines;
  // The next line written to the temporary project is line `line` of
  // `file`; note_temporary_line says so of line `temporary`.
  void came_from(const std::string& file, long line);
  void note_temporary_line(long temporary, const std::string& file, long line);
  // The lines written to the temporary project so far.
  long temporary_lines_written() const { return lines_written_; }
  // The place in the user's files of line `line` of the temporary project:
  // the source without a line where the import noted none.
  SourcePlace temporary_place(long line) const;
  // A sentence of the reader of the temporary project, its line numbers
  // made those of the user's files: a line of the file `file` by its
  // number, of another by its number and file, a line the import wrote
  // itself as such.
  std::string in_source_lines(const std::string& sentence, const std::string& file) const;
  // The places (file, line) where the import warned of negative distances:
  // the export's reading of the same matrix does not warn of them again.
  std::set<std::pair<std::string, long>> negatives_said;

  imp_exp();

  // Reads `source` in format `code` and writes project text to `out`, the
  // open stream of the temporary project `temporary`. 1 when the source was
  // read; 0 after a log sentence.
  int import_file(int code, const std::string& source, const std::string& temporary, std::ostream& out);
  // Reads the temporary project into the project, prepares it and writes it
  // in format `code` to `out`, the open stream of `target`. The project is
  // emptied again and the temporary files removed, whatever the outcome.
  ExportResult export_file(int code, const std::string& temporary, const std::string& target, std::ostream& out);

  // The folder of the files a writer writes besides its target, held once
  // for all of them (declared first, it goes after them).
  platform::HeldFolder set_folder;
  // The files a writer writes besides its target (the population and
  // distance files of a Quenzal set), each written by write_beside into a
  // new file beside its name, which it then lets go of: convert_file renames
  // them in, in their order, only once every one and the target are whole
  // and checked, the target last; it drops them otherwise. A set of any size
  // holds no descriptor but its folder's.
  std::list<platform::ReplacementFile> files_beside;
  // How write_beside fared: WRITTEN; REFUSED where the file may not be
  // replaced (a folder at its name, a file the user may not write, another
  // user's link: `why` says why, and nothing of it stays); FAILED where it
  // could not be written whole (`beside_failure` holds the log's sentence,
  // for convert_file to say).
  enum class Beside { WRITTEN, REFUSED, FAILED };
  // Writes the file `path` of the writer's set, as `fill` fills it, into a
  // new file beside its name, checks it and lets go of it. Its name is one
  // the program made up: a link there is followed only where the user, the
  // folder's owner or the source's owner made it.
  Beside write_beside(const std::string& path, const std::function<void(std::ostream&)>& fill, std::string& why);
  std::string beside_failure;

  // Where the export's preparation writes what it writes as results (see
  // convert_file), and that file's path; without one, nowhere.
  std::ostream* preparation_output = nullptr;
  std::string preparation_output_path;

  void write_header();
  int import_own_format();
  int write_own_format();

  // The readers work on input_file and write to output_stream; 1, or 0 after
  // a log sentence.
  int read_genepop();
  int read_phylip();
  int read_mega();
  int read_biosys();
  int read_quenzal();
  // The writers write the project to output_stream; 1, or 0 after writing
  // their refusal (also kept in `refusal`).
  int write_genepop();
  int write_phylip();
  int write_mega();
  int write_biosys();
  int write_quenzal();

  // 1 when the line is empty or holds only blanks and tabs; otherwise cuts
  // its trailing blanks and tabs and answers 0.
  static int blank_or_trim(std::string& line);
  static int is_blank(const std::string& line);
  // Position of the first entry equal to `text`, or INT_MAX.
  static int find_name(const std::vector<std::string>& names, const std::string& text);

  // Reads the temporary project `temporary` of a project source into the
  // project as a run reads it: the run's copy of its lines, then the run's
  // reader, what it says at the lines of the user's files. false after the
  // reasons.
  bool read_as_a_run(const std::string& temporary);
  // Writes to the log what the run's reader of `temporary` wrote
  // (`written`), its sentences (`said`) said again at their places.
  void pass_on_run_reading(const std::string& temporary, const std::string& written, const std::vector<Said>& said);
  // A DNA project written into a file of alleles (GenePop, Biosys, `code`):
  // a warning where its data hold characters that a run takes as no
  // difference against a base and the file holds as alleles of their own.
  void say_no_difference_alleles(int code);
  // After the preparation: 1 when every entry holds one number of loci (and
  // sets `loci`), counted from the data texts of haplotypes when
  // `from_texts`; else 0 after a sentence naming the first entry that differs
  // from the number most entries hold, with its source line where known.
  int check_loci(bool from_texts);
  void note_entry_line(int sample, const std::string& name, long line);
  void note_sample_place(int sample, const std::string& file, long line);
  SourcePlace entry_place(int sample, const std::string& name) const;

  // A project target: 1 when a run reads the project written (the temporary
  // project, through the run's copy of its lines and the run's line reader)
  // with the title, the samples and the entries the conversion `read` from
  // it, and its check of the samples passes; else 0 after a sentence at the
  // source line of the first name a run would read otherwise, naming the word
  // or the character that makes it so, or of the sample the check leaves
  // without data. Empties the project.
  int check_run_reading(const ProjectNames& read);
  // 0 after the sentence that says why the run's check refuses the samples
  // of `project` ("the project written"), read as `read` names them.
  int refuse_samples(const ProjectNames& read, const SamplesCheck& check, const std::string& project);
  // A project source: 1 when a run reads it (from `copy`, the run's copy of
  // it), what it reads kept in `source_reading`; else 0 after the run's
  // reasons, in its words, at the lines of the user's files it names.
  // Empties the project.
  int check_source_reading(const char* copy);
  // What a run reads of a project source, by name; null for another source.
  // The export writes only a project that it reads alike.
  std::shared_ptr<const ProjectNames> source_reading;

  // Log sentences about line `line` of file `file` (0: the whole file); a
  // text quoted in them shows at most its first kShownCharacters. A warning
  // of a `kind` is written kRepeatedWarnings times a file at most; the
  // number withheld is said at the end of the import.
  void source_error(const std::string& file, long line, const std::string& what);
  // A sentence of the log that says why the conversion fails; the first is
  // kept in `failure`.
  void log_failure(const std::string& sentence);
  // false when a warning of `kind` is withheld.
  bool source_warning(const std::string& file, long line, const std::string& what, const char* kind = nullptr);
  void report_withheld_warnings();
  static constexpr long kRepeatedWarnings = 10;
  // Ends the open "Reading ..." line of the log before a sentence of its own.
  void end_open_log_line();
  // Opens a file the import reads and records it; a sentence when it cannot
  // or when it is no regular file.
  bool open_source(SourceFile& in, const std::string& path);
  // The same for a file of a set named by `path` itself, else, for a
  // relative name, in the program folder (`set_files_folder`); `path`
  // becomes the name opened. A link on its way is followed only as a
  // project's external file's is (open_named_input); the file joins those
  // the run reads (note_file_read),
  // as `kind` and its path name it. `what` names it in the sentence, which
  // names every folder looked in, whole and once, and ends with `hint`.
  bool open_set_file(SourceFile& in, std::string& path, const std::string& kind, const std::string& what,
                     const std::string& hint = "");
  // A sentence, and true, when the file open in `in` ends its lines with a
  // carriage return alone; else rewinds it.
  bool refuse_old_mac_line_ends(std::ifstream& in, const std::string& path);
  // A sentence, and true, when `path` exists but is no regular file.
  bool refuse_special_file(const std::string& path);
  // A sentence naming line `line` of `file`, the name and the character, and
  // true, when `name` cannot stand in a project file as the name of a `use`:
  // both readers of projects would take a part of it for a comment, the end
  // of a block or of the name (or it is longer than a project's line), and
  // the run or the next conversion of the project written would fail or lose
  // the entry.
  bool refuse_project_name(const std::string& file, long line, const std::string& name, NameUse use);
  // A reader's log_changed_name, after the open "Reading ..." line.
  void note_changed_name(const std::string& original, const std::string& written, long line);
  // A sample's name as a project holds it between quotation marks: false
  // after the sentence of refuse_project_name; else its quotation marks are
  // made blanks, the change logged as a changed name.
  bool take_sample_name(const std::string& file, long line, std::string& name);
  // A title as a project holds it: false after the sentence of
  // refuse_project_name; else the characters a run reads otherwise in a
  // quoted text ("#", quotation marks) are made blanks, said once.
  bool take_title(const std::string& file, long line, std::string& title);
  // The next line of a source, as next_source_line reads it; in a
  // `foreign` source a byte-order mark that opens a later line (two files
  // joined) is dropped with a warning (a project's lines go as the run's
  // copy takes them). A line longer than kLongestSourceLine is refused at its
  // line after reading that much of it: the import then ends.
  bool next_line(SourceFile& in, std::string& line, long& line_number, bool foreign = true);
  // 1 when `path` may name a file the import read: where it leads, its
  // spelling in other letter case on folders that ignore case, or a name
  // the file rule cannot tell from one read (platform::file_sameness).
  int was_read(const std::string& path) const;
  // What the file rule tells of `path` and the files the import read: one
  // where it is one of them, else cannot_tell where it cannot tell it from
  // one, `read` then naming that file; else two.
  platform::Sameness read_sameness(const std::string& path, std::string& read) const;
  // Refusal text into the target (lines joined for the log).
  int refuse(const std::vector<std::string>& lines);
  // The warning of distances other than 0 that the file `file` holds as 0
  // at its `decimals`, where there are any.
  void say_written_as_zero(const DistancesWrittenAsZero& zeros, const std::string& file, int decimals);

 private:
  bool log_line_open_;
  long lines_written_ = 0;
  // The names set_folder held when it was opened.
  std::unordered_set<std::string> set_folder_entries_;
  // Warnings written and withheld, by file and kind.
  std::map<std::pair<std::string, std::string>, long> warnings_;
};

// One whole conversion: the import into the program folder's temporary
// project, then the export into a new file beside `target` (a link there is
// followed), which replaces the target only when written whole and accepted,
// with the replaced file's identity (what it cannot take is a warning of the
// log). 1 when the target was written from the project read whole. A
// refusal's explanation becomes the target only where no file was; on any
// other outcome an existing target is left as it was, byte for byte, and the
// log says so, or that its folder was removed meanwhile. "done." ends the
// writing line only once the target took its place. The files a writer
// writes besides the target (files_beside) are part of it: each is written
// and checked as the target is, and all are renamed in before it only once
// every one and the target are whole; a rename that fails after others
// leaves those in place, and the log names them.
// The temporary files (the temporary project, the folder of the run's copy
// of it, the preparation's results) are made anew in the program folder, for
// their owner only, no link followed, and locked while the conversion lives,
// after what killed conversions left there is cleared; they go in every
// case, also when a MEMORY report throws through. Where a name is taken by
// what this conversion may not clear (a running conversion's, or where the
// file system gives no locks one that cannot be told from it) the next free
// set of names is taken, "dum_kav-2.kzp" and on, said in the log.
int convert_file(imp_exp& converter, int source_code, const std::string& source, int target_code,
                 const std::string& target);

// Where a file of a Quenzal set named `path` is looked for, in order: by its
// name as it stands, then, unless it begins with "/", in `also_in` (the
// program folder, or the folder the window keeps a set's files in).
std::vector<std::string> set_file_places(const std::string& path, const std::string& also_in);

// The words of a line, split at blanks and tabs.
void split_words(const std::string& line, std::vector<std::string>& words);

// A stream buffer that passes what is written on to another, counting the
// line ends.
class LineCountingBuffer : public std::streambuf {
 public:
  explicit LineCountingBuffer(std::streambuf* to, long* lines) : to_(to), lines_(lines) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* to_;
  long* lines_;
};

// Reads the next line of any length, without its line end (LF or CRLF);
// false when the input held no further line. Counts the lines read.
bool next_source_line(std::istream& in, std::string& line, long& line_number);

// The next line as it stands in the input, its line end (LF or CRLF) not
// kept: END when the input held no further line, TOO_LONG when it holds more
// than `limit` characters besides its line end (`line` then holds its start,
// at most some kilobytes beyond `limit`, and the rest is left unread).
enum class LineRead { LINE, END, TOO_LONG };
LineRead read_bounded_line(std::istream& in, std::string& line, std::size_t limit);

// Names of written sequences, one each: the wanted name where it is still
// free, else the wanted name (cut to leave room, when names are limited to
// `room` characters) with "_" and the next number of the set that makes it
// unique. A name written otherwise than the entry's own name `original` is
// logged, the original beside it, unless it is that name followed by the
// copy's number only (`copy_number`, as the writer numbers the copies of an
// entry): those are counted, and said once by log_numbered, so that a file
// of millions of copies keeps a log of a few lines.
class UniqueNames {
 public:
  explicit UniqueNames(std::size_t room = 0) : room_(room) {}
  std::string take(const std::string& original, const std::string& wanted, const std::string& copy_number = "");
  // The one log line of the names written by the copy-numbering rule, where
  // there are any.
  void log_numbered() const;

 private:
  long numbered_ = 0;
  std::string first_numbered_, first_original_;
  std::size_t room_;
  std::unordered_set<std::string> used_;
  // The next suffix number, one sequence for all names: a suffix is never
  // tried twice, whatever the names (cut to fit) have in common.
  unsigned long next_suffix_ = 1;
};

// The refusal of a format whose sequences hold one allele a character
// (MEGA, PHYLIP; `format` named as in its refusals) for a project that holds
// or may hold several characters per allele: `holds` says what the project
// does ("holds several characters per allele ...").
std::vector<std::string> one_allele_a_character(const std::string& format, const std::string& holds);

// The first allele of several characters in the data of a project whose
// alleles a locus separator sets apart, and the entry that holds it; an
// empty allele where there is none.
struct SeveralCharacters {
  std::string_view allele;
  std::string_view entry;
};
SeveralCharacters allele_of_several_characters(const Project& p);

// one_allele_a_character for the project's allele `found`: DNA or RFLP loci
// of several sites, which such a sequence cannot tell apart, or an allele of
// several characters (a repeat size), which it would read as several sites.
std::vector<std::string> several_characters_refusal(const std::string& format, const Project& p,
                                                    const SeveralCharacters& found);

// The log line of a name written otherwise than read: the original, where
// it stands (say " (line 5)"; may be empty) and the name written.
void log_changed_name(std::string_view original, std::string_view written, const std::string& where = "");

// The text padded with blanks or cut to exactly `width` bytes; a cut leaves
// no part of a UTF-8 character, the blanks making up its bytes.
std::string fit_to_width(const std::string& text, std::size_t width);

// The most characters the data text of a project entry holds (the limit of
// the project's text type): a longer source sequence is refused at its line.
constexpr std::size_t kLongestDataText = 99999;
// The most characters of a name or a title: with its keyword or its count it
// must fit on a line a run reads (project/line_rules.h).
constexpr std::size_t kLongestName = 99900;
// The most characters of a source line read: room for the longest project
// line with its layout in the source many times over (blanks among sites,
// 6-digit GenePop codes written as 2 characters, Mega comments between
// quotation marks), while the memory a hostile line takes stays bounded.
constexpr std::size_t kLongestSourceLine = 2000000;
