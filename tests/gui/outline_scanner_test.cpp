// Tests of the window's project outline scanner: every key of its table, the
// boolean and value texts, comments, the structure scan with quoted names
// over lines, braces in names and comments, the Mantel header, the line cap of
// the structure scan, and the same files with CRLF line ends.
#include "gui/outline_scanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "project/project.h"
#include "settings/run_globals.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// One line per field of the outline, the names and groups in brackets.
std::string dump(const ProjectOutline& o, int phase_setting) {
  std::ostringstream out;
  out << "title=" << o.title.text << "\ngenotypic=" << o.genotypic << " phase=" << o.phase_known
      << " settings_phase=" << phase_setting << " recessive=" << o.recessive << "\nallele=" << o.recessive_allele.text
      << " missing=" << o.missing_data.text << " separator=" << o.locus_separator.text << " type=" << o.data_type
      << " mantel=" << o.mantel_section << "\nsamples=";
  for (int i = 0; i < o.sample_names.item_count; ++i) out << "[" << o.sample_names[i].text << "]";
  out << "\ngroups=";
  for (int g = 0; g < o.groups.item_count; ++g) {
    out << "{";
    for (int i = 0; i < o.groups[g].count(); ++i) out << "[" << o.groups[g].name(i).text << "]";
    out << "}";
  }
  if (o.refused_header_line > 0) out << "\nrefused line " << o.refused_header_line << ": " << o.refused_header;
  return out.str();
}

std::string scanned(const std::string& text, int phase_setting = -1) {
  std::istringstream in(text);
  ProjectOutline outline;
  scan_outline(in, outline, phase_setting);
  return dump(outline, phase_setting);
}

struct ScanCase {
  const char* what;
  const char* text;
  const char* outline;
};

const ScanCase kCases[] = {
    {"every key of the profile",
     "[Profile]\n"
     "  Title = \"Two loci\"\n"
     "  NbSamples = 2\n"
     "  GenotypicData = 1\n"
     "  GameticPhase = 0\n"
     "  RecessiveData = 1\n"
     "  RecessiveAllele = \"null\"\n"
     "  DataType = microsat\n"
     "  LocusSeparator = TAB\n"
     "  MissingData = '-'\n"
     "[Data]\n"
     "  [[Samples]]\n"
     "    SampleName = \"pop one\"\n"
     "    SampleSize = 2\n"
     "    SampleData = {\n"
     "      i1 1 120 122\n"
     "           124 126\n"
     "    }\n"
     "    SampleName=\"pop two\"\n"
     "    SampleData = EXTERN \"two.txt\"\n",
     "title=Two loci\ngenotypic=1 phase=0 settings_phase=0 recessive=1\n"
     "allele=\"null\" missing=- separator=TAB type=2 mantel=0\nsamples=[pop one][pop two]\ngroups="},
    {"defaults; a name out of a samples section names none, a data type named nowhere, no separator",
     "SampleName = pop\nDataType = sequences\nLocusSeparator = \\0\nRecessiveAllele = n u l l\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups="},
    {"the first data type found in the value, a later line overriding",
     "DataType = DNA\nDataType = rflp or dna\nDataType = nothing known\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=1 mantel=0\nsamples=\ngroups="},
    {"haplotypic data make the settings' phase known",
     "GameticPhase = 0\nGenotypicData = 0\n",
     "title=\ngenotypic=0 phase=0 settings_phase=1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups="},
    {"comments are cut before the keys are looked for",
     "Title = \"kept\"  # DataType = DNA\n# SampleName = \"none\"\nMissingData = '?' # '-'\n",
     "title=kept\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups="},
    {"keys anywhere in a line, in any case; the first key of the table wins",
     "  h1 1 \"subtitle\" acgt\n[[Samples]]\nSampleName = \"Title and DataType = DNA\"\nSampleData = EXTERN \"f\"\n",
     "title=subtitle\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[Title and DataType = DNA]\ngroups="},
    {"groups on one line, on following lines, names over lines; NbGroups opens none",
     "[[Structure]]\n"
     "  StructureName = \"s\"\n"
     "  NbGroups = 3\n"
     "  Group = { \"a\" \"b\" }\n"
     "  Group = {\n"
     "    \"c\" # \"not a name\" }\n"
     "    \"d e\" \"f}\"\n"
     "  }\n"
     "  Group={\"g\"\n"
     "  }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups={[a][b]}{[c][d e][f}]}{[g]}"},
    {"a section without StructureName gives its groups, as the run reads them",
     "[[Structure]]\n  NbGroups = 1\n  Group = { \"a\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups={[a]}"},
    {"a StructureName without the section's header gives no groups",
     "  StructureName = \"s\"\n  NbGroups = 1\n  Group = { \"a\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups="},
    {"the structure's keywords before a group's, in the run's order; a group in a comment is none",
     "[[Structure]]\n  StructureName = \"groups {2} [Profile]\"\n  IndividualLevel = 1 # Group = { \"b\" }\n"
     "  # Group = { \"c\" }\n  Group = { \"a\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups={[a]}"},
    {"the wizard's skeleton: each comment line naming a group opens one",
     "  [[Samples]]\n"
     "    SampleName=\"Name of Population number 1\"\n"
     "    SampleData=EXTERN \"1.txt\"\n"
     "    SampleName=\"Name of Population number 2\"\n"
     "    SampleData=EXTERN \"2.txt\"\n"
     "  [[Structure]]\n"
     "    StructureName=\"Name of your genetic structure\"\n"
     "    NbGroups=2\n"
     "    #Define hereafter the structure of the first group\n"
     "    Group={\n"
     "      \"Name of Population number 1\"\n"
     "      \"Name of Population number 2\"\n"
     "    }\n"
     "    #Define hereafter the structure of the second group\n"
     "    Group={\n"
     "      \"Name of Population number 3\"\n"
     "      \"Name of Population number 4\"\n"
     "    }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\n"
     "samples=[Name of Population number 1][Name of Population number 2]\n"
     "groups={[Name of Population number 1][Name of Population number 2]}"
     "{[Name of Population number 3][Name of Population number 4]}"},
    {"the Mantel header ends the structure scan; the main scan goes on after it",
     "[[Structure]]\nStructureName = \"s\"\nGroup = { \"a\" }\n[[Mantel]]\nTitle = \"after\"\n",
     "title=after\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=1\nsamples=\ngroups={[a]}"},
    {"a Mantel header without a structure",
     "Title = \"m\"\n  [[mantel]]\n",
     "title=m\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=1\nsamples=\ngroups="},
    // A header is the run's, between spaced brackets too; one that no reader takes is refused at its line and read
    // as none.
    {"a Mantel header between spaced brackets",
     "Title = \"m\"\n  [[ Mantel ]]\n",
     "title=m\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=1\nsamples=\ngroups="},
    {"a misspelt header",
     "[[Samples]]\nSampleName = \"p\"\nSampleData = EXTERN \"p.txt\"\n  [[Structur]]\n  StructureName = \"s\"\n"
     "  Group = { \"p\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[p]\ngroups=\n"
     "refused line 4: \"[[Structur]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
     "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
    {"a Mantel header after a group's closing brace",
     "[[Structure]]\nStructureName = \"s\"\nGroup = {\n  \"a\"\n}  [[Mantel]]\n"
     "Title = \"not read in the structure\"\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups={[a]}\n"
     "refused line 5: \"[[Mantel]]\" stands after a closing brace, on the brace's line, where a run does not read a "
     "header: put it on a line of its own."},
    {"a misspelt header inside a group's braces",
     "[[Structure]]\nStructureName = \"s\"\nGroup = {\n  \"a\"\n  [[Structur]]\n}\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups={[a]}\n"
     "refused line 5: \"[[Structur]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
     "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
    {"a header with a bracket missing",
     "[[Samples]]\nSampleName = \"p\"\nSampleData = EXTERN \"p.txt\"\n  [[Structur]\n  Group = { \"p\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[p]\ngroups=\n"
     "refused line 4: \"[[Structur]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
     "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
    // The run's refusal of a sample's data with no name above them, after any header it refuses.
    {"a sample's block without its SampleName line",
     "[[Samples]]\n  SampleName = \"a\"\n  SampleData = {\n    h1 1 A\n  }\n  SamplName = \"b\"\n  SampleData = {\n"
     "    h1 1 A\n  }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a]\ngroups=\n"
     "refused line 7: the data of a sample begin here, and no \"SampleName\" line stands between them and the data "
     "of the sample \"a\": begin each sample's block with its name (SampleName = \"north\"), then its SampleSize and "
     "SampleData lines. Aborting reading project."},
    // Data under a keyword the run does not take are refused at the line that opens them, naming the name the run
    // would give them (the last one given), and only there: the lines of a block are data.
    {"a sample's name given again, then data under a misspelt keyword",
     "[[Samples]]\n  SampleName = \"a\"\n  SampleData = {\n    EXTERN 1 A\n  }\n  SampleName = \"b\"\n"
     "  SampleName = \"c\"\n  SampleDta = {   \n    h1 1 A\n  }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a]\ngroups=\n"
     "refused line 8: a block of data begins here without the keyword \"SampleData\" after the name \"c\": a run "
     "would pass over these data and read no sample from them. Begin a sample's data with SampleData = { (or "
     "SampleData = EXTERN \"file\"), written as one word. Aborting reading project."},
    {"a sample's block without its SampleName line, and a header refused after it",
     "[[Samples]]\n  SampleData = {\n    h1 1 A\n  }\n[[Mantell]]\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups=\n"
     "refused line 5: \"[[Mantell]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
     "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
    // Read by lines, the text would be one line: nothing of it is outlined.
    {"lines ended by a carriage return alone",
     "Title = \"t\"\r[[Samples]]\r  SampleName = \"a\"\r",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups=\n"
     "refused line 1: the lines end with a carriage return alone (the line ends of old Mac files); expected line "
     "feeds, alone or after a carriage return: save the file with Unix or Windows line ends."},
    {"a title without its closing quote runs to the end of its line; a sample's name without it names none",
     "Title = \"open\n[[Samples]]\nSampleName = \"p\n",
     "title=open\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups="},
    // The samples the run keeps, under the names it gives them (one sample rule for the run, the outline and
    // explore).
    {"a sample's name given again names one sample, the last name given",
     "[[Samples]]\n  SampleName = \"North\"\n  SampleName = \"North harbour\"\n  SampleData = {\n    h1 1 A\n  }\n"
     "  SampleName = \"South\"\n  SampleData = EXTERN \"s.txt\"\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[North harbour][South]\ngroups="},
    {"a sample named as one before it is kept under the name the run gives it",
     "[[Samples]]\n  SampleName = \"a\"\n  SampleData = EXTERN \"1.txt\"\n  SampleName = \"a\"\n"
     "  SampleData = EXTERN \"2.txt\"\n  SampleName = \"a\"\n  SampleData = EXTERN \"3.txt\"\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][a0][a01]\ngroups="},
    {"names in a comment, without \"=\" or in the profile name no sample; one between single quotes does",
     "[Profile]\n  SampleName = \"profile\"\n[Data]\n[[Samples]]\n#  SampleName = \"Old harbour\"\n"
     "  SampleName \"no equal sign\"\n  SampleName = 'single'\n  SampleData = {\n    h1 1 A\n  }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[single]\ngroups="},
};

TEST(OutlineScanner, KeyTableOverLfAndCrlf) {
  for (const ScanCase& c : kCases) {
    EXPECT_EQ(scanned(c.text), c.outline) << c.what;
    EXPECT_EQ(scanned(with_crlf(c.text)), c.outline) << c.what << " (CRLF)";
  }
}

// A quoted name in a group's following lines runs over line ends, which it
// keeps as the file has them.
TEST(OutlineScanner, GroupNameOverLines) {
  const std::string text = "[[Structure]]\nGroup = {\n \"North\n harbour\" }\n";
  EXPECT_NE(scanned(text).find("groups={[North\n harbour]}"), std::string::npos);
  EXPECT_NE(scanned(with_crlf(text)).find("groups={[North\r\n harbour]}"), std::string::npos);
}

TEST(OutlineScanner, BooleanValues) {
  const struct {
    const char* value;
    bool truth;
  } cases[] = {{" 1", true},  {"1.0", true},   {"true", true}, {" TRUE", true}, {"\t01", true},
               {"True", false}, {"10", false}, {"yes", false}, {"", false},     {"-1", false},
               {"99999999999999999999", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(outline_text::boolean(c.value), c.truth) << "\"" << c.value << "\"";
    const std::string line = std::string("GenotypicData =") + c.value + "\n";
    EXPECT_EQ(scanned(line).find("genotypic=1") != std::string::npos, c.truth) << line;
  }
}

TEST(OutlineScanner, ValueAndQuotedTexts) {
  EXPECT_EQ(outline_text::value("a = b = c"), " b = c");
  EXPECT_EQ(outline_text::value("no sign"), "");
  EXPECT_EQ(outline_text::quoted("x = \"a b\" \"c\""), "a b");
  EXPECT_EQ(outline_text::quoted("x = \"a b"), "a b");
  EXPECT_EQ(outline_text::quoted("x = a"), "");
}

TEST(OutlineScanner, EachScanStartsFromTheResetOutline) {
  ProjectOutline outline;
  int phase = 0;
  std::istringstream first("Title = \"one\"\nSampleName = \"a\"\n[[Structure]]\nGroup = { \"a\" }\n");
  scan_outline(first, outline, phase);
  std::istringstream second("[[Samples]]\nSampleName = \"b\"\nSampleData = EXTERN \"b.txt\"\n");
  scan_outline(second, outline, phase);
  EXPECT_EQ(dump(outline, phase),
            "title=\ngenotypic=0 phase=1 settings_phase=0 recessive=0\n"
            "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[b]\ngroups=");
}

// The structure scan reads at most 100,000 lines; the line after the cap is
// read but not examined, and the main scan goes on after it.
TEST(OutlineScanner, StructureScanStopsAfterItsLineCap) {
  for (const int filler : {kStructureScanLines - 1, kStructureScanLines}) {
    std::string text = "[[Structure]]\n";
    for (int k = 0; k < filler; ++k) text += "x\n";
    text += "[[Mantel]]\nTitle = \"after\"\n";
    const std::string outline = scanned(text);
    const bool header_examined = filler < kStructureScanLines;
    EXPECT_EQ(outline.find("mantel=1") != std::string::npos, header_examined) << filler;
    EXPECT_NE(outline.find("title=after"), std::string::npos) << filler;
  }
}

// One sample rule for every reader that names the samples: the run's reader,
// the outline and explore's "samples.txt" (in lower case) name the samples
// the run keeps, a row for each way a name is kept or passed over.
TEST(OutlineScanner, NamesTheSamplesTheRunsReaderAndExploreName) {
  const std::string head =
      "[Profile]\n  NbSamples = 2\n  DataType = STANDARD\n  GenotypicData = 0\n  LocusSeparator = WHITESPACE\n"
      "  MissingData = '?'\n[Data]\n  [[Samples]]\n";
  const std::string data = "    SampleSize = 1\n    SampleData = {\n      a 1 A\n    }\n";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  } rows[] = {
      {"a name given again before the data",
       head + "    SampleName = \"North\"\n    SampleName = \"North harbour\"\n" + data + "    SampleName = \"South\"\n" +
           data,
       {"North harbour", "South"}},
      {"a name in a comment below the header",
       head + "#   SampleName = \"Old harbour\"\n    SampleName = \"North\"\n" + data +
           "    SampleName = \"South point\"\n" + data,
       {"North", "South point"}},
      {"a name taken by a sample before", head + "    SampleName = \"a\"\n" + data + "    SampleName = \"a\"\n" + data,
       {"a", "a0"}},
      {"a name without \"=\", then one between single quotation marks",
       head + "    SampleName = \"a\"\n" + data + "    SampleName \"b\"\n    SampleName = 'c'\n" + data, {"a", "c"}},
      {"the explore fixture", kavr_test::read_whole_file(std::string(KAVR_TEST_DATA) + "/token/explore/sample_names.kzp"),
       {"North harbour", "North cliffs", "South", "South0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder tmp;
    const std::string path = tmp.at("p.kzp");
    TempFolder::write(path, row.text);

    Project run;
    ASSERT_EQ(kavr_test::read_project_file(run, path), 1);
    std::vector<std::string> read;
    for (int k = 0; k < run.samples.populations.item_count; ++k)
      read.emplace_back(run.samples.populations.slots[k]->name.text);
    EXPECT_EQ(read, row.names);

    ProjectOutline outline;
    int phase = 0;
    ASSERT_TRUE(scan_outline_file(path.c_str(), outline, phase));
    std::vector<std::string> outlined;
    for (int k = 0; k < outline.sample_names.item_count; ++k) outlined.emplace_back(outline.sample_names[k].text);
    EXPECT_EQ(outlined, row.names);

    // Explore writes "samples.txt" into the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(tmp.at(""));
    Project explored;
    std::snprintf(CoreFolder, sizeof CoreFolder, "%s", tmp.at("").c_str());
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    int explore_result = 0;
    std::string explore_log;
    {
      kavr_test::LogCapture quiet;
      explore_result = explored.explore(CoreFolder);
      explore_log = quiet.text();
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(explore_result, 1) << explore_log;
    std::string listed = std::to_string(row.names.size()) + "\n";
    for (std::string name : row.names) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      listed += name + "\n";
    }
    EXPECT_EQ(TempFolder::read(tmp.at("samples.txt")), listed);
  }
}

TEST(OutlineScanner, FilesByName) {
  TempFolder tmp;
  ProjectOutline outline;
  int phase = 0;
  outline.title = "old";
  const std::string text_file = tmp.at("p.txt");
  TempFolder::write(text_file, "Title = \"t\"\n");
  EXPECT_FALSE(scan_outline_file(text_file.c_str(), outline, phase));
  EXPECT_STREQ(outline.title.text, "old");  // not even opened
  EXPECT_FALSE(scan_outline_file(tmp.at("missing.kzp").c_str(), outline, phase));
  EXPECT_STREQ(outline.title.text, "");  // opened in vain: reset
  const std::string project = tmp.at("p.kzp");
  TempFolder::write(project, "Title = \"t\"\n");
  EXPECT_TRUE(scan_outline_file(project.c_str(), outline, phase));
  EXPECT_STREQ(outline.title.text, "t");
}

TEST(OutlineScanner, BundledExampleHasTwoGroups) {
  ProjectOutline outline;
  int phase = 0;
  ASSERT_TRUE(scan_outline_file(KAVR_EXAMPLES "/two_regions.kzp", outline, phase));
  EXPECT_EQ(dump(outline, phase),
            "title=Coastal villages: control-region fragments\ngenotypic=0 phase=1 settings_phase=1 recessive=0\n"
            "allele=null missing=? separator=NONE type=0 mantel=0\n"
            "samples=[North harbour][North cliffs][South bay][South point]\n"
            "groups={[North harbour][North cliffs]}{[South bay][South point]}");
}

}  // namespace
