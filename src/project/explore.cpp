// Explore mode: a quick pass over a project file that reads its profile, the
// names of its samples and the groups of its genetic structure as a run
// reads them, from the text a run reads (its cleaner's copy of the lines,
// made in memory), the structure by the run's own reader, without the sample
// data, and writes them into three small text files for the window: "kav_pro.txt" (the
// profile, in the core folder), "samples.txt" and "groups.txt" (in the
// working folder). The profile shows the number of groups and the haplotype
// list where a run takes them, from the structure and the list's section.
// Each file is written only as a regular file: a link, a pipe or a device at
// its name, or another user's file with other names (a hard link), is left
// alone, and the pass fails, the log and stderr saying why.
#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "project/cleaner.h"
#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "project/line_rules.h"
#include "project/project.h"
#include "project/sample_blocks.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "project/structure.h"
#include "project/token_sections.h"
#include "settings/run_globals.h"

namespace {

const char* const kGroupsFile = "groups.txt";
const char* const kSamplesFile = "samples.txt";
const char* const kProfileFile = "kav_pro.txt";

// The profile as "value=Key;" lines.
void write_profile(std::ostream& out, const ProfileSettings& p) {
  out << p.Title << "=Title;\n";
  out << p.NbSamples << "=NbSamples;\n";
  out << p.NbGroups << "=NbGroups; \n";
  out << p.GenotypicData << "=GenotypicData;\n";
  out << p.GameticPhase << "=GameticPhase;\n";
  if (const char* type = data_type_name(p.DataType)) out << type << "=DataType;\n";
  switch (p.LocusSeparator) {
    case 0:
      out << "NONE";
      break;
    case ' ':
      out << "WHITESPACE";
      break;
    case '\t':
      out << "TAB";
      break;
    default:
      out << p.LocusSeparator;
  }
  out << "=LocusSeparator;\n";
  out << p.MissingData << "=MissingData;\n";
  out << p.DistMatLabel << "=DistMatLabel;\n";
  out << p.UsedHaplList << "=UsedHaplList; \n";
  out << p.ExtHaplFile << "=ExtHaplFile; \n";
  out << p.Interleave << "=Interleave; \n";
  out << p.IndividualLevel << "=IndividualLevel;\n";
  out << p.Frequency << "=Frequency; \n";
  out << p.RecessiveData << "=RecessiveData; \n";
  out << p.RecessiveAllele << "=RecessiveAllele;\n";
  out << p.GivenDistMat << "=GivenDistMat; \n";
  out << p.EpsilonValue << "=EpsilonValue;\n";
  out << p.FrequencyThreshold << "=FrequencyThreshold;\n";
}

// How the sentences name an explore file: its path in the core folder, or
// its name in the working folder.
std::string explore_file_shown(const std::string& name, const char* folder) {
  return "\"" + (folder ? folder + name + "\"" : name + "\" of the current folder");
}

// An explore file left unwritten, with `what` became of it: said once a
// run, as the pass after a failure ("error" into "kav_pro.txt") and later
// projects meet the same name again.
void say_unwritten(const std::string& name, const char* folder, const std::string& what) {
  if (note_left_unwritten(std::string(folder ? folder : "") + name))
    log_and_report("\tThe explore file " + explore_file_shown(name, folder) + what);
}

// Opens `name` (in the core folder `folder` when given, else in the working
// folder) to be written anew. False, after the sentence that names it, when
// it is left alone or cannot be opened.
bool open_explore_file(OutputFile& out, const std::string& name, const char* folder = nullptr) {
  std::string left_alone;
  if (open_regular_output(out, std::string(folder ? folder : "") + name, std::ios::out | std::ios::trunc, false,
                          &left_alone) == 1)
    return true;
  say_unwritten(name, folder, " is not written" + not_opened_reason(out, left_alone));
  return false;
}

// Closes an explore file: false, after the sentence that names it, when a
// write did not reach it.
bool close_explore_file(OutputFile& out, const std::string& name, const char* folder = nullptr) {
  int error = 0;
  if (close_output(out, error)) return true;
  say_unwritten(name, folder, " could not be written completely" + errno_reason(error));
  return false;
}

// "samples.txt" after its file is open: the number of samples a run reads
// from the samples section that follows in `in` (KeptSamples), then each
// one's name, as the run names it, in lower case. The stream is left at the
// line that ends the section (the header of the structure or of the Mantel
// section), for the search of the next header. A number of samples other
// than NbSamples (`announced`) is said as a run says it.
void write_sample_names(std::istream& in, int announced, std::ostream& out, std::vector<std::string>* kept_names) {
  KeptSamples kept;
  std::string line;
  for (;;) {
    const std::streampos start = in.tellg();
    if (!std::getline(in, line)) break;
    if (kept.next(line) == SamplesLine::END) {
      in.clear();
      in.seekg(start);
      break;
    }
  }
  in.clear();
  const std::vector<std::string>& names = kept.names();
  out << names.size() << '\n';
  for (const std::string& name : names) {
    my_string lower(name.c_str());
    lower.to_lower();
    out << lower << '\n';
  }
  if (static_cast<std::size_t>(announced) != names.size()) {
    message_log.print_message(WARNING, "Samples::explore()", 95);
    log_line("Warning: " + std::to_string(names.size()) + " samples are actually listed in project file, while " +
             std::to_string(announced) + " are defined in the [Profile] section");
  }
  if (kept_names) *kept_names = names;
}

// The name of the haplotype list whose section follows in `in`, read into
// `list` as a run reads it: its "HaplListName" line (the last one given).
// The lines of the list itself are data, passed over up to the line that
// closes it, as the run's list reader takes them. The stream is left at the
// next line a run takes for a header, or at the end. True when a name was
// read.
bool read_list_name(std::istream& in, Haplo_DB& list) {
  bool named = false;
  int number = line_at(in) - 1;
  bool in_list = false;
  std::string line;
  for (;;) {
    const std::streampos start = in.tellg();
    if (!std::getline(in, line)) break;
    ++number;
    const std::string text = line_text(line);
    my_string upper(text.c_str());
    upper.upper_in_place();
    if (header_on_line(std::string_view(upper.text)) >= Section::DATA ||
        (in_list && Haplo_DB::ends_list(upper.text))) {
      in.clear();
      in.seekg(start);
      return named;
    }
    if (in_list) {
      in_list = text.find('}') == std::string::npos;
      continue;
    }
    const LineKind kind = line_kind(std::string_view(upper.text));
    if (kind == LineKind::HAPL_LIST_NAME) {
      read_hapl_list_name_line(list.list_name, my_string(text.c_str()), number, "Project::explore()");
      named = true;
    } else if (kind == LineKind::HAPL_LIST) {
      in_list = !upper.contains("EXTERN");
    }
  }
  in.clear();
  return named;
}

// Passes over the lines of a section this pass takes nothing more from (a
// matrix's rows, a Mantel section), up to the next line a run takes for a
// header, where the stream is left, or to the end.
void pass_over_section(std::istream& in) {
  std::string line;
  for (;;) {
    const std::streampos start = in.tellg();
    if (!std::getline(in, line)) break;
    my_string upper(line_text(line).c_str());
    upper.upper_in_place();
    if (header_on_line(std::string_view(upper.text)) >= Section::DATA) {
      in.seekg(start);
      return;
    }
  }
  in.clear();
}

bool is_alnum(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

int Project::explore(const char* core_folder_path) {
  const char* const function = "Project::explore()";
  distance_matrix.matrix_name = "none";
  // Each pass starts from the defaults, so that a project of a run file
  // never shows a value of the project explored before it.
  settings* const run_settings = profile.RunSettings;
  profile.set_defaults();
  profile.RunSettings = run_settings;
  structure.clear();
  haplotype_list.reset();
  bool list_named = false;
  // The samples a run keeps, under the names it gives them, for the groups.
  std::vector<std::string> sample_names;
  {
    OutputFile groups;
    if (!open_explore_file(groups, kGroupsFile)) return 0;
    groups << "0\n";
    if (!close_explore_file(groups, kGroupsFile)) return 0;
  }

  // The text a run reads: the lines of its cleaner's copy (comments gone,
  // blanks folded, one line a line of the file), made in memory.
  cleaner cleaned;
  std::string text;
  if (!cleaned.clean_text(CurrentProjectPath, text)) {
    if (!cleaned.Refusal.empty()) log_and_report("\t" + cleaned.Refusal);
    message_log.print_message(ERROR, function, 126);
    return 0;
  }
  if (refuse_before_sections(cleaned, function)) return 0;
  std::istringstream ifs(std::move(text));
  log_text("Reading general settings in input file ...\n");
  // The profile a run reads: a line it passes over in [Profile] leaves the
  // keywords below it read. A keyword of the haplotype list or the matrix
  // there is the run's too, and nothing this pass writes.
  if (!profile.read_profile_as_the_run(ifs, ProfileSettings::ProfileReader::EXPLORE)) {
    message_log.print_message(ERROR, function, 127);
    return 0;
  }
  // The copy declares blank-separated loci where the project declares its
  // own separator, which is the one shown.
  if (cleaned.SeparatorDeclared) profile.LocusSeparator = cleaned.LocusSeparator;
  log_text("done ! \n");

  // The sections where the run finds them; a keyword of [Profile] between
  // them is read there, as the run reads it.
  Section reading = Section::NONE;
  int handled = 0;
  for (;;) {
    Section section = Section::NONE;
    std::streampos at;
    if (!next_section_as_the_run(ifs, profile, reading, function, section, at)) return 0;
    if (section == Section::NONE) {
      if (handled == 0) {
        message_log.print_message(ERROR, function, 128);
        return 0;
      }
      break;
    }
    // A "[Data]" line given again before the samples, which a run passes over.
    if (section == Section::DATA) continue;
    reading = std::max(reading, section);
    switch (section) {
      case Section::DISTANCE_MATRIX:
        log_text("\tReading distance matrix ...\n");
        distance_matrix.explore_settings(ifs);
        pass_over_section(ifs);
        log_text("\tdone ! \n");
        break;
      case Section::SAMPLES:
        log_text("\tExploring Samples...\n");
        if (!samples.explore(ifs, *this, &sample_names)) return 0;
        log_text("\tdone ! \n");
        break;
      case Section::STRUCTURE: {
        log_text("\tExploring genetic structure...\n");
        int line_number = line_at(ifs) - 1;
        my_string line;
        if (!structure.explore(ifs, kGroupsFile, sample_names, line_number, line)) return 0;
        log_text("\tdone ! \n");
        // The run's reader ends the section at a Mantel header, the line it read last.
        line.upper_in_place();
        if (line.contains("[MANTEL]")) {
          reading = Section::MANTEL;
          if (++handled > 4) {
            message_log.print_message(ERROR, function, 131);
            return 0;
          }
          pass_over_section(ifs);
        }
        break;
      }
      case Section::HAPLOTYPE_DEFINITION:
        if (read_list_name(ifs, haplotype_list)) list_named = true;
        break;
      default:
        // The Mantel section holds nothing to show.
        pass_over_section(ifs);
        break;
    }
    if (++handled > 4) {
      message_log.print_message(ERROR, function, 131);
      return 0;
    }
  }
  log_text("done ! \n");
  // A run takes no group count or haplotype list from [Profile]: the
  // structure gives the one, the name in the list's section the other.
  profile.NbGroups = structure.NbGroups;
  if (list_named) profile.UsedHaplList = haplotype_list.list_name;

  OutputFile out;
  const char* const core_folder = core_folder_path ? core_folder_path : "";
  if (!open_explore_file(out, kProfileFile, core_folder)) return 0;
  write_profile(out, profile);
  return close_explore_file(out, kProfileFile, core_folder) ? 1 : 0;
}

void Project::signal_explore_error() {
  OutputFile out;
  if (!open_explore_file(out, kProfileFile, CoreFolder)) return;
  out << "error\n";
  close_explore_file(out, kProfileFile, CoreFolder);
}

int Samples::explore(std::istream& in, Project& project, std::vector<std::string>* names) {
  OutputFile out;
  if (!open_explore_file(out, kSamplesFile)) return 0;
  write_sample_names(in, project.profile.NbSamples, out, names);
  return close_explore_file(out, kSamplesFile) ? 1 : 0;
}

void DistMat::explore_settings(std::istream& in) {
  matrix_name = "none";
  my_string keyword;
  while (get_keyword(in, keyword)) {
    if (!is_project_keyword(keyword)) {
      message_log.print_message(WARNING, "DistMat::get_settings( ifstream& ifs)", 23);
      return;
    }
    if (std::string_view(keyword.text) != "matrixdata") {
      my_string value;
      get_quoted_as_the_run(in, value);
      continue;
    }
    matrix_name = "Defined In project file";
    // Up to the first character of the value: blanks, line ends and comment
    // lines are passed over.
    int c = in.get();
    while (c != EOF && (c <= ' ' || c >= 127 || c == '#')) {
      if (c == '#') {
        my_string scratch;
        scratch.read_until(in, '\n');
      }
      c = in.get();
    }
    if (c == EOF || !is_alnum(c)) return;
    in.putback(static_cast<char>(c));
    my_string word;
    if (!get_qstring(in, word)) return;
    word.to_upper();
    if (std::string_view(word.text) != "EXTERN") return;
    my_string file_name;
    if (!get_quoted_as_the_run(in, file_name)) return;
    if (file_name.contains_char('"') && file_name.length >= 2) {
      file_name.erase(0, 1);
      file_name.erase(file_name.length - 1, 1);
    }
    matrix_name = file_name;
    return;
  }
}

int Structure::explore(std::istream& in, const my_string& file_name, const std::vector<std::string>& sample_names,
                       int& line_number, my_string& line) {
  OutputFile out;
  if (!open_explore_file(out, file_name.text)) return 0;
  // NbGroups is kept without groups being made: any groups held before go
  // first, so that the count and the arrays never disagree.
  clear();
  NamedGroups read;
  const int explored = read_by_names(in, profile, sample_names, line_number, line, read);
  NbGroups = read.nb_groups;
  // Where the run refuses the project, the groups as far as it read them.
  if (read.nb_groups_found) out << read.nb_groups << '\n';
  for (const std::vector<std::string>& group : read.groups) {
    out << "{\n";
    for (const std::string& name : group) out << name << '\n';
    out << "}\n";
  }
  return close_explore_file(out, file_name.text) ? explored : 0;
}
