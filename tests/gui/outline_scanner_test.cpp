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
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/said.h"
#include "gui/project_skeleton.h"
#include "gui/structure_file.h"
#include "project/project.h"
#include "settings/run_globals.h"
#include "support/converter.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;

// Puts a carriage return before each line feed and leaves all other characters alone, so "a\nb\n"
// (4 characters) becomes "a\r\nb\r\n" (6). The text given must have plain line feeds: one that
// already ends its lines with CR LF would come out with two carriage returns before each line
// feed. A text without a line feed, such as the case whose lines end with a carriage return alone,
// comes back unchanged and is simply scanned twice.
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
  // The order and the wording here are the format that the expected texts below spell out in full,
  // so a field added or moved changes each of those texts. Texts are printed as the outline holds
  // them, which is why a case can show that the quotation marks of an allele stay ("null" in
  // quotes) while those of the missing-data sign go. The settings' phase is no field of the
  // outline: it is the caller's number after the scan.
  out << "title=" << o.title.text << "\ngenotypic=" << o.genotypic << " phase=" << o.phase_known
      << " settings_phase=" << phase_setting << " recessive=" << o.recessive << "\nallele=" << o.recessive_allele.text
      << " missing=" << o.missing_data.text << " separator=" << o.locus_separator.text << " type=" << o.data_type
      << " mantel=" << o.mantel_section << "\nsamples=";
  for (int i = 0; i < o.sample_names.item_count; ++i) out << "[" << o.sample_names[i].text << "]";
  // The braces keep two results apart: no group at all prints nothing after "groups=", while a
  // group without a name prints "{}". Cases in which the scanner opens a group and then refuses
  // its first name depend on that difference.
  out << "\ngroups=";
  for (int g = 0; g < o.groups.item_count; ++g) {
    out << "{";
    for (int i = 0; i < o.groups[g].count(); ++i) out << "[" << o.groups[g].name(i).text << "]";
    out << "}";
  }
  // The refused line is printed only where there is one, so a case whose expected text ends with
  // its groups also checks that the scanner refuses nothing there. No line feed follows the last
  // item.
  if (o.refused_header_line > 0) out << "\nrefused line " << o.refused_header_line << ": " << o.refused_header;
  return out.str();
}

// Scans a text from memory into a new outline and gives it in the form of dump. The scan writes
// the settings' phase back through its last argument, so dump has to come after it. The default of
// -1 is a value that no case expects the scan to set: "settings_phase=-1" in an expected text
// means that the scan left the number alone, and 0 or 1 that the text decided it.
std::string scanned(const std::string& text, int phase_setting = -1) {
  std::istringstream in(text);
  ProjectOutline outline;
  scan_outline(in, outline, phase_setting);
  return dump(outline, phase_setting);
}

// One text and what the scanner makes of it. The text is written with plain line feeds, as the
// test derives the CRLF form itself; the outline has to be exactly what dump prints, with the
// refused line's number and whole sentence where there is one.
struct ScanCase {
  const char* what;
  const char* text;
  const char* outline;
};

// Samples for the groups of a structure below them: a run reads a structure
// after the samples only, and a group needs a sample of its own.
#define SAMPLES_ABOVE                                                                                           \
  "[[Samples]]\n  SampleName = \"a\"\n  SampleData = EXTERN \"a.txt\"\n  SampleName = \"b\"\n  SampleData = " \
  "EXTERN \"b.txt\"\n  SampleName = \"c\"\n  SampleData = EXTERN \"c.txt\"\n"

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
    {"groups on one line, on following lines, names over lines; NbGroups opens none; a name no sample has",
     SAMPLES_ABOVE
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
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={[a][b]}{[c][d e][f}]}{[g]}\n"
     "refused line 14: Sample \"d e\" defined in Group #2 has not been defined in the [Samples] section."},
    {"a section without StructureName gives its groups, as the run reads them",
     SAMPLES_ABOVE "[[Structure]]\n  NbGroups = 1\n  Group = { \"a\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={[a]}"},
    {"a StructureName without the section's header gives no groups",
     "  StructureName = \"s\"\n  NbGroups = 1\n  Group = { \"a\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups="},
    {"the structure's keywords before a group's, in the run's order; a group in a comment is none",
     SAMPLES_ABOVE "[[Structure]]\n  StructureName = \"groups {2} [Profile]\"\n  NbGroups = 1 # Group = { \"d\" }\n"
     "  IndividualLevel = 1 # Group = { \"b\" }\n  # Group = { \"c\" }\n  Group = { \"a\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={[a]}"},
    {"the wizard's skeleton: each comment line naming a group opens one; its samples 3 and 4 are not given",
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
     "{[Name of Population number 3][Name of Population number 4]}\n"
     "refused line 16: Sample \"Name of Population number 3\" defined in Group #2 has not been defined in the "
     "[Samples] section."},
    {"the Mantel header ends the structure scan; the main scan goes on after it",
     SAMPLES_ABOVE "[[Structure]]\nStructureName = \"s\"\nNbGroups = 1\nGroup = { \"a\" }\n[[Mantel]]\nTitle = \"after\"\n",
     "title=after\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=1\nsamples=[a][b][c]\ngroups={[a]}"},
    {"a Mantel header without a structure",
     "Title = \"m\"\n" SAMPLES_ABOVE "  [[mantel]]\n",
     "title=m\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=1\nsamples=[a][b][c]\ngroups="},
    // A header is the run's, between spaced brackets too; one that no reader takes is refused at its line and read
    // as none.
    {"a Mantel header between spaced brackets",
     "Title = \"m\"\n" SAMPLES_ABOVE "  [[ Mantel ]]\n",
     "title=m\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=1\nsamples=[a][b][c]\ngroups="},
    {"a misspelt header",
     "[[Samples]]\nSampleName = \"p\"\nSampleData = EXTERN \"p.txt\"\n  [[Structur]]\n  StructureName = \"s\"\n"
     "  Group = { \"p\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[p]\ngroups=\n"
     "refused line 4: \"[[Structur]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
     "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
    {"a Mantel header after a group's closing brace",
     SAMPLES_ABOVE "[[Structure]]\nStructureName = \"s\"\nNbGroups = 1\nGroup = {\n  \"a\"\n}  [[Mantel]]\n"
     "Title = \"not read in the structure\"\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={[a]}\n"
     "refused line 13: \"[[Mantel]]\" stands after a closing brace, on the brace's line, where a run does not read a "
     "header: put it on a line of its own."},
    {"a misspelt header inside a group's braces",
     SAMPLES_ABOVE "[[Structure]]\nStructureName = \"s\"\nNbGroups = 1\nGroup = {\n  \"a\"\n  [[Structur]]\n}\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={[a]}\n"
     "refused line 13: \"[[Structur]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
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
    // A group's names as the run reads them, line by line; a line it refuses is noted at its line.
    {"a group's names without quotation marks, and between single ones on a line without double ones; no sample "
     "\"c } d\"",
     SAMPLES_ABOVE "[[Structure]]\n  NbGroups = 1\n  Group = { 'c } d' a\n  \"b\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={[c } d][a][b]}\n"
     "refused line 10: Sample \"c } d\" defined in Group #1 has not been defined in the [Samples] section."},
    {"a comma between a group's names",
     SAMPLES_ABOVE "[[Structure]]\n  NbGroups = 1\n  Group = { \"a\", \"b\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={}\n"
     "refused line 10: Group #1 holds \",\", after \"a\", where a name would begin: a run reads no name from it. "
     "Write each name of a group between double quotation marks, separated by blanks (Group = { \"north\" "
     "\"east\" }). Aborting reading project."},
    {"a quoted name over two lines",
     SAMPLES_ABOVE "[[Structure]]\nNbGroups = 1\nGroup = {\n \"North\n harbour\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={}\n"
     "refused line 11: Group #1 holds a quotation mark, after its opening brace, that no other closes on its line. "
     "Write each name of a group between double quotation marks, separated by blanks (Group = { \"north\" "
     "\"east\" }). Aborting reading project."},
    {"a name after its group's closing brace",
     SAMPLES_ABOVE "[[Structure]]\n  NbGroups = 1\n  Group = { \"a\" }\n  \"b\" }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a][b][c]\ngroups={[a]}\n"
     "refused line 11: a closing brace stands here after the end of Group #1 (its closing brace on line 10), where it "
     "closes no group: the names before it belong to no group. Write the names of each group between its two braces, "
     "after \"Group =\". Aborting reading project."},
    // A brace read where the run opens or closes a block.
    {"a closing brace outside the samples' blocks",
     "[[Samples]]\n  SampleName = \"a\"\n  SampleData = {\n    h1 1 A\n  }\n    h2 1 C\n  }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a]\ngroups=\n"
     "refused line 7: a closing brace stands here outside any block of data, after the end of the data of the sample "
     "\"a\" (their closing brace on line 5): the lines between are no sample's data. Remove the closing brace that "
     "ends the data early, or this one. Aborting reading project."},
    {"data on a sample's keyword line",
     "[[Samples]]\n  SampleName = \"a\"\n  SampleData = { h1 1 A\n  }\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a]\ngroups=\n"
     "refused line 3: \"h1 1 A\" stands on the \"SampleData\" line after its opening brace, where a run reads no "
     "data: begin the sample's data on the line below it. Aborting reading project."},
    {"a note holding a brace opens no block: a misshapen header below it is refused",
     "[[Samples]]\n  SampleName = \"a\"\n  SampleData = {\n    h1 1 A\n  }\n  see {fig 2\n  [[Structure}}\n",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=[a]\ngroups=\n"
     "refused line 7: \"[[Structure}}\" names no section (write [[Structure]], alone on its line): the sections of "
     "[Data] are [[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
    // Read by lines, the text would be one line: nothing of it is outlined.
    {"lines ended by a carriage return alone",
     "Title = \"t\"\r[[Samples]]\r  SampleName = \"a\"\r",
     "title=\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups=\n"
     "refused line 1: the lines end with a carriage return alone (the line ends of old Mac files); expected line "
     "feeds, alone or after a carriage return: save the file with Unix or Windows line ends."},
    {"a title without its closing quote runs to the end of its line; a sample's name without it names none, "
     "refused at its line",
     "Title = \"open\n[[Samples]]\nSampleName = \"p\n",
     "title=open\ngenotypic=0 phase=1 settings_phase=-1 recessive=0\n"
     "allele=null missing=? separator=NONE type=3 mantel=0\nsamples=\ngroups=\n"
     "refused line 3: The value of \"SampleName\" is a name between quotation marks (SampleName = \"north\"); the "
     "samples after it would be lost. Aborting reading project."},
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

// Both line ends are held against the same expected text. With CRLF no carriage return may end up
// in a value, which shows most clearly where a value runs to the end of its line: Title = "open
// without its closing quotation mark has to give "open" and nothing after it. The refused line
// numbers have to be the same too, so a CR LF pair counts as one line end.
TEST(OutlineScanner, KeyTableOverLfAndCrlf) {
  for (const ScanCase& c : kCases) {
    EXPECT_EQ(scanned(c.text), c.outline) << c.what;
    EXPECT_EQ(scanned(with_crlf(c.text)), c.outline) << c.what << " (CRLF)";
  }
}

// A value is true when it reads as the number 1 or is the word "true" all in small or all in
// capital letters. "1.0" and "01" are therefore true, while "10", "-1" and the mixed "True" are
// not. The configuration file's reader does take "True" as true, so the two rules cannot be merged
// without changing one of them.
TEST(OutlineScanner, BooleanValues) {
  // The values carry their own leading blanks and tabs, since they stand for the text right after
  // the equal sign. The twenty nines are more than a 64-bit integer holds (about 1.8e19 at most)
  // and have to come out as false, not wrap round or stop the scan.
  const struct {
    const char* value;
    bool truth;
  } cases[] = {{" 1", true},  {"1.0", true},   {"true", true}, {" TRUE", true}, {"\t01", true},
               {"True", false}, {"10", false}, {"yes", false}, {"", false},     {"-1", false},
               {"99999999999999999999", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(outline_text::boolean(c.value), c.truth) << "\"" << c.value << "\"";
    // The same value goes through a whole scan as well, so that a boolean key which reads its text
    // by another rule than outline_text::boolean is noticed. The empty value gives the line
    // "GenotypicData =", a key with nothing after its sign.
    const std::string line = std::string("GenotypicData =") + c.value + "\n";
    // The flag is looked for in the dump, where it prints as 0 or 1; comparing "was found" with
    // the expected truth covers the true and the false rows in one line.
    EXPECT_EQ(scanned(line).find("genotypic=1") != std::string::npos, c.truth) << line;
  }
}

// A value is all that follows the first equal sign, with its leading blank and any later sign
// kept: "a = b = c" gives " b = c". Callers that need it bare have to trim it. A quoted text ends
// at the next quotation mark, or at the end of the text if there is none, so an unclosed name is
// still returned here, and refusing it is left to the callers. Without a sign, or without a
// quotation mark, the result is empty.
TEST(OutlineScanner, ValueAndQuotedTexts) {
  EXPECT_EQ(outline_text::value("a = b = c"), " b = c");
  EXPECT_EQ(outline_text::value("no sign"), "");
  EXPECT_EQ(outline_text::quoted("x = \"a b\" \"c\""), "a b");
  EXPECT_EQ(outline_text::quoted("x = \"a b"), "a b");
  EXPECT_EQ(outline_text::quoted("x = a"), "");
}

// One outline and one phase number serve two scans in a row. The first text leaves a title and a
// structure with a group; the second names none of these, so anything of them in the dump would
// have been carried over, a refused line included.
TEST(OutlineScanner, EachScanStartsFromTheResetOutline) {
  ProjectOutline outline;
  // The settings' phase is not part of what a scan resets. Neither text has a phase key, so the 0
  // set here has to come out again as settings_phase=0, although the outline's own phase goes back
  // to 1.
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
    std::string text = SAMPLES_ABOVE "[[Structure]]\n";
    // The filler has to be a line that means nothing to the scanner: a key, a header or a brace
    // here would end the structure scan early or add a refusal, and the cap would not be what is
    // measured.
    for (int k = 0; k < filler; ++k) text += "x\n";
    text += "[[Mantel]]\nTitle = \"after\"\n";
    const std::string outline = scanned(text);
    const bool header_examined = filler < kStructureScanLines;
    EXPECT_EQ(outline.find("mantel=1") != std::string::npos, header_examined) << filler;
    // The title is expected on both sides of the cap, which shows that the main scan goes on with
    // the same stream. Together with mantel=0 in the second round it also shows that the line
    // after the cap is not handed back to the main scan, which would have recognised the header.
    EXPECT_NE(outline.find("title=after"), std::string::npos) << filler;
  }
}

// `text` written as the project "p.kzp" in `tmp`; its path.
std::string project_in(const TempFolder& tmp, const std::string& text) {
  // The ending matters: scan_outline_file turns down a file whose name ends in ".txt" without
  // opening it. The name is fixed, so a second call in the same folder overwrites the first
  // project; callers take a new folder for each row.
  const std::string path = tmp.at("p.kzp");
  TempFolder::write(path, text);
  return path;
}

// One sample rule for every reader that names the samples: the run's reader,
// the outline and explore's "samples.txt" (in lower case) name the samples
// the run keeps, a row for each way a name is kept or passed over.
TEST(OutlineScanner, NamesTheSamplesTheRunsReaderAndExploreName) {
  // The profile declares two samples, and each row built on this text adds exactly two sample
  // blocks, so that the run's reader has no reason to refuse the count. A row with another number
  // of samples needs its own NbSamples line, as the explore fixture, which is a whole project,
  // brings its own.
  const std::string head =
      "[Profile]\n  NbSamples = 2\n  DataType = STANDARD\n  GenotypicData = 0\n  LocusSeparator = WHITESPACE\n"
      "  MissingData = '?'\n[Data]\n  [[Samples]]\n";
  // One individual in a sample of size 1 is the smallest block that makes a named sample count.
  // The name is left to the rows, because where it stands, how often it is given and how it is
  // quoted are what they vary.
  const std::string data = "    SampleSize = 1\n    SampleData = {\n      a 1 A\n    }\n";
  // The names are those after the run's rules have been applied, in the order of the file. Two
  // samples called "a" are listed as "a" and "a0", and a sample named twice before its data has
  // the later name. All three readers are compared with this one list, so they cannot drift apart
  // together unnoticed.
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
    const std::string path = project_in(tmp, row.text);

    Project run;
    // A project that is not read would leave the sample list short or empty, and the comparison of
    // names would then only report a consequence. The row ends here instead, and the trace names
    // it.
    ASSERT_EQ(kavr_test::read_project_file(run, path), 1);
    std::vector<std::string> read;
    for (int k = 0; k < run.samples.populations.item_count; ++k)
      read.emplace_back(run.samples.populations.slots[k]->name.text);
    EXPECT_EQ(read, row.names);

    ProjectOutline outline;
    int phase = 0;
    // The outline is read from the same file as the run, not from the row's text, so that both
    // readers start from the same bytes on disk.
    ASSERT_TRUE(scan_outline_file(path.c_str(), outline, phase));
    std::vector<std::string> outlined;
    for (int k = 0; k < outline.sample_names.item_count; ++k) outlined.emplace_back(outline.sample_names[k].text);
    EXPECT_EQ(outlined, row.names);

    // Explore writes "samples.txt" into the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder belongs to the whole process, not to this test. Between this line and the
    // one that sets it back, nothing may leave the test early, so a check that returns (ASSERT)
    // does not belong in this stretch: the tests after it would run in the row's folder.
    std::filesystem::current_path(tmp.at(""));
    Project explored;
    // Explore is handed only a folder; the project's path goes in through the global
    // CurrentProjectPath. Both globals are fixed character arrays, so the paths are copied with
    // their size as the limit, which also ends a longer one with a null. They keep these values
    // after the test.
    std::snprintf(CoreFolder, sizeof CoreFolder, "%s", tmp.at("").c_str());
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    int explore_result = 0;
    std::string explore_log;
    {
      // The capture lasts for this block only, so its text has to be copied out before the closing
      // brace. It is kept to be printed if explore returns something other than 1.
      kavr_test::LogCapture quiet;
      explore_result = explored.explore(CoreFolder);
      explore_log = quiet.text();
    }
    // Set back before the checks, and before the row's temporary folder goes out of scope at the
    // end of the loop body, so the process does not stand in that folder when its life ends.
    std::filesystem::current_path(before);
    EXPECT_EQ(explore_result, 1) << explore_log;
    // The expected file is the number of names on a line of its own, then a name on each line in
    // small letters. For the row with two samples named "a" that is "2\na\na0\n".
    std::string listed = std::to_string(row.names.size()) + "\n";
    // The name is taken by value because it is changed below, while the row's list stays as it is
    // for the other comparisons.
    for (std::string name : row.names) {
      // The cast to unsigned char comes first because tolower is undefined for negative values,
      // which a plain char can hold for letters outside ASCII.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      listed += name + "\n";
    }
    EXPECT_EQ(TempFolder::read(tmp.at("samples.txt")), listed);
  }
}

using Lines = std::vector<std::string>;

// The example project's lines, numbered from 1 in the rows below.
Lines example_lines() {
  // Reads the file anew on each call, so a caller may change its copy freely. The lines come
  // without their line feeds, and line n of the file is element n - 1 of the list, an offset that
  // the helpers below apply.
  Lines lines;
  std::istringstream in(kavr_test::read_whole_file(KAVR_EXAMPLES "/two_regions.kzp"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The reverse of example_lines. Each line gets a line feed, the last one too, so the text ends
// with one whether or not the file did, and a line can be put after the end without running into
// the one before.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The example with `from` written `to` on every line.
std::string with(const std::string& from, const std::string& to) {
  // Changes the first match on a line and leaves further ones on the same line. If nothing
  // matches, the result is the plain example without any notice, and a row would then test that
  // instead. So `from` has to be spelt exactly as the file has it, blanks included; writing
  // "NbGroups = 2" as "NbGroups = 2x" works because the rest of the line is kept.
  Lines lines = example_lines();
  for (std::string& line : lines)
    if (const std::size_t at = line.find(from); at != std::string::npos) line.replace(at, from.size(), to);
  return joined(lines);
}

// The example with `planted` put before its line `before` (one past the last: at the end).
std::string planted(std::size_t before, const Lines& planted) {
  Lines lines = example_lines();
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before - 1), planted.begin(), planted.end());
  return joined(lines);
}

// What the run's reader says at a line: the first refusal's sentence, or the
// warning of a group beyond the count.
struct SaidAt {
  long line = 0;
  std::string words;
};

// The run's groups and samples, by name.
std::vector<std::vector<std::string>> run_groups(const Project& run) {
  std::vector<std::vector<std::string>> groups;
  // The loop goes by the declared number of groups, so the result is meaningful only for a project
  // that the run has read to its end; after a refusal the count may be set while the groups are
  // not there. The test calls this under read == 1.
  for (int g = 0; g < run.structure.NbGroups; ++g) {
    groups.emplace_back();
    for (int k = 0; k < run.structure.Groups[g].item_count; ++k)
      groups.back().emplace_back(run.structure.Groups[g].slots[k]->name.text);
  }
  return groups;
}
// Copies the names into strings, in the order in which the run keeps its samples. Comparing the
// list with outline_samples therefore checks number, spelling and order at once.
std::vector<std::string> run_samples(const Project& run) {
  std::vector<std::string> names;
  for (int k = 0; k < run.samples.populations.item_count; ++k)
    names.emplace_back(run.samples.populations.slots[k]->name.text);
  return names;
}
// The outline's counterpart of run_samples, made of the same type so that the two can be compared
// directly and a difference is printed name by name.
std::vector<std::string> outline_samples(const ProjectOutline& outline) {
  std::vector<std::string> names;
  for (int k = 0; k < outline.sample_names.item_count; ++k) names.emplace_back(outline.sample_names[k].text);
  return names;
}

// A fixture of the run's with `planted` put before its line `before`.
std::string fixture_planted(const char* fixture, std::size_t before, const Lines& planted) {
  std::istringstream in(kavr_test::read_whole_file(std::string(KAVR_TEST_DATA) + "/run/" + fixture));
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The same 1-based place as in `planted`, for a project other than the example. Called with an
  // empty list and 1 it gives the fixture itself with a line feed after each line, which the row
  // with LF CR line ends starts from.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before - 1), planted.begin(), planted.end());
  return joined(lines);
}

// A fixture of the run's with `from` written `to` on every line.
std::string fixture_with(const char* fixture, const std::string& from, const std::string& to) {
  // Unlike `with`, this replaces each match in the text, also several on one line. The search goes
  // on after the text just put in; from the same place again, "MatrixSize = 4" written as
  // "MatrixSize = 4x" would be found without end.
  std::string text = kavr_test::read_whole_file(std::string(KAVR_TEST_DATA) + "/run/" + fixture);
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The example with one line planted or changed, read by the run's reader
// from the run's copy of the project, as a run of kavrcore reads it, and by
// the outline, which reads the lines of that copy too. Where the run refuses
// the project at a line the outline follows it to (every line but a sample's
// data and the Mantel section's), the outline names that line in the run's
// words (where the run says only that it stopped at a value it could not
// read, the value reader's; a refusal of the structure without a line, at
// the structure's header), and Update Project without an edit leaves the
// project at that line; elsewhere it says nothing. Where the
// run passes over a group beyond the count, the outline names it at its line
// and holds the groups the run reads; those, and the samples, are the run's
// wherever the run reads the project, and Update Project without an edit
// writes a project the run reads them from again.
// Of two LocusSeparator lines the outline shows the one the run reads its
// data by, the last, as for every keyword of [Profile].
TEST(OutlineScanner, ShowsTheLocusSeparatorTheRunReads) {
  const std::string project =
      kavr_test::read_whole_file(std::string(KAVR_TEST_DATA) + "/run/dna_dashed_loci.kzp");
  // This has to be the fixture's line to the letter, its two leading blanks and its line feed
  // included, because the rows are made by replacing it. Otherwise the project would stay as it
  // is, and the row that ends with NONE would fail.
  const std::string declared = "  LocusSeparator = '-'\n";
  // The haplotype shows which separator was in force while the data were read. With '-' the text
  // ACGTTACG-GATCCTAG is split into two loci, each stored with a blank before it; with NONE it
  // stays one locus and keeps its dash. The outline shows the value as it was written, with its
  // single quotation marks.
  const struct {
    const char* what;
    std::string lines;
    const char* outlined;
    const char* first_haplotype;  // as the run reads it
  } rows[] = {
      {"one line", declared, "'-'", " ACGTTACG GATCCTAG"},
      {"NONE, then '-'", "  LocusSeparator = NONE\n" + declared, "'-'", " ACGTTACG GATCCTAG"},
      {"'-', then NONE", declared + "  LocusSeparator = NONE\n", "NONE", "ACGTTACG-GATCCTAG"},
      {"'/', then '-'", "  LocusSeparator = '/'\n" + declared, "'-'", " ACGTTACG GATCCTAG"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder tmp;
    const std::string path = project_in(tmp, kavr_test::replace_all(project, declared, row.lines));
    Project run;
    {
      // Keeps the reader's messages off the test's output, and prints them only if the project is
      // not read.
      kavr_test::LogCapture quiet;
      ASSERT_EQ(kavr_test::read_as_run(run, path), 1) << quiet.text();
    }
    // Guards the next line, which takes the first haplotype without asking whether there is one.
    ASSERT_GT(run.haplotype_list.definitions.item_count, 0);
    EXPECT_STREQ(run.haplotype_list.definitions.slots[0]->data.text, row.first_haplotype);

    ProjectOutline outline;
    int phase = 0;
    ASSERT_TRUE(scan_outline_file(path.c_str(), outline, phase));
    EXPECT_STREQ(outline.locus_separator.text, row.outlined);
  }
}

// No row holds the words it expects. The run reads the project first, and what it says becomes the
// expected value for the outline and for the rewritten project, so a sentence changed in the
// reader needs no change here, while one changed in a single place fails. A last pass repeats the
// outline with CRLF line ends.
TEST(OutlineScanner, TellsWhatTheRunReadsOfTheStructureAndTheOrderOfTheSections) {
  // One past the last line, the highest place that `planted` takes: lines put there follow the
  // whole example, its structure section included.
  const std::size_t end = example_lines().size() + 1;
  // Only the number is exchanged, so the value may bring along whatever is to follow it on the
  // line: "1\t" gives a tab after the number, "2x" a letter stuck to it.
  const auto nb_groups = [](const char* value) { return with("NbGroups = 2", std::string("NbGroups = ") + value); };
  // The example with lines replaced, each by its number.
  const auto lines_set = [](const std::vector<std::pair<std::size_t, std::string>>& set) {
    Lines lines = example_lines();
    for (const auto& [number, line] : set) lines[number - 1] = line;
    return joined(lines);
  };
  // The two flags give three kinds of rows. Read and not told: the run takes the project and the
  // outline refuses nothing, though it may name a group passed over. Not read and told: the
  // outline has to repeat the run's refusal with its line. Neither: the run refuses, but at a
  // place the outline does not follow. Read and told together would contradict each other.
  const struct {
    const char* what;
    std::string text;
    bool run_reads;
    bool told;  // the run's refusal at its line
    // Where the run's refusal names no line: the line of the header of the
    // section it speaks of, where the outline tells it.
    long section_line = 0;
  } rows[] = {
      {"the example", planted(end, {}), true, false},
      // The number of groups.
      {"one group declared: the second is passed over", nb_groups("1"), true, false},
      {"one group declared, a note after the number", nb_groups("1  # one group only"), true, false},
      {"one group declared, a blank after the number", nb_groups("1 "), true, false},
      {"one group declared, a tab after the number", nb_groups("1\t"), true, false},
      {"two groups declared, a note after the number", nb_groups("2   # north and south"), true, false},
      {"two groups declared, a blank after the number", nb_groups("2 "), true, false},
      {"two groups declared, a tab after the number", nb_groups("2\t"), true, false},
      {"the wizard's project with a third group added",
       [] {
         ProjectSkeleton skeleton;
         skeleton.samples = 5;
         skeleton.data_type = "DNA";
         skeleton.structure = true;
         std::string text = project_skeleton_text(skeleton);
         // Finds the last line that is five blanks and a closing brace, the end of the skeleton's
         // last group, and adds the new group behind it. The 7 is the length of that line: five
         // blanks, the brace and the line feed. The number of groups is not raised, so the run
         // passes over the new one and still reads the project.
         return text.insert(text.rfind("     }\n") + 7, "     Group ={ \"Name of Population number 5\" }\n");
       }(),
       true, false},
      {"three groups declared, a note after the number", nb_groups("3   # three"), false, true},
      {"1.7 groups declared are one", nb_groups("1.7"), true, false},
      {"a group passed over, its list over two lines, a brace and a title after it",
       [&] {
         std::string text = nb_groups("1");
         // Has to match the example's second group line exactly; if it is not found, replace
         // throws and the table is never built. With one group declared this group is beyond the
         // count, so neither its list over two lines, nor the extra closing brace after "x", nor
         // the title below may bring a refusal.
         const std::string last = "    Group = { \"South bay\" \"South point\" }\n";
         return text.replace(text.find(last), last.size(),
                             "    Group = {\n  \"South bay\" \"South point\" }\n \"x\" }\nTitle = \"after\"\n");
       }(),
       true, false},
      {"three groups declared, two given", nb_groups("3"), false, true},
      {"more groups declared than samples", nb_groups("9"), false, true},
      {"a number of groups below 0", nb_groups("-3"), false, true},
      {"no number of groups", with("    NbGroups = 2", "    # NbGroups = 2"), false, true},
      {"a group above the number of groups",
       [] {
         Lines lines = example_lines();
         std::swap(lines[44], lines[45]);
         return joined(lines);
       }(),
       false, true},
      {"the number of groups given again below a group", planted(47, {"    NbGroups = 2"}), false, true},
      {"a number of groups that is no number", nb_groups("two"), false, true},
      {"a number of groups between quotation marks", nb_groups("\"2\""), false, true},
      {"a number of groups with a letter after it", nb_groups("2x"), false, true},
      {"no group, none declared", lines_set({{45, "    NbGroups = 0"}, {46, ""}, {47, ""}}), false, true, 43},
      // The other counts and names a run reads besides the samples' data.
      {"a number of samples with a letter after it", with("NbSamples = 4", "NbSamples = 4x"), false, true},
      {"a number of samples below 0", with("NbSamples = 4", "NbSamples = -1"), false, true},
      {"a sample's size between quotation marks", with("SampleSize = 8", "SampleSize = \"8\""), false, true},
      {"a sample's size below 0", with("SampleSize = 7", "SampleSize = -7"), false, true},
      {"a haplotype list's name without quotation marks",
       fixture_with("dna_own_matrix.kzp", "HaplListName = \"four\"", "HaplListName = four"), false, true},
      {"a distance matrix's name without its closing quotation mark",
       fixture_with("dna_own_matrix.kzp", "MatrixName = \"given\"", "MatrixName = \"given"), false, true},
      {"a distance matrix's size with a letter after it",
       fixture_with("dna_own_matrix.kzp", "MatrixSize = 4", "MatrixSize = 4x"), false, true},
      {"a distance matrix's size below 1", fixture_with("dna_own_matrix.kzp", "MatrixSize = 4", "MatrixSize = 0"),
       false, true},
      {"a distance matrix too large for any machine",
       fixture_with("dna_own_matrix.kzp", "MatrixSize = 4", "MatrixSize = 2000000000"), false, true},
      {"a label position the run does not know",
       fixture_with("dna_own_matrix.kzp", "LabelPosition = LINE", "LabelPosition = DIAGONAL"), false, true},
      {"a structure's name without quotation marks",
       with("StructureName = \"north and south coasts\"", "StructureName = north"), false, true},
      {"a title with escaped quotation marks", with("Title = \"Coastal", "Title = \"Coastal \\\"fishing\\\""), true,
       false},
      {"a structure's name with escaped quotation marks",
       with("StructureName = \"north", "StructureName = \"\\\"north\\\""), true, false},
      // A group's names, each a sample's once.
      {"a sample's name with escaped quotation marks, its group spelling it so",
       lines_set({{29, "    SampleName = \"South \\\"bay\\\"\""},
                  {47, "    Group = { \"South \\\"bay\\\"\" \"South point\" }"}}),
       false, true},
      {"a group naming a sample with escaped quotation marks",
       with("Group = { \"South bay\"", "Group = { \"South \\\"bay\\\"\""), false, true},
      {"a name no sample has", with("\"South point\" }", "\"Nowhere\" }"), false, true},
      {"a sample in two groups", with("\"South point\" }", "\"South point\" \"North cliffs\" }"), false, true},
      {"a sample twice in its group", with("\"South point\" }", "\"South point\" \"South bay\" }"), false, true},
      {"a group without a name", lines_set({{47, "    Group = { }"}}), false, true},
      // A group read otherwise than it looks written: said at its line.
      {"a group unclosed before the next, the number of groups met",
       with("    Group = { \"North harbour\" \"North cliffs\" }",
            "    Group = { \"North harbour\"\n    Group = { \"North cliffs\" }"),
       false, true},
      {"names before a group's brace, a group too few",
       lines_set({{46, "    Group = North harbour"}, {47, "    { \"North cliffs\" }"}}), false, true},
      {"the last group unclosed, a group too few",
       lines_set({{45, "    NbGroups = 3"}, {47, "    Group = { \"South bay\" \"South point\""}}), false, true},
      {"the last group unclosed", with("\"South point\" }", "\"South point\""), true, false},
      // A word beside a group's braces is a note, unless it names a sample.
      {"a sample's name without quotation marks after a group's closing brace",
       lines_set({{15, "    SampleName = \"NH\""}, {46, "    Group = { \"North cliffs\" } NH"}}), false, true},
      {"a sample's name without quotation marks before a group's opening brace",
       lines_set({{15, "    SampleName = \"NH\""}, {46, "    Group = NH { \"North cliffs\" }"}}), false, true},
      {"a note after a group's closing brace", with("\"North cliffs\" }", "\"North cliffs\" } north coast"), true,
       false},
      {"a sample's name after a slash after a group's closing brace",
       lines_set({{15, "    SampleName = \"NH\""}, {46, "    Group = { \"North cliffs\" } / NH"}}), false, true},
      {"a grouped sample's name after a slash after another group's closing brace",
       lines_set({{15, "    SampleName = \"NH\""},
                  {46, "    Group = { \"NH\" \"North cliffs\" }"},
                  {47, "    Group = { \"South bay\" \"South point\" } / NH"}}),
       true, false},
      {"a group without its closing brace", with("\"North cliffs\" }", "\"North cliffs\""), false, true},
      {"a name between quotation marks beside a group's brace",
       with("{ \"North harbour\" \"North cliffs\" }", "\"North harbour\" { \"North cliffs\" }"), false, true},
      {"a name between quotation marks after a group's brace",
       with("{ \"North harbour\" \"North cliffs\" }", "{ \"North harbour\" } \"North cliffs\""), false, true},
      // The samples and their names, as the run's copy holds them.
      {"a sample's name holding a tab, its group's spelling one blank",
       with("SampleName = \"North harbour\"", "SampleName = \"North\tharbour\""), true, false},
      {"a sample's name holding two blanks, its group's spelling one",
       with("SampleName = \"North harbour\"", "SampleName = \"North  harbour\""), true, false},
      {"a sample's name holding \"#\"", with("SampleName = \"South bay\"", "SampleName = \"Bay #2\""), false, true},
      {"a sample's name without its closing quotation mark",
       with("SampleName = \"South bay\"", "SampleName = \"South bay"), false, true},
      {"a sample's name without quotation marks",
       with("SampleName = \"North harbour\"", "SampleName = North harbour"), false, true},
      {"[ Data ] for [Data]", with("[Data]", "[ Data ]"), true, false},
      {"a note between the haplotype list and the samples", fixture_planted("dna_dashed_loci.kzp", 20, {"[Notes]"}),
       true, false},
      {"a note between the distance matrix and the samples", fixture_planted("dna_own_matrix.kzp", 33, {"[Notes]"}),
       true, false},
      {"a haplotype list's project with LF CR line ends",
       [] {
         std::string text;
         // Each line feed is followed by a carriage return, the reverse of the Windows order.
         // Split at line feeds, each line after the first would begin with the carriage return,
         // ahead of its keyword or header.
         for (const char c : fixture_planted("dna_dashed_loci.kzp", 1, {}))
           text += c == '\n' ? "\n\r" : std::string(1, c);
         return text;
       }(),
       true, false},
      // The order of the sections.
      {"the structure above the samples", planted(14, {"  [[Structure]]"}), false, true},
      {"the structure in the profile", planted(9, {"  [[Structure]]"}), false, true},
      {"a title holding the structure's header", with("Title = \"", "Title = \"[[Structure]] "), false, true},
      {"the Mantel section above the samples", planted(14, {"  [[Mantel]]"}), false, true},
      {"the Mantel section between the samples and the structure", planted(43, {"  [[Mantel]]"}), false, true},
      {"the samples after the structure", planted(end, {"", "  [[Samples]]"}), false, true},
      {"the haplotype list after the structure", planted(end, {"", "  [[HaplotypeDefinition]]"}), false, true},
      {"a distance matrix after the structure", planted(end, {"", "  [[ DistanceMatrix ]]"}), false, true},
      {"the profile after the structure", planted(end, {"", "[Profile]"}), false, true},
      {"the profile's header in other words after the structure", planted(end, {"", "  [profile]"}), false, true},
      {"[Data] after the structure", planted(end, {"", "[Data]"}), false, true},
      {"a second structure after the structure", planted(end, {"", "  [[Structure]]", "    Group = { \"South bay\" }"}),
       false, true},
      {"a second structure header above the structure's name", planted(44, {"  [[Structure]]"}), false, true},
      {"the structure after the Mantel section", planted(end, {"", "  [[Mantel]]", "  [[Structure]]"}), false, true},
      {"a second samples header among the samples", planted(29, {"  [[Samples]]"}), false, true},
      {"the profile among the samples", planted(29, {"[Profile]"}), false, true},
      {"[Data] among the samples", planted(29, {"[Data]"}), false, true},
      {"the haplotype list among the samples", planted(29, {"  [[HaplotypeDefinition]]"}), false, true},
      {"the profile between the groups", planted(47, {"[Profile]"}), false, true},
      {"the samples between the groups", planted(47, {"  [[Samples]]"}), false, true},
      {"the profile in a group's list", planted(47, {"    Group = {", "[Profile]", "    }"}), false, true},
      {"a group passed over, then the profile", nb_groups("1") + "\n[Profile]\n", false, true},
      {"a group passed over, then a second structure", nb_groups("1") + "\n  [[Structure]]\n", false, true},
      {"a samples header and no sample", [] {
         Lines lines = example_lines();
         lines.erase(lines.begin() + 14, lines.begin() + 41);
         return joined(lines);
       }(),
       false, true},
      // Refused where the outline does not follow the run.
      {"the profile's header in a sample's data", planted(20, {"      [Profile]"}), false, false},
      {"a Mantel section without its keywords", planted(end, {"", "  [[Mantel]]"}), false, false},
      {"the structure's header in a note", planted(8, {"  # [[Structure]] below"}), true, false},
      {"a group naming the samples' header", with("\"North cliffs\" }", "\"North cliffs\" \"[[Samples]]\" }"), false,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder tmp;
    const std::string path = project_in(tmp, row.text);

    Project run;
    // Stays 0 if the reading ends by an exception, so such a project counts as not read, the same
    // as one for which the reader returns something other than 1.
    int read = 0;
    // Filled in from the run's sentences inside the block below and needed after it; the record of
    // what was said ends with that block.
    SaidAt refused, passed_over;
    {
      // Collects what the reader says while it exists. The pointers taken below lead into its
      // list, which is why the line and the words are copied into `refused` and `passed_over`
      // before the block closes.
      SaidRecord said;
      try {
        read = kavr_test::read_as_run(run, path);
      } catch (ExceptionType) {
        // A MEMORY report ends the run.
      }
      // Up to the report of an error that ends the reading: the run's first
      // sentence of a refusal at a line, one without a line, and the last
      // sentence said at a line.
      const Said *at_line = nullptr, *lineless = nullptr, *last = nullptr;
      for (const Said& sentence : said.said()) {
        // What is said after the first report of an error or of memory comes from code that is
        // already giving up and would hide the cause. A report of lower severity does not end the
        // search.
        if (sentence.kind == Said::REPORT && (sentence.severity == ERROR || sentence.severity == MEMORY)) break;
        // The condition picks the pointer that fits the sentence, at_line for one with a line and
        // lineless for one without, and goes on only while that pointer is still null. The first
        // refusal of each sort is thus kept and later ones are left.
        if (sentence.kind == Said::ERROR_SENTENCE && !(sentence.line > 0 ? at_line : lineless))
          (sentence.line > 0 ? at_line : lineless) = &sentence;
        // Overwritten each time, so it ends as the last sentence that names a line, of whatever
        // kind except a report. It serves where the run stopped without a refusal of its own.
        if (sentence.kind != Said::REPORT && sentence.line > 0) last = &sentence;
        // The warning is known by its first words, so a change of that sentence in the reader has
        // to be made here too; otherwise passed_over stays empty, and the comparison with the
        // outline's ignored group fails in the rows with a group too many.
        if (sentence.kind == Said::WARNING_SENTENCE && sentence.words.starts_with("The group is beyond"))
          passed_over = {sentence.line, sentence.words};
      }
      // Where the run only says that its reading stopped at a value it could
      // not read, or says nothing of its own after the value's reader, that
      // reader's first sentence at the line tells why.
      const long value_line = at_line && at_line->words.starts_with("Reading stopped at line ") ? at_line->line
                              : !at_line && !lineless && last && read == 0                    ? last->line
                                                                                               : 0;
      for (const Said& sentence : said.said())
        if (value_line > 0 && sentence.kind != Said::REPORT && sentence.line == value_line) {
          at_line = &sentence;
          break;
        }
      if (at_line) refused = {at_line->line, at_line->words};
      // A refusal without a line takes the row's section_line. Where a row gives none it is 0, and
      // a told row then fails at the check that the line is not 0, a sign that the row needs its
      // section_line.
      if (!at_line && lineless) refused = {row.section_line, lineless->words};
    }
    EXPECT_EQ(read == 1, row.run_reads);

    ProjectOutline outline;
    int phase = 0;
    ASSERT_TRUE(scan_outline_file(path.c_str(), outline, phase));
    if (row.told) {
      // Without this check a run that said nothing and an outline that said nothing would agree, 0
      // with 0 and empty with empty, and the row would pass although no refusal was told.
      EXPECT_NE(refused.line, 0);
      EXPECT_EQ(outline.refused_header_line, refused.line);
      EXPECT_EQ(outline.refused_header, refused.words);
    } else {
      // The outline's sentence is printed on failure, as it tells at once which rule of the
      // scanner took offence at a project it should have let through.
      EXPECT_EQ(outline.refused_header_line, 0) << outline.refused_header;
    }
    EXPECT_EQ(outline.ignored_group_line, passed_over.line);
    EXPECT_EQ(outline.ignored_group, passed_over.words);
    // After a refusal the run's project is only partly filled, and there is nothing firm to
    // compare the outline's groups and samples with.
    if (read == 1) {
      EXPECT_EQ(outline_groups(outline), run_groups(run));
      EXPECT_EQ(outline_samples(outline), run_samples(run));
    }
    // Update Project without an edit: the groups shown go back.
    const RewrittenProject update = rewritten_project(row.text, outline_groups(outline));
    // A told refusal has to come back from the rewriting too, at the same line. The words are
    // compared after without_run_giving_up, since an update does not end a run and its sentence
    // differs from the run's by that part. Rows that are refused but not told are held to nothing
    // here, as the rewriting follows the outline.
    if (row.told) {
      EXPECT_EQ(update.refused_line, refused.line);
      EXPECT_EQ(update.refusal, without_run_giving_up(refused.words));
    } else if (read == 1) {
      // Ends the row if the rewriting refused the project: its text would then not be a project
      // worth reading again.
      ASSERT_EQ(update.refused_line, 0) << update.refusal;
      // A name of its own, so that the project the run and the outline have read stays on disk as
      // it was while the row goes on.
      const std::string path_updated = tmp.at("updated.kzp");
      TempFolder::write(path_updated, update.text);
      Project again;
      ASSERT_EQ(kavr_test::read_as_run(again, path_updated), 1);
      // Compared with the groups of the first reading, not with the outline's: an update without
      // an edit must not change what a run computes on, even where the file's text differs.
      EXPECT_EQ(run_groups(again), run_groups(run));
    }
    // The run reads its copy, whose lines end with a line feed alone.
    std::istringstream crlf(with_crlf(row.text));
    ProjectOutline outline_crlf;
    scan_outline(crlf, outline_crlf, phase);
    // Both dumps are given the same 0 for the settings' phase, so only the outlines themselves are
    // compared. The refused line and its words are part of the dump, which makes the CRLF text
    // answer for its refusals too.
    EXPECT_EQ(dump(outline_crlf, 0), dump(outline, 0));
    // The line of a group passed over is not printed by dump and would go unchecked without a
    // comparison of its own.
    EXPECT_EQ(outline_crlf.ignored_group_line, outline.ignored_group_line);
  }
}

// The two failures return the same false but leave the outline in different states. A file that is
// not taken for a project by its name leaves the old outline on display, while a project file that
// cannot be opened empties it. A caller that shows the outline after a failure depends on which of
// the two it was.
TEST(OutlineScanner, FilesByName) {
  TempFolder tmp;
  ProjectOutline outline;
  int phase = 0;
  // A mark that tells "left alone" from "reset": a title that was empty from the start would look
  // the same in both cases.
  outline.title = "old";
  const std::string text_file = tmp.at("p.txt");
  TempFolder::write(text_file, "Title = \"t\"\n");
  EXPECT_FALSE(scan_outline_file(text_file.c_str(), outline, phase));
  EXPECT_STREQ(outline.title.text, "old");  // not even opened
  EXPECT_FALSE(scan_outline_file(tmp.at("missing.kzp").c_str(), outline, phase));
  EXPECT_STREQ(outline.title.text, "");  // opened in vain: reset
  const std::string project = tmp.at("p.kzp");
  TempFolder::write(project, "Title = \"t\"\n");
  // The same outline is used once more, so this also shows that a scan which failed does not
  // hinder the next one.
  EXPECT_TRUE(scan_outline_file(project.c_str(), outline, phase));
  EXPECT_STREQ(outline.title.text, "t");
}

// Pins the file that the rows of the long test address by line number and by exact text: an edit
// of the example that changes its names or its groups shows here first, and the numbers above have
// to be gone through with it. The phase handed in is 0 and the dump expects 1, so the value
// printed is one that the scan itself has set.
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
