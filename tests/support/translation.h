// Test support for conversions through the core program: a project's data
// as the token reader reads it, and a table of conversions run each in a
// program folder of its own, checked by exit status, target, data and log.
// A project written is run too: every project the converter writes must run.
#pragma once

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "project/project.h"
#include "support/acl.h"
#include "support/converter.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace kavr_test {

// A project's data as the token reader sees them: per sample its entries,
// genotypes as their two texts, haplotypes with their counts.
inline std::string project_data(const std::string& path) {
  Project p;
  if (kavr_test::open_project(p, path) != 1) return "(unreadable project)\n";
  auto trimmed = [](const char* text) {
    std::string t(text);
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  };
  std::string data;
  for (int s = 0; s < p.samples.populations.item_count; ++s) {
    const Population& sample = *p.samples.populations.slots[s];
    data += "sample " + std::string(sample.name.text) + "\n";
    for (int k = 0; k < sample.phenotypes.phenotypes.item_count; ++k) {
      const TPhenotype& g = *sample.phenotypes.phenotypes.slots[k];
      data += "  " + std::string(g.name.text) + ": " + trimmed(g.text1.text) + " | " + trimmed(g.text2.text) + "\n";
    }
    for (int k = 0; k < sample.haplotypes.item_count; ++k) {
      const PHaploDef& e = *sample.haplotypes.slots[k];
      data += "  " + std::string(e.definition->id.text) + " x" + std::to_string(e.count) + ": " +
              e.definition->data.text + "\n";
    }
  }
  return data;
}

// 200 haplotypes of 200 loci: some 82 KB of project, 200 KB of GenePop, so
// that a conversion into GenePop writes its new file in several steps.
inline std::string many_loci_project() {
  std::string project =
      "[Profile]\n Title=\"many loci\"\n NbSamples=1\n GenotypicData=0\n DataType=STANDARD\n"
      " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=200\n"
      " SampleData={\n";
  for (int h = 0; h < 200; ++h) {
    project += " h" + std::to_string(h) + " 1";
    for (int l = 0; l < 200; ++l) project += (h >> (l % 8)) & 1 ? " 2" : " 1";
    project += "\n";
  }
  return project + " }\n";
}

// Three samples in three groups, with their distance matrix inline: as a
// Quenzal set "t.grp", the population files "north1.pop" to "north3.pop"
// and the distance file "Defined In project file" beside it, in that order
// (three_lakes_set), the group file last.
inline std::string three_lakes_project() {
  return "[Profile]\n Title=\"lakes\"\n NbSamples=3\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
         " MissingData='?'\n[Data]\n [[DistanceMatrix]]\n MatrixName=\"d\"\n MatrixSize=3\n LabelPosition=LINE\n"
         " MatrixData={\n h1 h2 h3\n 0\n 1 0\n 2 1 0\n }\n"
         " [[Samples]]\n SampleName=\"north\"\n SampleSize=3\n SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }\n"
         " SampleName=\"south\"\n SampleSize=2\n SampleData={\n h1 1 ACGT\n h3 1 TCGA\n }\n"
         " SampleName=\"east\"\n SampleSize=1\n SampleData={\n h2 1 ACGA\n }\n"
         " [[Structure]]\n StructureName=\"three\"\n NbGroups=3\n Group={\n \"north\"\n }\n Group={\n \"south\"\n }\n"
         " Group={\n \"east\"\n }\n";
}
inline const std::vector<std::string>& three_lakes_set() {
  static const std::vector<std::string> files = {"north1.pop", "north2.pop", "north3.pop", "Defined In project file",
                                                 "t.grp"};
  return files;
}

// Runs the projects at `paths` with the standard diversity indices, in one
// run of kavrcore from `folder`; its exit status (0 when every project ran).
inline int run_projects(ProgramFolder& folder, const std::vector<std::string>& paths) {
  const std::string settings_path = folder.dir + "diversity.kzs";
  ProgramFolder::write_settings(settings_path, [](settings& s) { s.TaskNumber = 1; });
  std::vector<std::string> lines = {folder.dir, "use_spe_settings", settings_path};
  for (const std::string& path : paths) lines.insert(lines.end(), {path, "0", "0"});
  lines.push_back("end");
  folder.write_run_file(lines);
  return folder.run();
}
inline int run_project(ProgramFolder& folder, const std::string& path) { return run_projects(folder, {path}); }

// A program folder in which files of "projects" are converted by kavrcore.
class ConversionFolder : public ProgramFolder {
 public:
  std::string projects() const { return dir + "projects/"; }
  // Converts the file `source` of "projects" into `target` there (`more`:
  // the run file's further lines); the exit status.
  int translate(const std::string& from, const std::string& to, const std::string& source, const std::string& target,
                const std::vector<std::string>& more = {}) {
    std::vector<std::string> lines = {dir, "translate", from, to, projects() + source, projects() + target};
    lines.insert(lines.end(), more.begin(), more.end());
    write_run_file(lines);
    return run();
  }
  std::string log() const { return read_whole_file(projects() + "Kavrelin_log.txt"); }
};

struct Finding {
  const char* what;
  const char* from;
  const char* source;  // name in "projects"
  std::string text;    // its content
  const char* to;
  const char* target;
  std::vector<std::string> more;  // the GenePop flag line
  int status;
  // For a target written: its data; else a sentence of the log.
  std::string expected;
  // Further files of the source in "projects" (a Quenzal set), by name.
  std::vector<std::pair<std::string, std::string>> files = {};
  // For a target written: a sentence the log holds too.
  const char* logged = nullptr;
};

// Runs each conversion in a program folder of its own; "<P>" in the run
// file's further lines, the expected data and sentences stands for the
// folder "projects". The projects written then run, all in one run.
inline void expect_findings(const std::vector<Finding>& findings) {
  std::vector<std::unique_ptr<ProgramFolder>> folders;
  std::vector<std::string> written;
  for (const Finding& f : findings) {
    SCOPED_TRACE(f.what);
    ProgramFolder& folder = *folders.emplace_back(std::make_unique<ProgramFolder>());
    const std::string projects = folder.dir + "projects/";
    TempFolder::write(projects + f.source, f.text);
    for (const auto& [name, text] : f.files) TempFolder::write(projects + name, text);
    std::vector<std::string> lines = {folder.dir, "translate", f.from, f.to, projects + f.source, projects + f.target};
    for (const std::string& line : f.more) lines.push_back(kavr_test::replace_all(line, "<P>", projects));
    folder.write_run_file(lines);
    EXPECT_EQ(folder.run(), f.status) << folder.err();
    const std::string target = projects + f.target;
    const std::string log = kavr_test::replace_all(read_whole_file(projects + "Kavrelin_log.txt"), projects, "<P>");
    EXPECT_EQ(std::filesystem::exists(target), f.status == 0) << log;
    EXPECT_FALSE(std::filesystem::exists(folder.dir + "dum_kav.kzp"));
    if (f.status == 0) {
      const bool project = std::string(f.target).ends_with(".kzp");
      const std::string data = project ? project_data(target) : read_whole_file(target);
      EXPECT_EQ(kavr_test::replace_all(data, projects, "<P>"), f.expected) << log;
      if (f.logged) {
        EXPECT_NE(log.find(f.logged), std::string::npos) << log;
      }
      if (project) written.push_back(target);
    } else {
      EXPECT_NE(log.find(f.expected), std::string::npos) << log;
      // Its reason on stderr too, in one line, before the log it names.
      EXPECT_NE(folder.err().find("Kavrelin: the conversion of \"" + projects + f.source + "\" into \"" + target +
                                  "\" failed: "),
                std::string::npos)
          << folder.err();
      EXPECT_NE(folder.err().find("kavrcore: the conversion failed; see " + projects + "Kavrelin_log.txt\n"),
                std::string::npos)
          << folder.err();
      // Reports the log holds before its sentence are not on stderr: it names the log that holds them.
      EXPECT_EQ(folder.err().find("reports above"), std::string::npos) << folder.err();
      if (f.expected.find("(see the reports above)") != std::string::npos) {
        EXPECT_NE(folder.err().find("(see the reports before it in the log \"" + projects + "Kavrelin_log.txt\").\n"),
                  std::string::npos)
            << folder.err();
      }
    }
  }
  if (written.empty()) return;
  ProgramFolder runner;
  EXPECT_EQ(run_projects(runner, written), 0) << runner.err();
}

}  // namespace kavr_test
