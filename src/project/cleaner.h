// cleaner: copies a project file and the external files it names with EXTERN
// into the project's result folder, one normalised line at a time, so that
// the project reader sees blank-separated text without tabs, carriage returns
// or comments. A project run reads the copy and deletes the copies at its
// end; the converter cleans a project of the program's own format the same
// way.
//
// The cleaner writes only inside the result folder: an EXTERN name that is
// absolute or climbs out with "..", or that names a file the run itself writes
// there, also through a link (is_run_output_name, leads_to_run_output), is not
// copied (the project reader refuses it with its own report), and
// delete_copies deletes only the files and folders this cleaner made, never a
// file that was there before.
// The copies are made, written and deleted relative to the held result folder
// (HeldResultFolder), never through a link inside it; a source that is no
// regular file is refused, never opened. Links are followed before anything
// is written: the result folder may itself be a link (to another disk, say),
// but when a copy would land outside it as its links resolve, or onto a file
// the project reads, nothing at all is copied and Refusal says why.
// A copy holds the user's data: it is its owner's only (0600) from the call
// that makes it, whatever the umask and however open its source is, so that
// no one else reads it while the run lasts (open_private_output).
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/array_vector.h"
#include "foundation/line_ends.h"
#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "project/section_io.h"

class cleaner {
 public:
  // The longest line read for an EXTERN name (longer lines are data) and the
  // longest name copied.
  static constexpr int kMaxExternLine = 1000;
  static constexpr int kMaxExternName = 399;

  // What became of the copy of one entry.
  enum CopyState { COPY_NONE = 0, COPY_STARTED = 1, COPY_DONE = 2 };

  // A NUL byte on a line of the project file or of an external file, outside
  // its comment: the copy keeps it, and the run's line reader would end the
  // line's text there, the words after it lost. The reader of the copies
  // (a run, a conversion) refuses the project at that line instead. So too a
  // file that begins with the byte-order mark of UTF-16 (FF FE or FE FF),
  // whose text has a NUL byte in every other byte or none where one is meant.
  struct NulByte {
    std::string file;  // the external file as the project names it; empty: the project file
    int line = 0;      // from 1, in that file
    int column = 0;    // from 1, in bytes of the line as written
    std::string named;  // "a NUL byte (\x00) after "ACGT"" (nul_byte_named)
    std::string utf16;  // "FF FE" or "FE FF" for a file in UTF-16 (line 1, column 1); else empty

    // The sentence of the refusal after the line it names: "holds a NUL
    // byte (\x00) after "ACGT", at column 14: ... Aborting reading project."
    std::string holds() const;
  };

  // An external file named for the data of a matrix or a sample
  // ("MatrixData", "DistMatMantel", "SampleData") that holds nothing, or only
  // a byte-order mark: the run and a conversion refuse the project at the
  // line that names it, in the same words, before a reader meets the block
  // that has nothing in it. (An empty haplotype list is read: the samples may
  // define their haplotypes.)
  struct EmptyFile {
    std::string file;    // as the project names it
    int line = 0;        // the project's line that names it
    std::string keyword;  // as written in the sentence: "MatrixData"
    bool byte_order_mark = false;
    int error_number = 0;  // of the run's report: the table's words for that file

    // "External file "m.txt" listed on line 25 is empty: ... Aborting reading project."
    std::string said() const;
  };

  char SourcePath[401];                   // the project file being cleaned
  std::string Line;                       // the line being normalised, of any length
  MY_TArrayAsVector<my_string> SourceFiles;  // the project file, then the EXTERN names as written
  MY_TArrayAsVector<my_string> CopyFiles;    // paths of the copies, parallel to SourceFiles
  MY_TArrayAsVector<int> FileKinds;          // 0 the project file, 1 an external file
  char LocusSeparator;                    // turned into a blank on every line; 0 none
  char SourceFolder[401];                 // the project's folder with its final separator
  my_string ResultFolder;                 // the project path without extension + ".res/"
  MY_TArrayAsVector<int> CopyStates;         // CopyState of each entry of CopyFiles
  MY_TArrayAsVector<my_string> MadeFolders;  // sub-folders of ResultFolder made for copies
  bool SeparatorDeclared;                 // the project's "LocusSeparator" value is one the reader takes
  std::string ResolvedResultFolder;       // ResultFolder with its links resolved; empty when it does not exist
  std::string Refusal;                    // why no copy was written (a copy would leave the folder); else empty
  std::string LinkRefusal;                // where a link on the way to a file refused it, why, as link_refused's end
  int WriteError;                         // errno of the failed write of the project file's copy; 0 none, unknown
  // The first NUL byte met: on the project file's lines, else in the first
  // external file that holds one.
  std::optional<NulByte> FirstNul;
  // The first external file of a matrix or a sample that holds nothing, in
  // the order the project names them.
  std::optional<EmptyFile> FirstEmpty;
  // The first file, the project (an empty name) or an external file (its
  // name as the project gives it), whose lines end with a carriage return
  // alone (old_mac_line_ends): its copy would be one line, which the reader
  // of the copies refuses at that file's line 1 instead.
  std::optional<std::string> FirstOldMacFile;
  // The project copy's first refused header (first_refused_header).
  RefusedHeader FirstRefusedHeader;

  cleaner();
  ~cleaner();
  cleaner(const cleaner&) = delete;
  cleaner& operator=(const cleaner&) = delete;

  // For the readers of the copies, what the cleaners alive have written:
  // whether `copy` is a complete copy one of them wrote (and has not deleted
  // yet), and whether its line `line` (from 1) is empty because the source's
  // line held nothing but a comment.
  static bool made_copy(const std::string& copy);
  // Why the copy `copy` that one of them began is not complete ("the copy
  // could not be written there (File too large)"); empty when none began it.
  static std::string unmade_copy(const std::string& copy);
  static bool emptied_comment_line(const std::string& copy, int line);
  // The first NUL byte met by the cleaner that wrote the project copy `copy`
  // (and has not deleted it yet), in the project or its external files.
  static std::optional<NulByte> nul_byte_of(const std::string& copy);
  // The same for the first empty external file.
  static std::optional<EmptyFile> empty_file_of(const std::string& copy);
  // The same for the first file with the line ends of old Mac files.
  static std::optional<std::string> old_mac_file_of(const std::string& copy);
  // The first header of the project copy `copy` that first_refused_header
  // refuses (line 0: none), told by the cleaner that wrote it from the lines
  // it wrote.
  static std::optional<RefusedHeader> refused_header_of(const std::string& copy);

  // The external files the project file at `path` names, as clean reads
  // them, each with the project's line that names it, and the names a run
  // refuses among them too (one that leaves the project's folder or that a
  // run writes into its result folder, "Kavrelin_log.txt"), as the name
  // leads from the project's folder: known before a run reads any, so that
  // no file of a name of the program's own is written over one of them,
  // also where the run then refuses the project.
  struct NamedFile {
    std::string path;
    int line = 0;
  };
  static std::vector<NamedFile> named_files(const char* path);

  // Copies the project file at `path` and its external files. The loci
  // separator turned into blanks is the one the project declares with
  // "LocusSeparator" (a blank when it declares none); `separator` is only
  // kept until then, since a run hands in the previous project's. Always 1.
  int clean(char separator, const char* path);

  // The project file at `path` as clean copies it (its lines normalised, its
  // "LocusSeparator" line rewritten, one line of the copy a line of the
  // file), into `text` in place of a copy: the text a run reads, for a
  // reader that reads the project as a run reads it without running it
  // (explore, the window). Nothing is written; the external files are
  // neither read nor copied. LocusSeparator, SeparatorDeclared, FirstNul,
  // FirstOldMacFile and FirstRefusedHeader are set as clean sets them for
  // the project file. 1, or 0 when the file cannot be read (Refusal then
  // says why where a link or the kind of file refused it).
  int clean_text(const char* path, std::string& text);

  // The complete copy of the project file, or null when none was made (the
  // project file cannot be opened, the copy cannot be written, or the copies
  // have been deleted).
  const char* get_clean_project_file() const;

  const char* get_result_folder() const;

  // Deletes the copies this cleaner wrote and the sub-folders it made for
  // them (when they are empty).
  void delete_copies();

  // Copy entry i of SourceFiles: 1 when the copy was written completely, 0
  // when the source cannot be opened, the copy cannot be written or is
  // refused (Refusal), or i is out of range. The project file's entry first
  // reads the whole file for the external files it names and checks every
  // copy before it writes its own. An external file's copy holds its lines
  // one for one, so that a reader of the copy names the lines of the file.
  int clean_project_file(int i);
  int clean_external_file(int i);

  // On Line: normalise it; note the file an EXTERN line names; declare
  // blank-separated loci on a "LocusSeparator" line that the reader of the
  // whole file reads (`read_by_project_reader`), when the separator it
  // declares was turned into blanks (a value the reader refuses stays).
  void normalise_line();
  void register_external_file();
  void rewrite_locus_separator(bool read_by_project_reader);

  // True when copy k may be written: nothing or a file stands at its name
  // (no link, pipe, device or folder), as its folders' links resolve it lies
  // inside the result folder, and the file rule does not take it for one of
  // the files being copied. Otherwise false, with Refusal naming the path.
  bool copy_allowed(int k);
  // True when copy k, as the held result folder has it, is none of the files
  // being copied; otherwise false, with Refusal naming the file.
  bool copy_is_no_source(int k);

 private:
  // Opens the source file of entry i past its byte-order mark (none is
  // copied); false when it cannot be read, with Refusal set when it is no
  // regular file (a pipe or device is never opened) or a link on its way is
  // not followed (open_project_input, open_extern_input); `error`, where
  // given, receives the errno of an open that failed otherwise.
  bool open_source(std::ifstream& source, int i, int* error = nullptr);
  // Refusal's words for entry i, whose way a link refused `why`: the
  // project file, or the external file with the project's line naming it.
  std::string link_refused(int i, const std::string& why) const;
  // Whether no link on the way to an external file is refused, each judged
  // before any copy is written; otherwise false with Refusal set.
  bool sources_reachable();
  // The copy's path of the project file of entry i, in its result folder,
  // with ResultFolder and SourceFolder.
  void name_copies(int i);
  // Reads the project file of entry i for its locus separator and the files
  // it names (SourceFiles), judging its line ends; false when it cannot be
  // opened.
  bool read_names(int i, LineEndCount& line_ends);
  // The lines of the project file of entry i, opened in `source`, as its
  // copy holds them (CopiedLines), each handed to `sink.add` (false once a
  // write failed); the lines emptied of a comment go to `comment_lines`.
  // Whether every line was taken.
  template <class Sink>
  bool copy_project_lines(std::istream& source, int i, Sink& sink, std::vector<int>& comment_lines);
  std::string source_path(int j) const;  // entry j of SourceFiles as a path
  int naming_line(int j) const;           // the project's line that names entry j (0: none)
  // `unsure`: why the file rule cannot tell copy k from `source`, where it cannot.
  bool refuse_onto_source(int k, const std::string& source, const std::string& unsure = "");
  // Copy k is complete, with the lines of it emptied of a comment.
  void note_made(int k, std::vector<int> comment_lines);
  // Copy k was begun and is not complete, for the reason `why`; 0.
  int note_unmade(int k, const std::string& why);
  // Line `line` of entry i, `copied` as the copy holds it, whose first byte
  // as written that was NUL stood at `raw_nul` (npos: none): noted in
  // FirstNul when the copy keeps it and it is the first met.
  void note_nul_byte(int i, int line, std::size_t raw_nul, const std::string& copied);
  // Entry i's file, opened in `source` past a UTF-8 byte-order mark, if any:
  // noted in FirstNul when it begins with the mark of UTF-16, in FirstEmpty
  // when it holds nothing and is named for a matrix or a sample, in
  // FirstOldMacFile when its lines end with a carriage return alone (as
  // `old_mac` says where the file was judged already, else read here).
  void note_encoding_and_emptiness(int i, std::istream& source, std::optional<bool> old_mac = std::nullopt);

  // Of each entry of SourceFiles (none for the project file): the project's
  // line that names it and, for a matrix or a sample, its keyword.
  struct Naming {
    int line = 0;
    const char* data_keyword = nullptr;  // "MatrixData", "DistMatMantel", "SampleData"
  };
  std::vector<Naming> namings_;
  int registering_line_ = 0;  // the project's line register_external_file works on
  // The names register_external_file refused, as named_files gives them.
  std::vector<NamedFile> refused_names_;

  std::unique_ptr<HeldResultFolder> own_hold_;  // the result folder, when no run holds it
};

// A line as the cleaner's copy holds it (cleaner::normalise_line): carriage
// returns, tabs and `separator` (when not 0; outside double-quoted texts,
// unless it is the double quotation mark) made blanks, runs of blanks one,
// the comment and the blanks at the end dropped, a header between spaced
// brackets tightened.
void normalise_copy_line(std::string& line, char separator);

// The separator the cleaner makes blanks in a project read from `in`'s
// position: the one its "LocusSeparator" line declares, on the last line
// that reaches the run's reader of the whole file, else a blank.
// `declared`: false where the reader refuses the value (a blank is then
// returned).
char copy_locus_separator(std::istream& in, bool& declared);

// A "LocusSeparator" line of the copy (`read_by_project_reader`: one the
// run's reader of the whole file takes) declaring the separator made blanks:
// made "LocusSeparator=WHITESPACE" (cleaner::rewrite_locus_separator).
void rewrite_copy_locus_separator(std::string& line, char separator, bool declared, bool read_by_project_reader);

// The lines of the copy of a project file that a run reads, one at a time,
// made in memory as the cleaner writes them, no file written: for the
// readers that read a project as a run does without its copy (the window's
// outline). Line k of the copy is line k of the file; after the file's last
// line the copy holds two empty ones.
class CopiedLines {
 public:
  // `in` at the start of the file, opened in binary mode; a byte-order mark
  // is passed over. Read first up to the separator's declaration, then from
  // the start again, so `in` must seek.
  explicit CopiedLines(std::istream& in);
  // The same with the separator known (copy_locus_separator).
  CopiedLines(std::istream& in, char separator, bool declared);

  // Moves to the next line of the copy; false past its last.
  bool next();
  // The line as the copy holds it, and as the file holds it (without its line
  // end and the carriage returns before it; empty for the copy's last two).
  const std::string& copied() const { return copied_; }
  const std::string& as_written() const { return written_; }
  // Its number, from 1.
  long number() const { return number_; }
  // The first header of the copy's lines so far that the run refuses before
  // it reads any section (first_refused_header).
  const RefusedHeader& first_refused_header() const { return headers_.first(); }

 private:
  std::istream& in_;
  char separator_ = ' ';
  bool declared_ = true;
  RefusedHeaderWatch headers_;
  std::string written_;
  std::string copied_;
  long number_ = 0;
  bool last_given_ = false;
};
