// Explore mode: a quick pass over a project file that reads its profile, the
// names of its samples and the groups of its genetic structure by the run's
// own reader of the project (Project::read_outline), from the text a run
// reads (its cleaner's copy of the lines, made in memory), without the
// samples' data, and writes what that reading kept into three small text
// files for the window: "kav_pro.txt" (the profile, in the core folder),
// "samples.txt" and "groups.txt" (in the working folder). The profile shows
// the number of groups and the haplotype list where a run takes them, from
// the structure and the list's section.
// Each file is written only as a regular file: a link, a pipe or a device at
// its name, or another user's file with other names (a hard link), is left
// alone, and the pass fails, the log and stderr saying why.
#include <ostream>
#include <sstream>
#include <string>

#include "foundation/paths.h"
#include "foundation/errors.h"
#include "project/cleaner.h"
#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "project/project.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "project/structure.h"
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
  samples.flush_populations();
  haplotype_list.reset();
  mantel.reset();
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
  const bool clean = cleaned.clean_text(CurrentProjectPath, text) != 0;
  log_untold_links();
  if (!clean) {
    if (!cleaned.Refusal.empty()) log_and_report("\t" + cleaned.Refusal);
    message_log.print_message(ERROR, function, 126);
    return 0;
  }
  if (refuse_before_sections(cleaned, function)) return 0;
  std::istringstream lines(std::move(text));
  Outline outline;
  const int read = read_outline(lines, outline);
  // What the reading kept, also where the run refuses the project: the
  // samples and the groups as far as it read them.
  int written = (!outline.samples || samples.explore()) && (!outline.structure || structure.explore(kGroupsFile));
  if (read && written) {
    // A run takes no group count or haplotype list from [Profile]: the
    // structure gives the one, the name in the list's section the other.
    profile.NbGroups = structure.NbGroups;
    if (outline.list_named) profile.UsedHaplList = haplotype_list.list_name;
    // The copy declares blank-separated loci where the line the run reads
    // declared the separator it made blanks, which is the one shown.
    if (cleaned.SeparatorDeclared && cleaned.LocusSeparator != 0 && profile.LocusSeparator == ' ')
      profile.LocusSeparator = cleaned.LocusSeparator;
    OutputFile out;
    const char* const core_folder = core_folder_path ? core_folder_path : "";
    written = open_explore_file(out, kProfileFile, core_folder);
    if (written) {
      write_profile(out, profile);
      written = close_explore_file(out, kProfileFile, core_folder);
    }
  }
  // Nothing but the profile, the matrix's source and the number of groups is
  // kept from the pass.
  const int nb_groups = structure.NbGroups;
  structure.clear();
  structure.NbGroups = nb_groups;
  samples.flush_populations();
  haplotype_list.reset();
  mantel.reset();
  distance_matrix.reset();
  distance_matrix.matrix_name = outline.matrix_source.c_str();
  return read && written ? 1 : 0;
}

void Project::signal_explore_error() {
  OutputFile out;
  if (!open_explore_file(out, kProfileFile, CoreFolder)) return;
  out << "error\n";
  close_explore_file(out, kProfileFile, CoreFolder);
}

int Samples::explore() {
  OutputFile out;
  if (!open_explore_file(out, kSamplesFile)) return 0;
  out << populations.item_count << '\n';
  for (int k = 0; k < populations.item_count; ++k) {
    my_string lower(populations[k]->name);
    lower.to_lower();
    out << lower << '\n';
  }
  return close_explore_file(out, kSamplesFile) ? 1 : 0;
}

int Structure::explore(const my_string& file_name) {
  OutputFile out;
  if (!open_explore_file(out, file_name.text)) return 0;
  out << NbGroups << '\n';
  for (int g = 0; Groups && g < NbGroups; ++g) {
    if (GroupSizes[g] == 0) continue;
    out << "{\n";
    for (int k = 0; k < GroupSizes[g]; ++k) out << Groups[g][k]->name << '\n';
    out << "}\n";
  }
  return close_explore_file(out, file_name.text) ? 1 : 0;
}
