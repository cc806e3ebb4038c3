// Project sources that a run reads, through every target format: each
// converts with what the run reads (byte for byte what a project written
// plainly gives, with the run's warnings), its targets read back by the run's
// own reader, or it is refused at the run's line, saying what to change in
// the user's file. Lines planted in the example read alike by the run,
// explore and a conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/imp_exp.h"
#include "foundation/said.h"
#include "settings/run_globals.h"
#include "support/converter.h"
#include "support/fixture_projects.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace kavr_test;

namespace {

// Two samples of DNA haplotypes from a list, in two groups. Its lines: 1
// [Profile], 8 [Data], 11 to 15 the list, 17 to 22 the sample "a", 23 to 28
// the sample "b", 29 to 33 the structure.
const std::string kBase =
    "[Profile]\n"
    "  Title = \"t\"\n"
    "  NbSamples = 2\n"
    "  DataType = DNA\n"
    "  GenotypicData = 0\n"
    "  LocusSeparator = NONE\n"
    "  MissingData = '?'\n"
    "[Data]\n"
    "  [[HaplotypeDefinition]]\n"
    "    HaplListName = \"l\"\n"
    "    HaplList = {\n"
    "      h1 ACGT\n"
    "      h2 ACGA\n"
    "      h3 TCGA\n"
    "    }\n"
    "  [[Samples]]\n"
    "    SampleName = \"a\"\n"
    "    SampleSize = 3\n"
    "    SampleData = {\n"
    "      h1 2\n"
    "      h2 1\n"
    "    }\n"
    "    SampleName = \"b\"\n"
    "    SampleSize = 2\n"
    "    SampleData = {\n"
    "      h1 1\n"
    "      h3 1\n"
    "    }\n"
    "  [[Structure]]\n"
    "    StructureName = \"s\"\n"
    "    NbGroups = 2\n"
    "    Group = { \"a\" }\n"
    "    Group = { \"b\" }\n";

std::string edited(const std::string& from, const std::string& to, std::string text = kBase) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string fixture(const char* name) { return read_whole_file(fs::path(KAVR_TEST_DATA) / "projects" / name); }

const struct Target {
  int code;
  const char* name;
} kTargets[] = {{GENEPOP_FORMAT, "out.gen"},
                {PHYLIP_FORMAT, "out.phy"},
                {MEGA_FORMAT, "out.meg"},
                {BIOSYS_FORMAT, "out.bio"},
                {QUENZAL_FORMAT, "out.grp"}};

// A project source in a folder of its own ("p.kzp", with its external files),
// converted into each target format in a folder of each.
struct Conversions {
  TempFolder tmp;
  std::map<int, Converted> results;

  Conversions(const std::string& project, const std::vector<std::pair<std::string, std::string>>& files) {
    TempFolder::write(tmp.at("p.kzp"), project);
    for (const auto& [name, text] : files) TempFolder::write(tmp.at(name), text);
    for (const Target& t : kTargets) {
      fs::create_directory(tmp.at(t.name) + "_");
      results[t.code] = convert_in(tmp.at(""), PROJECT_FORMAT, source(), t.code, target(t));
    }
  }
  std::string source() const { return tmp.at("p.kzp"); }
  std::string target(const Target& t) const { return tmp.at(t.name) + "_/" + t.name; }
  const std::string& log(int code) const { return results.at(code).log; }
  // Every file the conversion into `t` wrote (a Quenzal set is several),
  // paths masked.
  std::map<std::string, std::string> written(const Target& t) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(tmp.at(t.name) + "_"))
      files[entry.path().filename().string()] = replace_all(read_whole_file(entry.path()), tmp.at(""), "<TMP>/");
    return files;
  }
};

struct Row {
  const char* what;
  std::string project;
  // Read: the project written plainly that reads the same, and a warning of
  // the run's that the log holds (none: it holds no warning). Refused: empty,
  // and the sentence at the run's line ("<TMP>/": the source's folder).
  std::string plainly;
  std::string said;
  std::vector<std::pair<std::string, std::string>> files = {};
};

// The gene copies of all samples as one, alleles renamed by first appearance, as the run's reader reads the
// project (else the converter's).
std::vector<std::vector<GeneCopy>> copies_read(const std::string& path, bool by_the_run) {
  Project p;
  EXPECT_EQ(by_the_run ? read_project_file(p, path) : open_project(p, path), 1) << path;
  return canonical(gene_copies(p, true));
}

// The lines of a log that warn or refuse.
std::vector<std::string> said_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    for (const char* word : {"Warning", "WARNING", "Error", "ERROR"})
      if (line.find(word) != std::string::npos) {
        lines.push_back(line);
        break;
      }
  return lines;
}

TEST(ProjectSources, WhatARunReadsConvertsOrSaysWhatToChange) {
  // The samples with their data inline, without a list: "h3" on line 20.
  const std::string inline_data = edited(
      "      h3 1\n", "      h3 1 TCGA\n",
      edited("      h1 2\n      h2 1\n", "      h1 2 ACGT\n      h2 1 ACGA\n",
             edited("  [[HaplotypeDefinition]]\n    HaplListName = \"l\"\n    HaplList = {\n      h1 ACGT\n"
                    "      h2 ACGA\n      h3 TCGA\n    }\n",
                    "")));
  std::string bracketed = kBase;
  for (const char* name : {"h1", "h2", "h3"}) bracketed = replace_all(bracketed, name, "[" + std::string(name) + "]");
  std::string bracketed_inline = inline_data;
  for (const char* name : {"h1", "h2", "h3"})
    bracketed_inline = replace_all(bracketed_inline, name, "[" + std::string(name) + "]");
  const std::string extra_group = fixture("faults/structure_extra_group.kzp");
  const std::string differing = edited("      h3 1 TCGA\n", "      h3 1 TCG\n", inline_data);
  const std::string write_names =
      " Write each name of a group between double quotation marks, separated by blanks (Group = { \"north\" "
      "\"east\" }). Aborting reading project.\n";
  const std::string two_groups = "    NbGroups = 2\n    Group = { \"a\" }\n    Group = { \"b\" }\n";
  const std::string one_group = "    NbGroups = 1\n";
  const char* const beyond = " declared by \"NbGroups\". This group and the lines after it, up to the next section, "
                             "are ignored.";
  const Row rows[] = {
      {"a sample size with a decimal point", edited("SampleSize = 3", "SampleSize = 3.0"), kBase, ""},
      {"a sample size with an exponent", edited("SampleSize = 3", "SampleSize = 3e0"), kBase, ""},
      {"a sample size with a fraction, cut to a whole number", edited("SampleSize = 3", "SampleSize = 3.5"), kBase,
       ""},
      {"a number of groups with a decimal point", edited("NbGroups = 2", "NbGroups = 2.0"), kBase, ""},
      {"a number of groups in [Profile], which a run passes over",
       edited("  NbSamples = 2\n", "  NbSamples = 2\n  NbGroups = 2.0\n"), kBase, ""},
      {"words after [Profile]", edited("[Profile]\n", "[Profile] of the lakes\n"), kBase, ""},
      // Lines of [Profile] that a run passes over: the keywords below them read all the same.
      {"a note after NbSamples", edited("  NbSamples = 2\n", "  NbSamples = 2\n  // four lakes, sampled in 2019\n"),
       kBase, ""},
      {"notes of every kind among the keywords of [Profile]",
       edited("  GenotypicData = 0\n",
              "  ; x\n  % x\n  GenotypicData = 0\n  (note)\n  - x\n  * note\n  [1] x\n  [Notes] x\n"),
       kBase, ""},
      {"keywords of [Profile] after [Data], which a run reads there",
       edited("[Data]\n", "[Data]\n  // late keywords\n  MissingData = 'N'\n", edited("  MissingData = '?'\n", "")),
       edited("  MissingData = '?'\n", "  MissingData = 'N'\n"), ""},
      {"a misspelt keyword of [Profile], passed over with the run's warning",
       edited("  MissingData = '?'\n", "  MisingData = 'N'\n"), edited("  MissingData = '?'\n", ""),
       "\tWarning in \"<TMP>/p.kzp\", line 7: \"MisingData\" is no keyword of [Profile]; the line is passed over.\n"},
      {"a word of [Profile] that holds a keyword, read as that keyword with the run's warning",
       edited("  MissingData = '?'\n", "  MissingData_old = 'N'\n"), edited("  MissingData = '?'\n", "  MissingData = 'N'\n"),
       "\tWarning in \"<TMP>/p.kzp\", line 7: \"MissingData_old\" is no keyword of [Profile]; the line is read as a "
       "\"MissingData\" line, the keyword the word holds.\n"},
      // The profile a run reads is the one the targets are written from: a keyword of [Profile] after the
      // haplotype list, which a run reads for the project.
      {"a keyword of [Profile] after the haplotype list",
       edited("      h3 TCGA\n    }\n", "      h3 TCGA\n    }\n  MissingData = 'N'\n"),
       edited("  MissingData = '?'\n", "  MissingData = 'N'\n"), ""},
      {"words after a sample's closing brace", edited("h3 1\n    }\n", "h3 1\n    } end\n"), kBase, ""},
      {"words after the list's closing brace", edited("TCGA\n    }\n", "TCGA\n    } end\n"), kBase, ""},
      {"words after a group's closing brace", edited("{ \"b\" }\n", "{ \"b\" } end\n"), kBase, ""},
      {"haplotypes of the list named in brackets", bracketed, bracketed_inline, ""},
      {"a one-line group on the last line, without its line end", kBase.substr(0, kBase.size() - 1), kBase, ""},
      {"a second [Data] line before the samples", edited("  [[Samples]]\n", "[Data]\n  [[Samples]]\n"), kBase, ""},
      {"a group beyond NbGroups", kBase + "    Group = { \"a\" }\n", kBase,
       "\tWarning in \"<TMP>/p.kzp\", line 34: The group is beyond the 2 groups" + std::string(beyond)},
      {"the fixture's group beyond NbGroups", extra_group, extra_group.substr(0, extra_group.rfind("    Group = {")),
       "\tWarning in \"<TMP>/p.kzp\", line 22: The group is beyond the 1 group" + std::string(beyond)},
      // Values between single quotation marks, as a run quotes them.
      {"a structure's name between single quotation marks", edited("StructureName = \"s\"", "StructureName = 's'"),
       kBase, ""},
      {"a list's name between single quotation marks", edited("HaplListName = \"l\"", "HaplListName = 'l'"), kBase,
       ""},
      {"a title between single quotation marks holding double ones",
       edited("Title = \"t\"", "Title = 'say \"t\" } [Data]'"), kBase, ""},
      // Notes between single brackets, which a run passes over.
      {"a note after [Data]", edited("[Data]\n", "[Data]\n[Notes]\n"), kBase, ""},
      {"notes among the keywords of the sections",
       edited("    NbGroups = 2\n", "    NbGroups = 2\n  [field notes]\n",
              edited("    SampleName = \"b\"\n", "  [Notes]\n    SampleName = \"b\"\n",
                     edited("    HaplList = {\n", "  [Notes]\n    HaplList = {\n"))),
       kBase, ""},
      {"a note among a group's names",
       edited("    Group = { \"b\" }\n", "    Group = {\n  [Notes]\n      \"b\" }\n"), kBase, ""},
      // A group's names as the run reads them, or refused at their line.
      {"a group's name between single quotation marks, its brace on the next line",
       edited("    Group = { \"b\" }\n", "    Group = { 'b'\n    }\n"), kBase, ""},
      {"a group's name without quotation marks", edited("Group = { \"b\" }", "Group = { b }"), kBase, ""},
      {"a comment after a group's closing brace", edited("{ \"b\" }\n", "{ \"b\" } // south coast\n"), kBase, ""},
      {"a comma between a group's names",
       edited(two_groups, one_group + "    Group = { \"a\", \"b\" }\n"),
       "",
       "\tError in \"<TMP>/p.kzp\", line 32: Group #1 holds \",\", after \"a\", where a name would begin: a run "
       "reads no name from it." + write_names},
      {"a group's name between single quotation marks beside double ones",
       edited(two_groups, one_group + "    Group = { \"a\" 'b' }\n"),
       "",
       "\tError in \"<TMP>/p.kzp\", line 32: Group #1 holds 'b', after \"a\", between single quotation marks on a line "
       "that holds double ones, where a run takes the names between double quotation marks only." + write_names},
      {"a group's name on the line after its closing brace",
       edited("    Group = { \"a\" }\n", "    Group = { \"a\" }\n      \"c\" }\n"), "",
       "\tError in \"<TMP>/p.kzp\", line 33: a closing brace stands here after the end of Group #1 (its closing brace "
       "on line 32), where it closes no group: the names before it belong to no group. Write the names of each group "
       "between its two braces, after \"Group =\". Aborting reading project.\n"},
      // A brace where the run opens or closes a block, or data on a keyword's line.
      {"a closing brace inside a sample's data",
       edited("      h1 2\n      h2 1\n    }\n", "      h1 2\n    }\n      h2 1\n    }\n"), "",
       "\tError in \"<TMP>/p.kzp\", line 23: a closing brace stands here outside any block of data, after the end of "
       "the data of the sample \"a\" (their closing brace on line 21): the lines between are no sample's data. Remove "
       "the closing brace that ends the data early, or this one. Aborting reading project.\n"},
      {"data on a sample's keyword line", edited("    SampleData = {\n      h1 2\n", "    SampleData = { h1 2\n"), "",
       "\tError in \"<TMP>/p.kzp\", line 19: \"h1 2\" stands on the \"SampleData\" line after its opening brace, where "
       "a run reads no data: begin the sample's data on the line below it. Aborting reading project.\n"},
      {"a note holding a brace, then a misshapen header",
       edited("  [[Structure]]\n", "    see {fig 2\n  [[Structure}}\n"),
       "", "\tError in \"<TMP>/p.kzp\", line 30: \"[[Structure}}\" names no section (write [[Structure]], alone on its "
       "line): the sections of [Data] are [[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] "
       "and [[Mantel]]. Aborting reading project.\n"},
      // A header after the last section, said at its own line.
      {"[[Profile]] after the structure", kBase + "[[Profile]]\n", "",
       "\tError in \"<TMP>/p.kzp\", line 34: \"[[Profile]]\" begins the [Profile] section here, after the "
       "[[Structure]] section, where a run does not read it: a run reads each section once, in this order: "
       "[Profile], [Data], [[HaplotypeDefinition]] and [[DistanceMatrix]] (either first), [[Samples]], [[Structure]], "
       "[[Mantel]]. Move it before [Data]. Aborting reading project.\n"},
      {"[[Data]] after the structure", kBase + "  [[Data]]  # moved\n", "",
       "\tError in \"<TMP>/p.kzp\", line 34: \"[[Data]]\" stands here, after the [[Structure]] section, where a run "
       "does not read it: a run reads each section once, in this order: [Profile], [Data], [[HaplotypeDefinition]] "
       "and [[DistanceMatrix]] (either first), [[Samples]], [[Structure]], [[Mantel]]. [Data] stands once, above "
       "the first section of the data: remove this line, or move it there if no [Data] line stands above that "
       "section. Aborting reading project.\n"},
      // A keyword where the run reads no keyword, named as written at its line.
      {"a keyword's line among a sample's data", edited("      h2 1\n", "      NbLoci = 4\n      h2 1\n"), "",
       "\tError in \"<TMP>/p.kzp\", line 21: The keyword line \"NbLoci = 4\" stands in the data of the sample \"a\", "
       "where a run reads lines of data (a name, its count and its data): a keyword stands outside a sample's braces. "
       "Close the data with \"}\" above it, or remove the line. Aborting reading project.\n"},
      // Keywords where a run passes them over or reads them, read alike, with the run's warnings.
      {"a keyword of the samples in the haplotype list",
       edited("    HaplListName = \"l\"\n", "    HaplListName = \"l\"\n    SampleSize = 3\n"), kBase, ""},
      {"a misspelt sample size", edited("SampleSize = 3", "SampleSiz = 3"), kBase,
       "\tWarning in \"<TMP>/p.kzp\", line 18: \"SampleSiz\" is no keyword of [[Samples]]; the line is passed over.\n"},
      {"a misspelt structure's name", edited("StructureName = \"s\"", "StructurName = \"s\""), kBase,
       "\tWarning in \"<TMP>/p.kzp\", line 30: \"StructurName\" is no keyword of [[Structure]]; the line is passed "
       "over.\n"},
      {"a sample size with a no-break space", edited("SampleSize = 3", "SampleSize\xc2\xa0= 3"), kBase, ""},
      {"a sample size without \"=\"", edited("SampleSize = 3", "SampleSize: 3"), kBase,
       "\tWarning in \"<TMP>/p.kzp\", line 18: Missing equal sign after keyword 'SampleSize'\n"},
      {"the haplotype list in [Profile]",
       edited("  MissingData = '?'\n[Data]\n  [[HaplotypeDefinition]]\n    HaplListName = \"l\"\n",
              "  MissingData = '?'\n  HaplListName = \"l\"\n  HaplotypeDefinition\n",
              edited("    }\n  [[Samples]]\n", "    }\n[Data]\n  [[Samples]]\n")),
       kBase,
       "\tWarning in \"<TMP>/p.kzp\", line 8: HaplListName keyword declared before the beginning of the "
       "'HaplotypeDefinition' section...\n"},
      {"entries of different lengths", differing, "",
       "\tError in \"<TMP>/p.kzp\", line 20: The entry \"h3\" of the sample \"b\", listed on line 20, holds 3 loci where "
       "the entry \"h1\", listed on line 19, holds 4: every entry of a project holds the same number of loci (sites "
       "of a sequence).\n"},
      {"entries of different lengths in an external file",
       edited("    SampleData = {\n      h1 1\n      h3 1 TCGA\n    }\n", "    SampleData = EXTERN \"b.txt\"\n",
              inline_data),
       "",
       "\tError in \"<TMP>/b.txt\", line 2: The entry \"h3\" of the sample \"b\", listed on line 2 of \"b.txt\", holds 3 "
       "loci where the entry \"h1\", listed on line 1 of \"b.txt\", holds 4: every entry of a project holds the same "
       "number of loci (sites of a sequence).\n",
       {{"b.txt", "h1 1\nh3 1 TCG\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Conversions source(row.project, row.files);
    if (row.plainly.empty()) {
      for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        const std::string log = source.log(t.code);
        EXPECT_EQ(source.results.at(t.code).ok, 0) << log;
        EXPECT_NE(log.find(row.said), std::string::npos) << log;
        EXPECT_EQ(log.find("reading the project stops here"), std::string::npos) << log;
        EXPECT_TRUE(source.written(t).empty());
      }
      continue;
    }
    const Conversions plain(row.plainly, row.files);
    for (const Target& t : kTargets) {
      SCOPED_TRACE(t.name);
      // Biosys holds no haplotypes: both are refused by its writer alike.
      const std::string& log = source.log(t.code);
      EXPECT_EQ(source.results.at(t.code).ok, t.code == BIOSYS_FORMAT ? 0 : 1) << log;
      EXPECT_EQ(plain.results.at(t.code).ok, source.results.at(t.code).ok) << plain.log(t.code);
      EXPECT_EQ(source.written(t), plain.written(t));
      if (row.said.empty()) {
        EXPECT_EQ(said_lines(log), said_lines(plain.log(t.code))) << log;
      } else {
        EXPECT_NE(log.find(row.said), std::string::npos) << log;
      }
    }
    // The targets that hold every entry, back into a project that the run reads as the conversion wrote it
    // (the conversion checks it), with the entries the run reads of the source.
    for (const Target& t : {kTargets[0], kTargets[1], kTargets[2]}) {
      SCOPED_TRACE(t.name);
      const std::string back = source.tmp.at(t.name) + "_/back.kzp";
      const auto result = convert_in(source.tmp.at(""), t.code, source.target(t), PROJECT_FORMAT, back);
      ASSERT_EQ(result.ok, 1) << result.log;
      EXPECT_EQ(copies_read(back, false), copies_read(source.source(), true));
    }
  }
}

// What one reader of a project made of it: whether it read it, the groups
// ("{a|b}{c}") and their number, the samples in lower case ("a|b|c"), the
// line of its first refusal (0: none) and the run's warnings, "line: words".
struct Reading {
  int ok = 0;
  std::string groups;
  int nb_groups = 0;
  std::string samples;
  long line = 0;
  std::vector<std::string> warnings;
  // The separator of loci as "kav_pro.txt" writes it ("NONE", "-").
  std::string separator;
};

std::string separator_shown(char separator) {
  return separator == 0 ? "NONE" : separator == ' ' ? "WHITESPACE" : separator == '\t' ? "TAB" : std::string(1, separator);
}

std::string lower_case(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void take_said(const SaidRecord& record, Reading& reading) {
  for (const Said& said : record.said()) {
    if (said.kind == Said::ERROR_SENTENCE && reading.line == 0) reading.line = said.line;
    if (said.kind == Said::WARNING_SENTENCE)
      reading.warnings.push_back(std::to_string(said.line) + ": " + said.words);
  }
}

Reading read_by_the_run(const std::string& path) {
  Reading reading;
  Project project;
  const SaidRecord record;
  reading.ok = read_as_run(project, path);
  take_said(record, reading);
  const Structure& s = project.structure;
  for (int g = 0; s.Groups && g < s.NbGroups; ++g) {
    std::string names;
    for (int k = 0; k < s.GroupSizes[g]; ++k) names += (k ? "|" : "") + std::string(s.Groups[g][k]->name.text);
    reading.groups += "{" + names + "}";
  }
  reading.nb_groups = s.NbGroups;
  reading.separator = separator_shown(project.profile.LocusSeparator);
  for (int k = 0; k < project.samples.populations.item_count; ++k)
    reading.samples += (k ? "|" : "") + lower_case(project.samples.populations[k]->name.text);
  return reading;
}

// The Quenzal group file a conversion writes of the run's reading: each group's samples by their number from 1.
std::string quenzal_groups(const Reading& run) {
  std::vector<std::string> samples;
  std::istringstream names(run.samples);
  for (std::string name; std::getline(names, name, '|');) samples.push_back(name);
  std::string lines;
  std::istringstream groups(run.groups);
  for (std::string group; std::getline(groups, group, '}');) {
    std::istringstream members(group.substr(1));
    for (std::string name; std::getline(members, name, '|');)
      lines += std::to_string(std::find(samples.begin(), samples.end(), lower_case(name)) - samples.begin() + 1) + " ";
    lines += "\n";
  }
  return lines;
}

// Explore of `path` with `folder` as the core and the working folder; the
// groups from its "groups.txt".
Reading explored(const std::string& folder, const std::string& path) {
  Reading reading;
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  {
    LogCapture quiet;
    const SaidRecord record;
    Project project;
    // As the run driver sets them, once the project is made.
    std::snprintf(CoreFolder, sizeof CoreFolder, "%s", folder.c_str());
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    reading.ok = project.explore(CoreFolder);
    take_said(record, reading);
  }
  std::istringstream groups(read_whole_file(folder + "groups.txt"));
  std::string line;
  std::getline(groups, line);  // the number of groups
  while (std::getline(groups, line))
    reading.groups += line == "{" || line == "}" ? line : (reading.groups.back() == '{' ? "" : "|") + line;
  std::istringstream samples(read_whole_file(folder + "samples.txt"));
  std::getline(samples, line);  // the number of samples
  for (int k = 0; std::getline(samples, line); ++k) reading.samples += (k ? "|" : "") + line;
  // Its third line: "2=NbGroups; "; its seventh: "-=LocusSeparator;".
  std::istringstream profile(read_whole_file(folder + "kav_pro.txt"));
  for (int k = 0; k < 3 && std::getline(profile, line); ++k) {}
  reading.nb_groups = std::atoi(line.c_str());
  for (int k = 3; k < 7 && std::getline(profile, line); ++k) {}
  reading.separator = line.substr(0, line.find("=LocusSeparator;"));
  fs::current_path(before);
  return reading;
}

// The example (examples/two_regions.kzp) with `from` replaced by `to`, also
// in every line end ("\n").
std::string example_with(const std::string& from, const std::string& to) {
  static const std::string example = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzp");
  return from.empty() ? example : edited(from, to, example);
}

// A project of tests/data/run with `from` replaced by `to`.
std::string run_fixture_with(const char* name, const std::string& from, const std::string& to) {
  return edited(from, to, read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / name));
}

// A Mantel section relating the example's four samples.
const std::string kMantel =
    "\n  [[Mantel]]\n    YMatrix = \"fst\"\n    MatrixSize = 4\n    MatrixNumber = 2\n"
    "    YMatrixLabels = { \"North harbour\" \"North cliffs\" \"South bay\" \"South point\" }\n"
    "    DistMatMantel = {\n      0\n      5 0\n      40 38 0\n      55 52 12 0\n    }\n"
    "    UsedYMatrixLabels = { \"North harbour\" \"North cliffs\" \"South bay\" \"South point\" }\n";

// `count` samples of one haplotype each, as many groups of one sample.
std::string one_sample_a_group(int count) {
  std::string text = "[Profile]\n  Title = \"many\"\n  NbSamples = " + std::to_string(count) +
                     "\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n[Data]\n"
                     "  [[Samples]]\n";
  for (int k = 0; k < count; ++k)
    text += "    SampleName = \"s" + std::to_string(k) + "\"\n    SampleSize = 2\n    SampleData = {\n      h" +
            std::to_string(k) + " 2 A" + "ACGT"[k % 4] + "G" + "ACGT"[k / 4 % 4] + "\n    }\n";
  text += "  [[Structure]]\n    NbGroups = " + std::to_string(count) + "\n";
  for (int k = 0; k < count; ++k) text += "    Group = { \"s" + std::to_string(k) + "\" }\n";
  return text;
}

// Its groups as Reading writes them.
std::string one_sample_groups(int count) {
  std::string groups;
  for (int k = 0; k < count; ++k) groups += "{s" + std::to_string(k) + "}";
  return groups;
}

// A line planted in a section of the example (or of another project), read by the run, by explore and by a
// conversion into Quenzal: the run's status, groups and line (the line where it refuses; the line of its warning)
// from each, explore's samples and groups files and its number of groups, the conversion's group file (of genotypes,
// its GenePop file), or where the run refuses the line, the conversion's refusal in the run's words at that line.
TEST(ProjectSources, PlantedLinesReadAlikeByTheRunExploreAndAConversion) {
  const std::string both = "{North harbour|North cliffs}{South bay|South point}";
  const std::string group = "    Group = { \"North harbour\" \"North cliffs\" }\n";
  const std::string note = "    // two coasts\n";
  const std::string outside = ", where a run reads no name of the group. Write every name of a group between its two "
                              "braces (Group = { \"north\" \"east\" }). Aborting reading project.";
  const std::string dashed_notes =
      run_fixture_with("dna_dashed_loci.kzp", "    }\n  [[Samples]]\n", "    }\n  [Notes]\n  [[Samples]]\n");
  const std::string matrix_notes =
      run_fixture_with("dna_own_matrix.kzp", "    }\n\n  [[Samples]]\n", "    }\n\n  [Notes]\n  [[Samples]]\n");
  const char* const dashed_groups = "{north|isle}{south}";
  const char* const matrix_groups = "{north|south|isle}";
  // The example with "North harbour" named NH, its group's line `group_line` ("Group = " and what follows).
  const auto nh_beside = [](const std::string& group_line) {
    return replace_all(replace_all(example_with("", ""), "\"North harbour\"", "\"NH\""), "{ \"NH\" \"North cliffs\" }",
                       group_line);
  };
  const std::string nh_after = "Group #1 holds NH, the name of a sample, after its closing brace" + outside;
  const std::string brace_after_data = " on this line, where a conversion reads none: write the \"}\" that closes the "
                                       "data on a line of its own, below their last line.";
  const struct {
    const char* what;
    std::string project;
    int ok;                  // the run's
    long line;               // where the run refuses, or warns
    std::string converter;   // empty: the conversion reads as the run reads; else its refusal at `converter_line`
    long converter_line;
    std::string groups = {};  // the run's when it reads the project; empty: the example's
    // The separator of loci explore shows, the one the run takes; empty: not compared.
    std::string separator = {};
    // Genotypes, which a Quenzal set cannot hold: the project written plainly whose GenePop target the row's equals.
    std::string plainly = {};
  } rows[] = {
      {"the example", example_with("", ""), 1, 0, "", 0},
      // The structure: explore reads it by the run's reader.
      {"a note after NbGroups", example_with("    NbGroups = 2\n", "    NbGroups = 2\n" + note), 1, 0, "", 0},
      {"a note between groups", example_with(group, group + note), 1, 0, "", 0},
      {"a note right after [[Structure]]", example_with("  [[Structure]]\n", "  [[Structure]]\n" + note), 1, 0, "", 0},
      {"[Notes] between groups", example_with(group, group + "    [Notes]\n"), 1, 0, "", 0},
      {"a structure's name between single quotation marks",
       example_with("\"north and south coasts\"", "'north'"), 1, 0, "", 0},
      {"a misspelt StructureName, passed over with the run's warning",
       example_with("StructureName = \"north and south coasts\"", "StructureNam = \"typo\""), 1, 44, "", 0},
      // The samples: a note a run passes over.
      {"a note after a sample's closing brace", example_with("ACGATACGGATCCTAG\n    }\n",
                                                             "ACGATACGGATCCTAG\n    }\n" + note), 1, 0, "", 0},
      {"a note after a SampleName line",
       example_with("\"North harbour\"\n", "\"North harbour\"\n" + note), 1, 0, "", 0},
      {"a note after a SampleSize line", example_with("SampleSize = 8\n", "SampleSize = 8\n" + note), 1, 0, "", 0},
      // A name beside a group's braces is refused; a note after the closing brace is passed over.
      {"a name after a group's closing brace",
       example_with(group, "    Group = { \"North harbour\" } \"North cliffs\"\n"), 0, 46,
       "Group #1 holds \"North cliffs\" after its closing brace" + outside, 46},
      {"a name before a group's opening brace",
       example_with(group, "    Group = \"North harbour\" {\n      \"North cliffs\" }\n"), 0, 46,
       "Group #1 holds \"North harbour\" before its opening brace" + outside, 46},
      {"names between single quotation marks, one after the closing brace",
       example_with(group, "    Group = { 'North harbour' } 'North cliffs'\n"), 0, 46,
       "Group #1 holds 'North cliffs' after its closing brace" + outside, 46},
      {"a note after a group's closing brace", example_with(group, "    Group = { \"North harbour\" \"North cliffs\" } "
                                                                    "// north coast\n"), 1, 0, "", 0},
      // A word there is a note, unless it names a sample ("NH"): refused as a quoted name is.
      {"words after a group's closing brace", example_with(group, "    Group = { \"North harbour\" \"North cliffs\" } "
                                                                 "north coast\n"), 1, 0, "", 0},
      {"a sample's name without quotation marks after a group's closing brace",
       replace_all(replace_all(example_with("", ""), "\"North harbour\"", "\"NH\""), "{ \"NH\" \"North cliffs\" }",
                   "{ \"North cliffs\" } NH"),
       0, 46, "Group #1 holds NH, the name of a sample, after its closing brace" + outside, 46},
      {"a sample's name without quotation marks before a group's opening brace",
       replace_all(replace_all(example_with("", ""), "\"North harbour\"", "\"NH\""), "{ \"NH\" \"North cliffs\" }",
                   "NH { \"North cliffs\" }"),
       0, 46, "Group #1 holds NH, the name of a sample, before its opening brace" + outside, 46},
      // A group's list never takes in the next group's line; the last one runs to the end of the section.
      {"a group unclosed before the next, the number of groups met",
       example_with(group, "    Group = { \"North harbour\"\n    Group = { \"North cliffs\" }\n"), 0, 47, "", 0},
      {"the last group unclosed", example_with("\"South point\" }", "\"South point\""), 1, 0, "", 0},
      // [Data] where a run finds it.
      {"a [Data] line above [Profile]", example_with("[Profile]\n", "[Data]\n[Profile]\n"), 1, 0, "", 0},
      {"a [Data] line after a carriage return", example_with("\n[Data]\n", "\n\r[Data]\n"), 1, 0, "", 0},
      {"a [Data] line after a form feed", example_with("\n[Data]\n", "\n\f[Data]\n"), 1, 0, "", 0},
      {"a [Data] line after a vertical tab", example_with("\n[Data]\n", "\n\v[Data]\n"), 1, 0, "", 0},
      {"a [Data] line after a no-break space", example_with("\n[Data]\n", "\n\xc2\xa0[Data]\n"), 1, 0, "", 0},
      {"lines ended by a line feed and a carriage return", replace_all(example_with("", ""), "\n", "\n\r"), 1, 0, "",
       0},
      // What the run's copy of the lines folds or drops, explore reads alike.
      {"NbGroups with a comment after blanks", example_with("    NbGroups = 2\n", "    NbGroups = 2   # north and south\n"),
       1, 0, "", 0},
      {"NbGroups followed by a blank", example_with("    NbGroups = 2\n", "    NbGroups = 2 \n"), 1, 0, "", 0},
      {"NbGroups followed by a tab", example_with("    NbGroups = 2\n", "    NbGroups = 2\t\n"), 1, 0, "", 0},
      {"a sample's name holding a tab, one blank in its group",
       example_with("SampleName = \"North harbour\"", "SampleName = \"North\tharbour\""), 1, 0, "", 0},
      {"a sample's name holding two blanks, one in its group",
       example_with("SampleName = \"South bay\"", "SampleName = \"South  bay\""), 1, 0, "", 0},
      {"[ Data ]", example_with("[Data]\n", "[ Data ]\n"), 1, 0, "", 0},
      // A note between sections before the samples, and LF CR line ends, in a project with a list or a matrix.
      {"[Notes] between a haplotype list and the samples", dashed_notes, 1, 0, "", 0, dashed_groups},
      {"[Notes] between a distance matrix and the samples", matrix_notes, 1, 0, "", 0, matrix_groups},
      {"LF CR line ends with a haplotype list", replace_all(dashed_notes, "\n", "\n\r"), 1, 0, "", 0, dashed_groups},
      {"LF CR line ends with a distance matrix", replace_all(matrix_notes, "\n", "\n\r"), 1, 0, "", 0, matrix_groups},
      // Refused before any section, at the run's line.
      {"a header that names no section", example_with("  [[Structure]]\n", "  [[Structur]]\n"), 0, 43, "", 0},
      // A conversion keeps the run's limits, and reads a closing brace after data where the run reads it.
      {"1,001 groups", one_sample_a_group(1001), 1, 0, "", 0, one_sample_groups(1001)},
      {"a sample's closing brace after its last data",
       example_with("      s3 3 ACCTTTCGGATGCTAG\n    }\n", "      s3 3 ACCTTTCGGATGCTAG }\n"), 1, 0, "", 0},
      {"a haplotype list's closing brace after its last definition",
       run_fixture_with("dna_dashed_loci.kzp", "GTTCCTAG\n    }\n", "GTTCCTAG }\n"), 1, 0, "", 0, dashed_groups},
      {"[Notes] and a word after NbGroups", example_with("    NbGroups = 2\n", "    NbGroups = 2\n    [Notes] x\n"), 1, 0,
       "", 0},
      // Names and counts a run reads, converted as the run reads them: haplotypes of a list named between
      // quotation marks (the name as written, marks and all), a genotype of count 0 (the run's warning on the
      // sample size, at no line).
      {"haplotypes named between double quotation marks",
       replace_all(read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_dashed_loci.kzp"), "h1", "\"h1\""), 1, 0,
       "", 0, dashed_groups},
      {"haplotypes named between single quotation marks",
       replace_all(read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_dashed_loci.kzp"), "h1", "'h1'"), 1, 0, "",
       0, dashed_groups},
      {"a genotype of count 0", run_fixture_with("microsat_islands.kzp", "a2 1 120 204", "a2 0 120 204"), 1, 0, "", 0,
       "{isle A|isle B}{isle C}", "",
       run_fixture_with("microsat_islands.kzp", "      a2 1 120 204\n           120 204\n", "")},
      // A name between single quotation marks keeps the separator of loci ('-') as between double ones.
      {"a sample's name between single quotation marks holding the separator",
       replace_all(run_fixture_with("dna_dashed_loci.kzp", "SampleName = \"north\"", "SampleName = 'north-x'"),
                   "{ \"north\"", "{ \"north-x\""),
       1, 0, "", 0, "{north-x|isle}{south}"},
      // Words beside a group's braces, judged once the groups are read: a note where the samples they name are
      // grouped (docs/project-files.md: "} north coast"), or where other words stand among them; refused where they
      // name only samples, one of them in no group (NH), whatever separates them.
      {"a grouped sample's name after a group's closing brace, with other words",
       run_fixture_with("dna_dashed_loci.kzp", "{ \"north\" \"isle\" }", "{ \"north\" \"isle\" } north coast"), 1, 0,
       "", 0, dashed_groups},
      {"a grouped sample's name alone after a group's closing brace",
       run_fixture_with("dna_dashed_loci.kzp", "{ \"north\" \"isle\" }", "{ \"north\" \"isle\" } / south"), 1, 0,
       "", 0, dashed_groups},
      {"an ungrouped sample's name after a comma", nh_beside("{ \"North cliffs\" },NH"), 0, 46, nh_after, 46},
      {"an ungrouped sample's name after a blank and a comma", nh_beside("{ \"North cliffs\" } , NH"), 0, 46, nh_after,
       46},
      {"an ungrouped sample's name after a slash", nh_beside("{ \"North cliffs\" } / NH"), 0, 46, nh_after, 46},
      {"an ungrouped sample's name after a plus sign", nh_beside("{ \"North cliffs\" } + NH"), 0, 46, nh_after, 46},
      {"an ungrouped sample's name after a semicolon, before a brace", nh_beside("NH; { \"North cliffs\" }"), 0, 46,
       "Group #1 holds NH, the name of a sample, before its opening brace" + outside, 46},
      {"an ungrouped sample's name among other words, a note", nh_beside("{ \"North cliffs\" } x NH"), 1, 0, "", 0,
       "{North cliffs}{South bay|South point}"},
      // A label holding "[Data]", a section's name, read as the run reads the Mantel section.
      {"[Data] in a Mantel label",
       replace_all(example_with("", "") + kMantel, "\"South bay\"", "\"South bay [Data]\""), 1, 0, "", 0,
       "{North harbour|North cliffs}{South bay [Data]|South point}"},
      // A sample's keyword lines as the run reads them, whatever its data.
      {"SampleData = { }",
       example_with("    SampleData = {\n      n1 3\n      n2 2\n      n4 2 ACGTTACGCATCCTAG\n    }\n",
                    "    SampleData = { }\n"),
       0, 24, "", 0},
      {"a SampleName opened with ' and closed with \"",
       example_with("SampleName = \"North cliffs\"", "SampleName = 'North cliffs\""), 0, 22, "", 0},
      {"a sample's name with blanks inside its quotation marks, so too in its group",
       replace_all(example_with("", ""), "\"North harbour\"", "\" North harbour \""), 1, 0, "", 0,
       "{ North harbour |North cliffs}{South bay|South point}"},
      // Sections and their headers where the run finds them.
      {"[Notes] and a word right after [Data]", example_with("[Data]\n", "[Data]\n[Notes] x\n"), 1, 0, "", 0},
      {"a second [[Samples]] header between samples",
       example_with("    SampleName = \"South bay\"\n", "  [[Samples]]\n    SampleName = \"South bay\"\n"), 0, 29, "", 0},
      // The separator of loci the run takes where two lines give one: the last, as for every keyword of [Profile].
      {"two LocusSeparator lines",
       run_fixture_with("dna_dashed_loci.kzp", "  LocusSeparator = '-'\n", "  LocusSeparator = NONE\n  LocusSeparator = '-'\n"),
       1, 0, "", 0, dashed_groups, "-"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder tmp;
    const std::string path = tmp.at("p.kzp");
    TempFolder::write(path, row.project);
    const Reading run = read_by_the_run(path);
    EXPECT_EQ(run.ok, row.ok);
    EXPECT_EQ(run.groups, row.ok ? (row.groups.empty() ? both : row.groups) : run.groups);
    EXPECT_EQ(row.ok ? (run.warnings.empty() ? 0 : std::stol(run.warnings[0])) : run.line, row.line);

    const Reading explore = explored(tmp.at(""), path);
    EXPECT_EQ(explore.ok, run.ok);
    EXPECT_EQ(explore.line, run.line);
    EXPECT_EQ(explore.warnings, run.warnings);
    if (run.ok) {
      EXPECT_EQ(explore.groups, run.groups);
      EXPECT_EQ(explore.nb_groups, run.nb_groups);
      EXPECT_EQ(explore.samples, run.samples);
    }
    if (!row.separator.empty()) {
      // The run reads its copy, where the separator it takes is a blank.
      EXPECT_EQ(run.separator, "WHITESPACE");
      EXPECT_EQ(explore.separator, row.separator);
    }

    fs::create_directory(tmp.at("out"));
    if (!row.plainly.empty()) {
      TempFolder::write(tmp.at("plain.kzp"), row.plainly);
      const Converted mine = convert_in(tmp.at(""), PROJECT_FORMAT, path, GENEPOP_FORMAT, tmp.at("out/p.gen"));
      const Converted plain =
          convert_in(tmp.at(""), PROJECT_FORMAT, tmp.at("plain.kzp"), GENEPOP_FORMAT, tmp.at("out/plain.gen"));
      EXPECT_EQ(mine.ok, 1) << mine.log;
      EXPECT_EQ(plain.ok, 1) << plain.log;
      EXPECT_EQ(read_whole_file(tmp.at("out/p.gen")), read_whole_file(tmp.at("out/plain.gen")));
      continue;
    }
    const Converted converted = convert_in(tmp.at(""), PROJECT_FORMAT, path, QUENZAL_FORMAT, tmp.at("out/q.grp"));
    EXPECT_EQ(converted.log.find("reading the project stops here"), std::string::npos) << converted.log;
    if (row.converter.empty()) {
      EXPECT_EQ(converted.ok, run.ok) << converted.log;
      // The Quenzal group file: its title line, then each group's samples by number.
      if (run.ok) {
        const std::string groups = read_whole_file(tmp.at("out/q.grp"));
        EXPECT_EQ(groups.substr(std::min(groups.find('\n') + 1, groups.size())), quenzal_groups(run));
      }
    } else {
      EXPECT_EQ(converted.ok, 0);
      EXPECT_NE(converted.log.find("\"<TMP>/p.kzp\", line " + std::to_string(row.converter_line) + ": " + row.converter),
                std::string::npos)
          << converted.log;
      EXPECT_FALSE(fs::exists(tmp.at("out/q.grp")));
    }
  }
}

}  // namespace
