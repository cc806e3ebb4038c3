// Project: construction, the structure check of the AMOVA, emptying between
// two projects, the output names of a project file, and the line reader of
// the project file, which walks the file line by line, takes the "[Profile]"
// values and the keyword lines of the haplotype-list and distance-matrix
// sections itself, hands the data blocks and the samples, structure and
// Mantel sections to their readers on the same stream, and checks at the end
// that every required keyword was met; the same reader on the text of a
// project for its outline (explore), the samples' data passed over.
#include "project/project.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "foundation/errors.h"
#include "foundation/line_readers.h"
#include "foundation/markup_escape.h"
#include "foundation/paths.h"
#include "foundation/said.h"
#include "project/cleaner.h"
#include "project/line_rules.h"
#include "project/read_scope.h"
#include "project/section_io.h"
#include "settings/run_globals.h"

Project::Project()
    : allele_db(10, 100),
      temp_population(nullptr),
      start_clock(0),
      elapsed_ms(0),
      allele_db_built(0),
      gametic_lists_made(0),
      run_number(0),
      dist_matrix_computed(0),
      run_possible(0) {}

my_string& Project::get_title() { return profile.Title; }

void remove_locus_separator(Project& project) {
  project.haplotype_list.remove_separator(project.profile.LocusSeparator);
  project.samples.clear_locus_separator();
  project.profile.LocusSeparator = 0;
  project.haplotype_list.profile.LocusSeparator = 0;
  project.distance_matrix.profile.LocusSeparator = 0;
  project.structure.profile.LocusSeparator = 0;
}

void Project::drop_separator_of_gametes(std::ostream* result) {
  if ((profile.DataType != DNA_DATA && profile.DataType != RFLP_DATA) || profile.LocusSeparator == 0) return;
  remove_locus_separator(*this);
  if (result) *result << "\nWarning: For convenience, the locus separator has been removed\n-------\n\n";
  log_text("\nWarning: For convenience, the locus separator has been removed\n\n");
}

int Project::IsAmovaStructure() {
  const char* const name = "Project::IsAmovaStructure()";
  int usable = 1;
  // Without groups no sample can be in one: "no samples have been defined" would deny the samples the project
  // holds. What is missing is the section, and where it goes.
  if (structure.NbSamplesInGroups == 0 && structure.NbGroups > 0) {
    message_log.print_message(WARNING, name, 123);
    usable = 0;
  }
  if (structure.NbGroups == 0) {
    const int held = samples.populations.item_count;
    const std::string held_words =
        held > 1 ? "its " + std::to_string(held) + " samples" : held == 1 ? "its sample" : "its samples";
    log_and_page_line("\tThe project defines no genetic structure: it holds no [[Structure]] section, which an AMOVA "
                      "needs. Add one after the samples in [Data] that puts " + held_words +
                      " into groups: StructureName = \"...\", NbGroups = the number of groups, then a line Group = "
                      "{ \"sample\" ... } for each group.");
    message_log.print_message(WARNING, name, 124);
    usable = 0;
  }
  // An empty structure has already been refused; one group per sample is a
  // fault of a structure that has groups.
  if (structure.NbGroups > 0 && structure.NbSamplesInGroups == structure.NbGroups &&
      structure.NbSamplesInGroups != 1) {
    message_log.print_message(WARNING, name, 125);
    usable = 0;
  }
  return usable;
}

void Project::clean_up() {
  distance_matrix.reset();
  // The groups point at the samples: they go first.
  structure.clear();
  // The structure keeps its name through clear; a later project whose
  // section names none must not show this one's.
  structure.StructureName = "";
  samples.flush_populations();
  haplotype_list.reset();
  allele_db.clear();
  // A Mantel section counts its matrices from what the record holds, so the
  // next project must find the record as built.
  mantel.reset();
  message_log.echo_stream = nullptr;
  // The converter's temporary files lie in the program folder and are
  // removed by the converter: the working folder is the user's.
}

void Project::set_output_names() {
  my_string base(CurrentProjectPath);
  remove_extension(base);
  const my_string result = base + ".htm";
  const my_string backup = base + ".bac";
  const my_string folder(path_folder(result.text).c_str());
  // The folder is a prefix of the project path and always fits; the two
  // names may outgrow their fields by an extension. A cut name would point
  // elsewhere, so it is left empty and reported.
  auto store = [](char* field, const my_string& name) {
    if (name.length > SETTINGS_NAME_ROOM) {
      field[0] = '\0';
      log_line("\t" + name_too_long(name.text));
      message_log.print_message(ERROR, "Project::set_output_names()", 126);
      return;
    }
    std::snprintf(field, SETTINGS_NAME_ROOM + 1, "%s", name.text);
  };
  store(calc_settings.ResultFileName, result);
  store(calc_settings.BackupFileName, backup);
  store(calc_settings.ProjectFolder, folder);
}

namespace {

const char* const kReader = "Project::newOpen()";

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One read of a project file: the stream, the line buffer and its upper-case
// copy, the line counter, and the found flag of every keyword.
class ProjectReader {
 public:
  // A run's reading of the project file named by CurrentProjectPath.
  explicit ProjectReader(Project& project) : p_(project), scope_(ReadScope::RUN), in_(file_) {}
  // The outline's reading of `text`, the lines a run reads (its cleaner's
  // copy of the project) from their first.
  ProjectReader(Project& project, std::istream& text) : p_(project), scope_(ReadScope::OUTLINE), in_(text) {}

  int read();
  // The outline: `outline` gets what the reading met.
  int read_outline(Project::Outline& outline);

 private:
  // What a handled line asks of the loop.
  enum Outcome { GO_ON, FAIL };

  Outcome handle_line();
  Outcome dispatch();
  Outcome structure_and_mantel();
  Outcome haplotype_header();
  Outcome haplotype_list_name();
  Outcome haplotype_list();
  Outcome matrix_header();
  Outcome matrix_name();
  Outcome matrix_size();
  Outcome label_position();
  Outcome matrix_data();
  Outcome make_matrix(std::istream& data);
  Outcome samples_section();
  int read_lines();
  int end_checks();
  bool outline() const { return scope_ == ReadScope::OUTLINE; }
  // A line on the reading's progress: a run's `run_line`, timed; an
  // outline's `outline_text` (none: nothing), as explore says its progress.
  void progress(std::string_view run_line, std::string_view outline_text = {}) const {
    const std::string_view text = outline() ? outline_text : run_line;
    if (text.empty()) return;
    if (outline())
      log_text(text);
    else
      log_line(text);
  }
  // An outline reads no external file: the name on an EXTERN line of the
  // project is judged as a run judges it before opening the file. 1 when
  // it may be read; 0 after the reports.
  int extern_name_judged(const char* keyword_text, int error_number, my_string& name);

  // Nothing more of the file is read: the loop ends at its next test.
  void close_input() { end_reading(in_); }
  // The sentence of a matrix whose size cannot be allocated, at its
  // MatrixSize line.
  void say_matrix_too_big() const {
    say_error({}, matrix_size_line_, matrix_too_big_, "\t" + matrix_too_big_);
  }
  // The name on an EXTERN line; 0 after the reports when it has none.
  int read_extern_name(const char* keyword_text, int error_number, my_string& name);
  // The file named on an EXTERN line; 0 after the reports when it has no
  // readable name or cannot be opened.
  int open_extern(std::ifstream& file, const char* keyword_text, int error_number, my_string& name);

  Project& p_;
  const ReadScope scope_;
  std::ifstream file_;
  // The lines read: the file, or the text of an outline.
  std::istream& in_;
  my_string line_;
  my_string upper_;
  int line_number_ = 0;
  bool cut_short_ = false;
  // The last of the samples, structure and Mantel sections begun: the lines
  // after it belong to it.
  Section reading_ = Section::NONE;
  // The size of the last MatrixSize line, made into the matrix when its data
  // come, and the sentence that names that line if the matrix cannot be made.
  int matrix_rows_ = 0;
  int matrix_size_line_ = 0;
  // Whether the [[DistanceMatrix]] section being read gave its size; the
  // first line in it of a word that is no keyword of it, and the word.
  bool section_size_given_ = false;
  int matrix_unknown_line_ = 0;
  std::string matrix_unknown_word_;
  std::string matrix_too_big_;
  // Where the last matrix's data come from, as an outline names it.
  std::string matrix_source_ = "none";
  Clock::time_point start_;

  struct {
    bool profile = false, title = false, nb_samples = false, data_type = false, genotypic_data = false,
         locus_separator = false, gametic_phase = false, recessive_data = false, recessive_allele = false,
         missing_data = false, frequency = false, frequency_threshold = false, epsilon_value = false,
         comp_dist_matrix = false;
    bool data = false, haplotype_definition = false, hapl_list_name = false, hapl_list = false;
    bool distance_matrix = false, matrix_name = false, matrix_size = false, label_position = false,
         matrix_data = false;
    bool samples = false, sample_name = false, sample_size = false, sample_data = false;
    bool structure = false, structure_name = false, nb_groups = false, individual_level = false, group = false;
    bool mantel = false, mantel_matrix_size = false, ymatrix = false, matrix_number = false,
         ymatrix_labels = false, dist_mat_mantel = false, used_ymatrix_labels = false;
  } found_;
};

// What a run refuses of a project before it reads a section (refuse_before_sections), from what was found of it.
int refuse_before_sections(const std::optional<std::string>& old_mac, const std::optional<cleaner::NulByte>& nul,
                           const std::optional<cleaner::EmptyFile>& empty, const RefusedHeader& header,
                           const char* function) {
  if (old_mac) {
    const std::string words = std::string(kOldMacLineEnds) + " Aborting reading project.";
    if (old_mac->empty())
      say_project_error(1, words);
    else
      say_error(*old_mac, 1, words, "\tLine 1 of \"" + escaped_control_bytes(*old_mac) + "\": " + words);
    message_log.print_message(ERROR, function, 100);
    return 1;
  }
  // The run's copy holds the lines one for one, a NUL byte too, which would
  // end its line's text wherever a reader met it: its line is named here, in
  // the project or in an external file, before any reader takes it short.
  if (nul) {
    const std::string words =
        "Line " + std::to_string(nul->line) +
        (nul->file.empty() ? std::string() : " of \"" + escaped_control_bytes(nul->file) + "\"") + " " + nul->holds();
    say_error(nul->file, nul->line, words, "\t" + words);
    message_log.print_message(ERROR, function, 100);
    return 1;
  }
  // So too the line naming a matrix's or a sample's file that holds nothing,
  // which the conversions refuse there in the same words.
  if (empty) {
    say_error({}, empty->line, empty->said(), "\t" + empty->said());
    message_log.print_message(ERROR, function, empty->error_number);
    return 1;
  }
  // A header that no reader takes as it stands would be passed over where
  // it lies: it is refused at its line before any section is read (in the
  // run's copy, as its cleaner found it in the lines it wrote).
  if (header.line > 0) {
    say_project_error(header.line, header.why + " Aborting reading project.");
    message_log.print_message(ERROR, function, 104);
    return 1;
  }
  return 0;
}

}  // namespace

int refuse_before_sections(const cleaner& cleaned, const char* function) {
  return refuse_before_sections(cleaned.FirstOldMacFile, cleaned.FirstNul, cleaned.FirstEmpty,
                                cleaned.FirstRefusedHeader, function);
}

namespace {

int ProjectReader::read() {
  p_.dist_matrix_computed = 0;
  open_input(file_, CurrentProjectPath);
  if (!file_.is_open()) {
    message_log.print_message(WARNING, kReader, 126);
    return 0;
  }
  log_line("Reading input file ...");
  start_ = Clock::now();
  // Lines ended by a carriage return alone would all be read as line 1: the
  // project's, or an external file's, of which the run's copy makes one line.
  // The copy itself holds no carriage return (its lines are normalised): the
  // cleaner judged the files it copied.
  const bool copy = cleaner::made_copy(CurrentProjectPath);
  const std::optional<std::string> old_mac = !copy && old_mac_line_ends(in_)
                                                 ? std::optional<std::string>("")
                                                 : cleaner::old_mac_file_of(CurrentProjectPath);
  const std::optional<cleaner::NulByte> nul = cleaner::nul_byte_of(CurrentProjectPath);
  const std::optional<cleaner::EmptyFile> empty = cleaner::empty_file_of(CurrentProjectPath);
  // The headers of a file read as written are judged only where nothing before refuses it.
  const std::optional<RefusedHeader> told = copy ? cleaner::refused_header_of(CurrentProjectPath) : std::nullopt;
  const RefusedHeader header = told ? *told : old_mac || nul || empty ? RefusedHeader{} : first_refused_header(in_);
  if (refuse_before_sections(old_mac, nul, empty, header, kReader)) return 0;
  return read_lines();
}

int ProjectReader::read_outline(Project::Outline& outline) {
  p_.dist_matrix_computed = 0;
  progress({}, "Reading general settings in input file ...\n");
  start_ = Clock::now();
  const int read = read_lines();
  outline.samples = found_.samples;
  outline.structure = found_.structure;
  outline.list_named = found_.hapl_list_name;
  outline.matrix_source = matrix_source_;
  return read;
}

int ProjectReader::read_lines() {
  while (in_.good())
    if (handle_line() == FAIL) return 0;
  // The reading ends after an unreadable value: the rest of the file,
  // samples or sections included, was never read.
  cut_short_ = reading_ended(in_);
  // Otherwise the stream stops short of the end of the file only at a line
  // longer than a line buffer, here or in a section reader: nothing after it
  // was read.
  if (!cut_short_ && line_was_cut(in_, line_number_, kReader, 101)) return 0;
  return end_checks();
}

ProjectReader::Outcome ProjectReader::handle_line() {
  line_.getline(in_);
  upper_ = line_;
  upper_.upper_in_place();
  ++line_number_;
  strip_comment(line_);
  strip_comment(upper_);
  if (upper_.contains("[PROFILE]")) found_.profile = true;
  if (dispatch() == FAIL) return FAIL;
  return structure_and_mantel();
}

ProjectReader::Outcome ProjectReader::dispatch() {
  using K = ProfileSettings;
  auto profile_line = [&](K::LineKeyword keyword, bool& flag) {
    flag = true;
    if (p_.profile.read_profile_line(keyword, line_, upper_, line_number_)) return GO_ON;
    close_input();  // only an unreadable "NbSamples" gets here
    return FAIL;
  };
  // Past the samples, a header of a section that cannot follow them is
  // refused at its line, never read after them or passed over.
  if (reading_ != Section::NONE &&
      refuses_section_header(std::string_view(upper_.text), std::string_view(line_.text), reading_, line_number_,
                             kReader))
    return FAIL;
  using L = LineKind;
  switch (line_kind(std::string_view(upper_.text))) {
    case L::NONE:
      if (found_.profile && !found_.data) {
        // A misspelt keyword of [Profile] leaves its default: said at its line.
        warn_unknown_keyword(line_.text, line_number_, Section::PROFILE, kReader);
        // An outline shows the keywords of [Profile] that no run reads.
        if (outline()) p_.profile.read_shown_keyword_line(std::string_view(line_.text));
      }
      // One of the matrix's may be the size its data then lack.
      if (found_.distance_matrix && !found_.samples && matrix_unknown_line_ == 0 &&
          !keyword_as_written(std::string_view(line_.text)).empty()) {
        matrix_unknown_line_ = line_number_;
        matrix_unknown_word_ = keyword_as_written(std::string_view(line_.text));
      }
      return GO_ON;
    case L::TITLE:
      return profile_line(K::LINE_TITLE, found_.title);
    case L::NB_SAMPLES:
      return profile_line(K::LINE_NB_SAMPLES, found_.nb_samples);
    case L::DATA_TYPE:
      return profile_line(K::LINE_DATA_TYPE, found_.data_type);
    case L::GENOTYPIC_DATA:
      return profile_line(K::LINE_GENOTYPIC_DATA, found_.genotypic_data);
    case L::LOCUS_SEPARATOR:
      return profile_line(K::LINE_LOCUS_SEPARATOR, found_.locus_separator);
    case L::GAMETIC_PHASE:
      return profile_line(K::LINE_GAMETIC_PHASE, found_.gametic_phase);
    case L::RECESSIVE_DATA:
      return profile_line(K::LINE_RECESSIVE_DATA, found_.recessive_data);
    case L::RECESSIVE_ALLELE:
      return profile_line(K::LINE_RECESSIVE_ALLELE, found_.recessive_allele);
    case L::MISSING_DATA:
      return profile_line(K::LINE_MISSING_DATA, found_.missing_data);
    case L::FREQUENCY:
      return profile_line(K::LINE_FREQUENCY, found_.frequency);
    case L::COMP_DIST_MATRIX:
      return profile_line(K::LINE_COMP_DIST_MATRIX, found_.comp_dist_matrix);
    case L::FREQUENCY_THRESHOLD:
      return profile_line(K::LINE_FREQUENCY_THRESHOLD, found_.frequency_threshold);
    case L::EPSILON_VALUE:
      return profile_line(K::LINE_EPSILON_VALUE, found_.epsilon_value);
    case L::DATA_HEADER:
      // The profile's lines above it are read.
      if (!found_.data) progress({}, "done ! \n");
      found_.data = true;
      return GO_ON;
    case L::HAPLOTYPE_DEFINITION_HEADER:
      return haplotype_header();
    case L::HAPL_LIST_NAME:
      return haplotype_list_name();
    case L::HAPL_LIST:
      return haplotype_list();
    case L::DISTANCE_MATRIX_HEADER:
      return matrix_header();
    case L::MATRIX_NAME:
      return matrix_name();
    case L::MATRIX_SIZE:
      return matrix_size();
    case L::LABEL_POSITION:
      return label_position();
    case L::MATRIX_DATA:
      return matrix_data();
    case L::SAMPLES_HEADER:
      return samples_section();
  }
  return GO_ON;
}

ProjectReader::Outcome ProjectReader::structure_and_mantel() {
  if (upper_.contains("[STRUCTURE]")) {
    found_.structure = true;
    if (!found_.samples || p_.samples.populations.item_count == 0) {
      if (found_.samples) {
        const std::string words = no_samples_refusal(Section::STRUCTURE);
        say_error({}, line_number_, words, words);
      } else {
        say_project_error(line_number_,
                          section_order_refusal(Section::STRUCTURE, reading_, std::string_view(line_.text)));
      }
      message_log.print_message(ERROR, kReader, 172);
      return FAIL;
    }
    reading_ = Section::STRUCTURE;
    const Clock::time_point section_start = Clock::now();
    progress("\tReading genetic structure ...", "\tExploring genetic structure...\n");
    if (!p_.structure.NewReadStructure(in_, p_, p_.samples, line_number_, line_, found_.structure_name,
                                       found_.nb_groups, found_.individual_level, found_.group))
      return FAIL;
    progress("\tdone reading genetic structure! (" + std::to_string(ms_since(section_start)) + " ms)",
             "\tdone ! \n");
    // The structure reader stops at a Mantel header and leaves it in the
    // line buffer (cut at its comment).
    upper_ = line_;
    upper_.upper_in_place();
  }
  if (upper_.contains("[MANTEL]")) {
    found_.mantel = true;
    if (!found_.samples || p_.samples.populations.item_count == 0) {
      if (found_.samples) {
        const std::string words = no_samples_refusal(Section::MANTEL);
        say_error({}, line_number_, words, words);
      } else {
        say_project_error(line_number_, section_order_refusal(Section::MANTEL, reading_, std::string_view(line_.text)));
      }
      message_log.print_message(ERROR, kReader, 196);
      return FAIL;
    }
    reading_ = Section::MANTEL;
    const Clock::time_point section_start = Clock::now();
    progress("\tReading mantel section ...");
    if (!p_.mantel.NewReadMantel(in_, p_, line_number_, line_, found_.mantel_matrix_size, found_.ymatrix,
                                 found_.matrix_number, found_.ymatrix_labels, found_.dist_mat_mantel,
                                 found_.used_ymatrix_labels, scope_))
      return FAIL;
    progress("\tdone ! (" + std::to_string(ms_since(section_start)) + " ms)");
  }
  return GO_ON;
}

ProjectReader::Outcome ProjectReader::haplotype_header() {
  found_.haplotype_definition = true;
  if (!found_.data)
    say_project_warning(line_number_,
                        "HaplotypeDefinition keyword declared before the beginning of the 'Data' section...");
  p_.haplotype_list.profile = p_.profile;
  if (p_.haplotype_list.definitions.item_count > 0) p_.haplotype_list.definitions.Flush();
  return GO_ON;
}

ProjectReader::Outcome ProjectReader::haplotype_list_name() {
  found_.hapl_list_name = true;
  if (!found_.haplotype_definition)
    say_project_warning(line_number_,
                        "HaplListName keyword declared before the beginning of the 'HaplotypeDefinition' section...");
  // An unreadable name ends the reading there; the end checks decide.
  if (!read_hapl_list_name_line(p_.haplotype_list.list_name, line_, line_number_, kReader)) close_input();
  return GO_ON;
}

int ProjectReader::read_extern_name(const char* keyword_text, int error_number, my_string& name) {
  if (readStringContent(line_, name, keyword_text, line_number_)) return 1;
  const std::string words = "No file name between double quotation marks after EXTERN on line " +
                            std::to_string(line_number_) + ". Aborting reading project";
  say_error({}, line_number_, words, "\t" + words);
  message_log.print_message(ERROR, kReader, error_number);
  return 0;
}

int ProjectReader::open_extern(std::ifstream& file, const char* keyword_text, int error_number, my_string& name) {
  return read_extern_name(keyword_text, error_number, name) &&
         open_extern_file(file, my_string(p_.calc_settings.ProjectFolder), name, line_number_, error_number);
}

int ProjectReader::extern_name_judged(const char* keyword_text, int error_number, my_string& name) {
  return read_extern_name(keyword_text, error_number, name) && extern_name_usable(name, line_number_, error_number);
}

ProjectReader::Outcome ProjectReader::haplotype_list() {
  found_.hapl_list = true;
  if (!found_.haplotype_definition) {
    say_project_error(line_number_,
                      "HaplList keyword declared before the beginning of the 'HaplotypeDefinition' section...\n"
                      "\t Stopping reading input file!");
    // A refused file always carries a numbered report.
    message_log.print_message(ERROR, kReader, 41);
    return FAIL;
  }
  const Clock::time_point section_start = Clock::now();
  progress("Reading Haplotype List ...");
  int result;
  if (line_.contains("EXTERN") && outline()) {
    my_string name;
    if (!extern_name_judged("Extern haplotype list", 36, name)) return FAIL;
    result = 1;
  } else if (line_.contains("EXTERN")) {
    std::ifstream file;
    my_string name;
    std::string copy;
    if (!open_extern(file, "Extern haplotype list", 36, name)) return FAIL;
    if (!open_extern_copy(file, name, line_number_, 36, copy)) return FAIL;
    log_line(std::string("\tReading haplotype list in external file \"") + name.text + "\"");
    int file_line = 0;
    result = p_.haplotype_list.NewReadHaplotypeList(file, p_.profile, 1, file_line, name.text);
  } else {
    result = p_.haplotype_list.NewReadHaplotypeList(in_, p_.profile, 0, line_number_);
  }
  if (!result) return FAIL;
  progress("done ! (" + std::to_string(ms_since(section_start)) + " ms)");
  return GO_ON;
}

ProjectReader::Outcome ProjectReader::matrix_header() {
  found_.distance_matrix = true;
  section_size_given_ = false;
  matrix_unknown_line_ = 0;
  p_.distance_matrix.profile = p_.profile;
  if (!found_.data) {
    say_project_error(line_number_,
                      "DistanceMatrix keyword declared before the beginning of the 'Data' section..., "
                      "aborting project reading!");
    message_log.print_message(ERROR, kReader, 23);
    return FAIL;
  }
  return GO_ON;
}

ProjectReader::Outcome ProjectReader::matrix_name() {
  found_.matrix_name = true;
  // An unreadable name ends the reading there; the end checks decide.
  if (!read_matrix_name_line(p_.distance_matrix, line_, line_number_, kReader)) close_input();
  return GO_ON;
}

ProjectReader::Outcome ProjectReader::matrix_size() {
  found_.matrix_size = true;
  section_size_given_ = true;
  int rows = 0;
  if (!p_.distance_matrix.read_size_line(line_, line_number_, kReader, rows, matrix_too_big_)) {
    close_input();
    return FAIL;
  }
  matrix_rows_ = rows;
  matrix_size_line_ = line_number_;
  return GO_ON;
}

// The matrix of the last MatrixSize line, made once its data are at hand and
// only when they can hold it.
ProjectReader::Outcome ProjectReader::make_matrix(std::istream& data) {
  const int n = matrix_rows_;
  matrix_rows_ = 0;
  DistMat& matrix = p_.distance_matrix;
  if (!matrix.data_can_hold(data, n, matrix_size_line_, kReader)) return FAIL;
  try {
    matrix.set_label_count(n);
  } catch (ExceptionType) {
    // The allocation has made its own MEMORY report; say which line asked.
    say_matrix_too_big();
    throw;
  }
  if (matrix.label_count != n) {
    say_matrix_too_big();
    message_log.print_message(MEMORY, kReader, 0);
    return FAIL;
  }
  return GO_ON;
}

ProjectReader::Outcome ProjectReader::label_position() {
  found_.label_position = true;
  return read_label_position_line(p_.distance_matrix, line_, line_number_, kReader) ? GO_ON : FAIL;
}

ProjectReader::Outcome ProjectReader::matrix_data() {
  found_.matrix_data = true;
  // Without its size the matrix would be read as one of no rows, its
  // distances lost: refused at its data, naming a line that may be the size.
  if (!section_size_given_) {
    const std::string unknown =
        matrix_unknown_line_ > 0
            ? ", and \"" + escaped_control_bytes(matrix_unknown_word_) + "\" on line " +
                  std::to_string(matrix_unknown_line_) + " is no keyword of the section, whose line a run passes over"
            : std::string();
    const std::string words = "the matrix's data begin here, but no \"MatrixSize\" line above them gives its number "
                              "of rows" + unknown + ": write \"MatrixSize = \" and the number of rows above "
                              "\"MatrixData\". Aborting reading project.";
    say_project_error(line_number_, words);
    message_log.print_message(ERROR, kReader, 14);
    return FAIL;
  }
  std::ifstream file;
  const bool external = line_.contains("EXTERN");
  my_string name;
  std::string copy;
  progress({}, "\tReading distance matrix ...\n");
  if (external && outline()) {
    if (!extern_name_judged("Extern Distance Matrix ", 200, name)) return FAIL;
    matrix_rows_ = 0;
    matrix_source_ = name.text;
    progress({}, "\tdone ! \n");
    return GO_ON;
  }
  if (external) {
    if (!open_extern(file, "Extern Distance Matrix ", 200, name)) return FAIL;
    if (!open_extern_copy(file, name, line_number_, 200, copy)) return FAIL;
    log_line(std::string("\tReading Distance Matrix in external file \"") + name.text + "\"");
    message_log.print_message(WARNING, kReader, 17);
  }
  matrix_source_ = "Defined In project file";
  const Clock::time_point section_start = Clock::now();
  progress("\tReading distance matrix ...");
  if (matrix_rows_ > 0 && make_matrix(external ? static_cast<std::istream&>(file) : in_) == FAIL) return FAIL;
  int file_line = 0;
  // The sentences name an external file as the user wrote it, never the
  // run's copy of it.
  const int result =
      external ? p_.distance_matrix.ReadDistanceMatrix(file, 1, file_line,
                                                       {name.text, copy.empty() ? nullptr : copy.c_str()})
               : p_.distance_matrix.ReadDistanceMatrix(in_, 0, line_number_, {nullptr, CurrentProjectPath});
  if (!result) {
    log_line("\t\tProblems in reading DistanceMatrix section... aborting reading  project file.\n");
    return FAIL;
  }
  progress("\tdone ! (" + std::to_string(ms_since(section_start)) + " ms)\n", "\tdone ! \n");
  return GO_ON;
}

ProjectReader::Outcome ProjectReader::samples_section() {
  found_.samples = true;
  reading_ = Section::SAMPLES;
  const Clock::time_point section_start = Clock::now();
  progress("\tReading Samples section ...", "\tExploring Samples...\n");
  if (!p_.samples.NewRead(in_, p_.profile, p_.haplotype_list, line_number_, line_, found_.sample_name,
                          found_.sample_size, found_.sample_data, scope_)) {
    log_line("\tProblems in reading Samples section... aborting reading  project file.\n");
    return FAIL;
  }
  // The line at which the samples reader stopped: a structure or Mantel
  // header, or the last line of the file.
  upper_ = line_;
  upper_.upper_in_place();
  progress("\tdone reading Samples section! (" + std::to_string(ms_since(section_start)) + " ms)", "\tdone ! \n");
  return GO_ON;
}

int ProjectReader::end_checks() {
  const ProfileSettings& profile = p_.profile;
  const auto& f = found_;
  enum Kind { REQUIRED, WARNING_ONLY };
  struct Check {
    bool holds;
    Kind kind;
    std::string sentence;  // without its tab and line end
  };
  const Check checks[] = {
      {cut_short_, REQUIRED,
       "Reading stopped at line " + std::to_string(line_number_) +
           ", whose value could not be read: the rest of the project file was ignored. Check your project "
           "file."},
      {!f.profile, REQUIRED, "[PROFILE] section not defined. Check your project file."},
      {!f.nb_samples, REQUIRED,
       "Keyword \"NbSamples\" not found. Undefined number of samples to read. Check your project file."},
      {!f.data_type, REQUIRED, "Keyword \"DataType\" not found. Undefined data type. Check your project file."},
      {!f.genotypic_data, REQUIRED,
       "Keyword \"GenotypicData\" not found. Undefined data type. Check your project file."},
      {!f.locus_separator && profile.DataType != 4, REQUIRED,
       "Keyword \"LocusSeparator\" not found. Check your project file."},
      {!f.gametic_phase && profile.GenotypicData != 0, REQUIRED,
       "Keyword \"GameticPhase\" not found. Undefined gametic phase for genotypic data. Check your project "
       "file."},
      {!f.recessive_allele && profile.RecessiveData != 0, WARNING_ONLY,
       std::string("Keyword \"RecessiveAllele\" not found. Undefined recessive allele for recessive data. "
                   "\t\tUsing default value (") +
           profile.RecessiveAllele.text + "). Check your project file."},
      {!f.missing_data && profile.DataType != 4, WARNING_ONLY,
       std::string("Keyword \"MissingData\" not found. Using default value (\"") + profile.MissingData +
           "\"). Check your project file."},
      {!f.data, REQUIRED, "[DATA] section not defined. Check your project file."},
      {f.haplotype_definition && !f.hapl_list, REQUIRED,
       "Keyword \"HaplList\" not found in Haplotype section. Haplotype list not found. Check your project "
       "file."},
      {f.distance_matrix && !f.matrix_size, REQUIRED,
       "Keyword \"MatrixSize\" not found in Distance Matrix section.Check your project file."},
      {f.distance_matrix && !f.matrix_data, REQUIRED,
       std::string(DistMat::kDataNotFound)},
      {!f.samples, REQUIRED,
       "Section \"Samples\" not found in project. At least one sample needs to be defined. Check your project "
       "file."},
      {f.samples && !f.sample_size, WARNING_ONLY,
       std::string("Keyword \"SampleSize\" not found in Samples section. Sample size is undefined.\n") +
           (profile.GenotypicData != 0 ? "\t\tUsing sum of genotype frequencies. Check your project file."
                                       : "\t\tUsing sum of haplotype frequencies. Check your project file.")},
      {f.samples && !f.sample_data, REQUIRED,
       "Keyword \"SampleData\" not found in Samples section. Sample data is undefined. Check your project "
       "file."},
      {f.structure && !f.nb_groups, REQUIRED, Structure::kNbGroupsNotFound},
      {f.structure && !f.group, REQUIRED, Structure::kGroupNotFound},
      {f.mantel && !f.mantel_matrix_size, REQUIRED,
       "Keyword \"MatrixSize\" not found in Mantel section. Undefined size of matrices to be read. Check your "
       "project file."},
      {f.mantel && !f.matrix_number, REQUIRED,
       "Keyword \"MatrixNumber\" not found in Mantel section. Undefined number of matrices to be read. Check "
       "your project file."},
      {f.mantel && !f.ymatrix_labels, REQUIRED,
       "Keyword \"YMatrixLabels\" not found in Mantel section. Undefined matrix labels. Check your project "
       "file."},
      {f.mantel && !f.dist_mat_mantel, REQUIRED,
       "Keyword \"DistMatMantel\" not found in Mantel section. Undefined matrix data. Check your project "
       "file."},
      {f.mantel && !f.used_ymatrix_labels, REQUIRED,
       "Keyword \"UsedYMatrixLabels\" not found in Mantel section. Undefined matrix labels to be used for "
       "Mantel test. Check your project file."},
  };
  bool complete = true;
  for (const Check& check : checks) {
    if (!check.holds) continue;
    // Only a reading cut short has a line.
    const std::string& words = check.sentence;
    const long line = &check == &checks[0] ? line_number_ : 0;
    // An empty line follows each in the log.
    if (check.kind == REQUIRED) {
      say_error({}, line, words, "\t" + words + "\n");
      complete = false;
    } else {
      say_warning({}, line, words, "\t" + words + "\n");
    }
  }
  progress("done ! (" + std::to_string(ms_since(start_)) + " ms)", complete ? "done ! \n" : "");
  if (!complete) {
    message_log.print_message(ERROR, kReader, 203);
    return 0;
  }
  return 1;
}

}  // namespace

int Project::newOpen() {
  ProjectReader reader(*this);
  return reader.read();
}

int Project::read_outline(std::istream& text, Outline& outline) {
  ProjectReader reader(*this, text);
  return reader.read_outline(outline);
}
