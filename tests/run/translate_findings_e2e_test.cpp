// Conversions as a user makes them: kavrcore in translate mode on small
// files of the kinds found in the field, one row per fault found in the
// converter. Each row checks the exit status, whether the target is there,
// and its data (the target itself, or what the token reader reads from a
// converted project), or the log's sentence when the conversion must fail.
// Refusals and faults partway onto a file the user has leave it as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "project/project.h"
#include "support/converter.h"
#include "support/fixture_projects.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;
using kavr_test::expect_findings;
using kavr_test::many_loci_project;
using kavr_test::attribute_of;
using kavr_test::raw_acl;
using kavr_test::project_data;

namespace {

class Translation : public ::testing::Test, public ProgramFolder {
 protected:
  std::string projects() const { return dir + "projects/"; }
  // Runs the conversion of the file `source` of "projects" into `target`
  // there; its exit status.
  int translate(const std::string& from, const std::string& to, const std::string& source, const std::string& target,
                const std::vector<std::string>& more = {}, const std::string& environment = "") {
    std::vector<std::string> lines = {dir, "translate", from, to, projects() + source, projects() + target};
    lines.insert(lines.end(), more.begin(), more.end());
    write_run_file(lines);
    return run(environment);
  }
  std::string log() const { return read_whole_file(projects() + "Kavrelin_log.txt"); }
  // The data of a target: a project's as read back, any other file whole.
  std::string target_data(const std::string& target) const {
    return target.ends_with(".kzp") ? project_data(projects() + target) : read_whole_file(projects() + target);
  }
  bool temporaries_left() const { return fs::exists(dir + "dum_kav.kzp") || fs::exists(dir + "trans_out.txt"); }

  // Runs the conversion of the run file as the user `user` (a superuser's
  // test), with `user`'s group and the supplementary `groups`, after handing
  // that user the core folder and what "projects" holds; its exit status.
  int run_as(uid_t user, const std::vector<gid_t>& groups) const {
    std::error_code ec;
    EXPECT_EQ(::chown(dir.c_str(), user, user), 0);
    EXPECT_EQ(::chown(projects().c_str(), user, user), 0);
    for (const auto& entry : fs::recursive_directory_iterator(projects(), ec))
      EXPECT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
    return run_in_child(
        "",
        [&] { return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0; },
        reachable_program());
  }

  // Runs the conversion of the run file until the first write that takes
  // its new file beside the target past `bytes` is done; there does
  // `meanwhile`, then kills it (`killed`: -1) or lets it go on (its exit
  // status). `prepare` runs in the child first (false: status 126).
  int run_paused(long long bytes, bool killed, const std::function<void()>& meanwhile,
                 const std::function<bool()>& prepare = nullptr) {
    const std::string pause = dir + "paused";
    return ProgramFolder::run_paused(
        pause, meanwhile,
        shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AFTER=" + std::to_string(bytes)), 60,
        killed, prepare);
  }
};

// The two-sample DNA projects that the cross-check with ape reads too.
std::string crosscheck_project(const char* name) {
  return read_whole_file(kavr_test::convert_data() / "crosscheck" / name);
}

TEST(TranslateFindings, OneRowPerFinding) {
  const std::string coasts = crosscheck_project("coasts.kzp");
  const std::string diploid_coasts = crosscheck_project("coasts_diploid.kzp");
  const std::string lower_haplotypes =
      "[Profile]\n Title=\"t\"\n NbSamples=2\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
      " MissingData='N'\n[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=2\n SampleData={\n h1 1 ACGT\n"
      " h2 1 acgn\n }\n SampleName=\"b\"\n SampleSize=1\n SampleData={\n h3 1 tcGa\n }\n";
  const std::string lower_genotypes =
      "[Profile]\n Title=\"t\"\n NbSamples=2\n GenotypicData=1\n GameticPhase=0\n DataType=DNA\n"
      " LocusSeparator=NONE\n MissingData='N'\n[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=1\n"
      " SampleData={\n i1 1 acgt\n      ACnA\n }\n SampleName=\"b\"\n SampleSize=1\n SampleData={\n j1 1 TCGA\n"
      "      tcga\n }\n";
  expect_findings({
      // A numbered ERROR of the preparation fails the conversion.
      {"GenePop individual without the comma after its name", "Genepop", "comma.gen",
       "Four lakes\nLoc1\nLoc2\nPOP\nx1 , 0101 0202\nx2  0102 0202\nx3 , 0101 0102\nx4 , 0202 0102\n", "Kavrelin",
       "comma.kzp", {"1"}, 1,
       "\tError in \"<P>comma.gen\", line 5: the entry \"x1_1\" of the sample \"Population1\" holds 5 loci where most "
       "entries hold 2; written out it would lose or shift data.\n"},
      {"GenePop individual missing a locus", "Genepop", "missing.gen",
       "Two lakes\nLoc1\nLoc2\nPOP\ny1 , 0101 0202\ny2 , 0102\ny3 , 0101 0102\n", "Phylip", "missing.phy", {"1"}, 1,
       "\tError in \"<P>missing.gen\", line 6: the entry \"y2_2\" of the sample \"Population1\" holds 1 loci where "
       "most entries hold 2;"},
      {"Differing sequences after an empty sample", "Kavrelin", "after_empty.kzp",
       "[Profile]\n Title=\"t\"\n NbSamples=2\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
       " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"empty\"\n SampleSize=0\n SampleData={\n }\n"
       " SampleName=\"south\"\n SampleSize=3\n SampleData={\n s1 1 ACGTACGTAC\n s2 1 ACGTACGTA\n s3 1 ACGTACGTAA\n }\n",
       "Phylip", "after_empty.phy", {}, 1,
       "\tError in \"<P>after_empty.kzp\", line 18: Number of loci for haplotype \"s2\" is different (9) from that "
       "previously defined (10)\n"},
      // A run reads every sample block whatever "NbSamples" says, and so does the converter, with a warning.
      {"More sample blocks than NbSamples says", "Kavrelin", "three.kzp",
       "[Profile]\n Title=\"t\"\n NbSamples=2\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
       " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=1\n SampleData={\n h1 1 ACGT\n }\n"
       " SampleName=\"b\"\n SampleSize=1\n SampleData={\n h2 1 ACGA\n }\n"
       " SampleName=\"c\"\n SampleSize=1\n SampleData={\n h3 1 ACCA\n }\n",
       "Phylip", "three.phy", {}, 0, "3     4\nh10       ACGT\nh20       ACGA\nh30       ACCA\n", {},
       "Warning: 3 samples are actually listed in project file, while \n2 are defined in the [Profile] section. "
       "Adjusting no. of samples...\n"},
      // A run refuses a sample without data, inline or in its external file: so does every conversion.
      {"An empty sample is refused as a run refuses it", "Kavrelin", "empty.kzp",
       "[Profile]\n Title=\"t\"\n NbSamples=2\n GenotypicData=0\n DataType=STANDARD\n LocusSeparator=WHITESPACE\n"
       " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"empty\"\n SampleSize=0\n SampleData={\n }\n"
       " SampleName=\"full\"\n SampleSize=2\n SampleData={\n h1 1 12 14\n h2 1 13 14\n }\n",
       "Genepop", "empty.gen", {}, 1,
       "\tError in \"<P>empty.kzp\": the sample \"empty\" holds no entry; a run refuses a sample without data.\n"},
      {"An empty external sample is refused as a run refuses it", "Kavrelin", "empty_extern.kzp",
       "[Profile]\n Title=\"t\"\n NbSamples=2\n GenotypicData=0\n DataType=STANDARD\n LocusSeparator=WHITESPACE\n"
       " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"empty\"\n SampleSize=0\n SampleData=EXTERN \"e.txt\"\n"
       " SampleName=\"full\"\n SampleSize=2\n SampleData={\n h1 1 12 14\n h2 1 13 14\n }\n",
       "Quenzal", "empty_extern.grp", {}, 1,
       "\tError in \"<P>empty_extern.kzp\": the sample \"empty\" holds no entry; a run refuses a sample without "
       "data.\n",
       {{"e.txt", "\n"}}},
      // GenePop tokens.
      {"GenePop genotypes separated by tabs, format name as written in files", "GenePop", "tabs.gen",
       "Two lakes, from a spreadsheet\nLoc1,Loc2\nPop\nnorth1,\t1214\t1010\nnorth2,\t1212\t0910\nPop\n"
       "south1,\t1414\t1111\n",
       "Kavrelin", "tabs.kzp", {"1"}, 0,
       "sample Population1\n  north1_1: 12 10 | 14 10\n  north2_2: 12 9 | 12 10\nsample Population2\n"
       "  south1_1: 14 11 | 14 11\n"},
      {"GenePop genotype half that is not a number", "Genepop", "letter.gen",
       "Two lakes\nLoc1\nLoc2\nPOP\nz1 , 0A02 0101\nz2 , 0102 0101\n", "Kavrelin", "letter.kzp", {"1"}, 0,
       "sample Population1\n  z1_1: ? 1 | 2 1\n  z2_2: 1 1 | 2 1\n", {},
       "\tWarning in \"<P>letter.gen\", line 5: the genotype \"0A02\" has a half that is not a number; the half "
       "\"0A\" is read as missing data.\n"},
      {"Diploid GenePop file read as haploid", "Genepop", "diploid.gen",
       "Two lakes\nLoc1\nPOP\nd1 , 0102\nd2 , 0101\n", "Kavrelin", "diploid.kzp", {"0"}, 1,
       "\tError in \"<P>diploid.gen\", line 4: the genotype \"0102\" holds two alleles, but the file is read as "
       "haploid, keeping one allele per genotype; set the diploid flag"},
      // Phylip files we write.
      {"Two-sample DNA project into Phylip", "Kavrelin", "coasts.kzp", coasts.c_str(), "Phylip", "coasts.phy", {}, 0,
       "5     10\nn10       ACGTACGTAC\nn11       ACGTACGTAC\nn20       ACGTTCGTAC\ns10       ACGAACGTAC\n"
       "s20       ACGTACG-AC\n"},
      {"Two-sample diploid DNA project into Phylip", "Kavrelin", "diploid_coasts.kzp", diploid_coasts.c_str(),
       "Phylip", "diploid_coasts.phy", {}, 0,
       "6     10\ni100      ACGTACGTAC\ni101      ACGTTCGTAC\ni200      ACGAACGTAC\ni201      ACGAACGTAC\n"
       "j100      ACGTACG?AC\nj101      ACGTACGTAC\n"},
      {"Phylip names made unique fill the 10 columns: a blank follows them", "Kavrelin", "cut.kzp",
       "[Profile]\n Title=\"g\"\n NbSamples=1\n GenotypicData=1\n GameticPhase=0\n DataType=DNA\n"
       " LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=3\n"
       " SampleData={\n individual 2 ACGT\n   ACGA\n individuals 1 ACCT\n   ACGT\n }\n",
       "Phylip", "cut.phy", {}, 0,
       "6     4\nindivi00  ACGT\nindivi01  ACGA\nindivi10  ACGT\nindivi11  ACGA\nindivi00_1 ACCT\n"
       "indivi01_2 ACGT\n"},
      // DNA as a run reads it: in capitals, "n" the missing "N" where MissingData is "N".
      {"Lower-case DNA and its missing letter into GenePop", "Kavrelin", "lower.kzp", lower_haplotypes, "Genepop",
       "lower.gen", {}, 0,
       "Title line:\"t\"\nLocus_1\nLocus_2\nLocus_3\nLocus_4\nPOP\nh1_1 , 0200 0200 0200 0200 \n"
       "h2_2 , 0200 0200 0200 0000 \nPOP\nh3_3 , 0300 0200 0200 0400 \n"},
      {"Lower-case DNA genotypes and their missing letter into GenePop", "Kavrelin", "lower_diploid.kzp",
       lower_genotypes, "Genepop", "lower_diploid.gen", {}, 0,
       "Title line:\"t\"\nLocus_1\nLocus_2\nLocus_3\nLocus_4\nPOP\ni1_1, 0202 0202 0200 0203 \nPOP\n"
       "j1_2, 0303 0202 0202 0303 \n"},
      {"Lower-case DNA genotypes and their missing letter into Biosys", "Kavrelin", "lower.kzp", lower_genotypes,
       "Biosys", "lower.bio", {}, 0,
       "t\nNOTU=2, NLOC=4, NALL=14, CRT;\n(4(1X,A7))\nLOCI00 LOCI01 LOCI02 LOCI03 \n\nSTEP DATA:\nDATYP=1,ALPHA\n"
       "(A7,3X,4(1X,A1,A1))\n0   a               \ni1         AA CC G? TA\nNEXT\n1   b               \n"
       "j1         TT CC GG AA\nNEXT\nEND;\n"},
      {"Lower-case DNA into Phylip", "Kavrelin", "lower.kzp", lower_haplotypes, "Phylip", "lower.phy", {}, 0,
       "3     4\nh10       ACGT\nh20       ACGN\nh30       TCGA\n"},
      // A Biosys file's first line is its title, empty where the project's title is.
      {"Project with an empty title into Biosys", "Kavrelin", "untitled.kzp",
       kavr_test::replace_all(lower_genotypes, "Title=\"t\"", "Title=\"\""), "Biosys", "untitled.bio", {}, 0,
       "\nNOTU=2, NLOC=4, NALL=14, CRT;\n(4(1X,A7))\nLOCI00 LOCI01 LOCI02 LOCI03 \n\nSTEP DATA:\nDATYP=1,ALPHA\n"
       "(A7,3X,4(1X,A1,A1))\n0   a               \ni1         AA CC G? TA\nNEXT\n1   b               \n"
       "j1         TT CC GG AA\nNEXT\nEND;\n"},
      {"Biosys file with an empty title", "Biosys", "untitled.bio",
       "\nNOTU=1, NLOC=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n(A7,3X,1(1X,A2,A2))\nnorth\n"
       "i1         A B \nNEXT\nEND;\n",
       "Kavrelin", "untitled.kzp", {}, 0, "sample north\n  i1: A | B\n"},
      {"Biosys file with an empty title and a control line without NLOC", "Biosys", "no_nloc.bio",
       "\nNOTU=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n(A7,3X,1(1X,A2,A2))\nnorth\n"
       "i1         A B \nNEXT\nEND;\n",
       "Kavrelin", "no_nloc.kzp", {}, 1,
       "\tError in \"<P>no_nloc.bio\", line 2: expected a control line with the keys NOTU and NLOC, such as "
       "\"NOTU=3, NLOC=5\".\n"},
      // Phylip names.
      {"Phylip names shorter than 10 characters ended by blanks", "Phylip", "short.phy",
       "3 12\nNo305   nttcgaacggct\nNo304   nttcgaacggca\nNo1     attcgaacggct\n", "Kavrelin", "short.kzp", {}, 0,
       "sample Population1\n  No305 x1: nttcgaacggct\n  No304 x1: nttcgaacggca\n  No1 x1: attcgaacggct\n"},
      {"Phylip sequences in groups of ten after short names", "Phylip", "groups.phy",
       "2 14\nNo305 nttcgaacgg ctac\nNo1 attcgaacgg ctaa\n", "Kavrelin", "groups.kzp", {}, 0,
       "sample Population1\n  No305 x1: nttcgaacggctac\n  No1 x1: attcgaacggctaa\n"},
      {"Strict Phylip names with blanks inside", "Phylip", "blanks.phy",
       "3 8\nHomo sapi ACGTACGT\nPan trogl ACGTACGA\nGorilla g ACGAACGT\n", "Kavrelin", "blanks.kzp", {}, 0,
       "sample Population1\n  Homo_sapi x1: ACGTACGT\n  Pan_trogl x1: ACGTACGA\n  Gorilla_g x1: ACGAACGT\n"},
      {"Phylip names equal once their blanks are replaced", "Phylip", "same.phy",
       "2 4\nHomo sapi ACGT\nHomo_sapi ACGA\n", "Kavrelin", "same.kzp", {}, 1,
       "\tError in \"<P>same.phy\", line 3: the name \"Homo_sapi\" (blanks replaced by \"_\") is also the name of "
       "line 2; names must differ.\n"},
      {"Phylip line holding neither layout", "Phylip", "misfit.phy", "2 8\nseq1      ACGTACGT\nseq2      ACGTAC\n",
       "Kavrelin", "misfit.kzp", {}, 1,
       "\tError in \"<P>misfit.phy\", line 3: expected a name and 8 sites, as every sequence of the file reads them "
       "(one a character, blanks being layout, or one a word); the line holds 6 sites as characters and 1 as words "
       "after the name \"seq2\".\n"},
      // Mega.
      {"Mega sites grouped by blanks, a tab after the name", "Mega", "grouped.meg",
       "#mega\nTITLE: grouped\n\n#s1  ACGTA CGTAC\n#s2\tACGTA\tCGTAA\n", "Kavrelin", "grouped.kzp", {}, 0,
       "sample \n  s1 x1: ACGTACGTAC\n  s2 x1: ACGTACGTAA\n"},
      // Messages.
      // A run passes over a sample's keyword in the profile, and so does a conversion.
      {"Project holding a sample's name in its profile", "Kavrelin", "profile.kzp",
       "[Profile]\n Title=\"Sample name in the profile\"\n NbSamples=1\n SampleName=\"pop\"\n DataType=STANDARD\n"
       " GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"pop\"\n"
       " SampleSize=1\n SampleData={\n a 1 A\n }\n",
       "Phylip", "profile.phy", {}, 0, "1     1\na0        A\n"},
      // A note without "=" in a sample block, which a run passes over: so does a conversion.
      {"Project holding a note in a sample block", "Kavrelin", "note.kzp",
       "[Profile]\n Title=\"t\"\n NbSamples=1\n DataType=STANDARD\n GenotypicData=0\n LocusSeparator=NONE\n"
       " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"pop\"\n from the lake\n SampleSize=1\n SampleData={\n"
       " a 1 A\n }\n",
       "Phylip", "note.phy", {}, 0, "1     1\na0        A\n"},
      {"Project whose profile a run refuses", "Kavrelin", "run_profile.kzp",
       read_whole_file(fs::path(KAVR_TEST_DATA) / "token" / "faults" / "profile_samplename.kzp"), "Phylip",
       "run_profile.phy", {}, 1,
       "\tError in \"<P>run_profile.kzp\": Keyword \"GenotypicData\" not found. Undefined data type. Check your "
       "project file.\n"},
      {"Unknown format name", "Nexus", "coasts.nex", "#NEXUS\n", "Kavrelin", "nexus.kzp", {}, 1,
       "Unknown file format \"Nexus\": nothing is converted. The formats are \"Kavrelin\", \"Genepop\", \"Phylip\", "
       "\"Mega\", \"Biosys\", \"Quenzal\".\n"},
      {"Equal source and target formats", "Phylip", "twice.phy", "1 4\nseq1      ACGT\n", "PHYLIP", "twice2.phy", {},
       1, "Source and target have the same format \"Phylip\": nothing is converted.\n"},
  });
}

// Projects a run reads: each converts with what the run reads, or is refused at its line, naming its keyword and
// what to change.
TEST(TranslateFindings, ProjectsARunReadsConvertOrSayWhatToChange) {
  const std::string coast =
      "[Profile]\n Title=\"t\"\n NbSamples=2\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
      " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=2\n SampleData={\n h1 1 ACGT\n"
      " h2 1 ACGA\n }\n SampleName=\"b\"\n SampleSize=1\n SampleData={\n h1 1\n }\n [[Structure]]\n"
      " StructureName=\"s\"\n NbGroups=2\n Group={ \"a\" }\n Group={ \"b\" }\n";
  const std::string coast_phylip = "3     4\nh10       ACGT\nh20       ACGA\nh10_1     ACGT\n";
  const auto edited = [&](const std::string& from, const std::string& to) {
    return kavr_test::replace_all(coast, from, to);
  };
  const auto fixture = [](const char* name) {
    return read_whole_file(fs::path(KAVR_TEST_DATA) / "projects" / name);
  };
  const std::string mantel =
      " [[Mantel]]\n YMatrix=\"fst\"\n MatrixSize=3\n MatrixNumber=2\n YMatrixLabels={ \"a\" b\n c }\n"
      " DistMatMantel={\n 0\n 1 0\n 2 3 0\n }\n UsedYMatrixLabels={ \"a\" \"b\" \"c\" }\n";
  const std::string lists =
      " [[HaplotypeDefinition]]\n HaplList={\n h1 ACGT\n h2 ACGA\n }\n [[HaplotypeDefinition]]\n HaplList={\n"
      " h1 ACGT\n h2 ACGA\n }\n [[Samples]]";
  expect_findings({
      {"An obsolete CompDistMatrix line, passed over with the run's words", "Kavrelin", "obsolete.kzp",
       fixture("dna_haplotypes.kzp"), "Phylip", "obsolete.phy", {}, 0,
       "12     8\nh10       ACGTACGT\nh11       ACGTACGT\nh12       ACGTACGT\nh20       ACGTACGA\nh21       ACGTACGA\n"
       "h20_1     ACGTACGA\nh30       ACCTACGA\nh31       ACCTACGA\nh32       ACCTACGA\nh10_2     ACGTACGT\n"
       "h40       ACGTTCGA\nh41       ACGTTCGA\n",
       {}, "\tWarning in \"<P>obsolete.kzp\", line 11: Keyword \"CompDistMatrix\" is now obsolete."},
      {"A frequency threshold in an exponent", "Kavrelin", "threshold.kzp", fixture("standard_rel.kzp"), "Phylip",
       "threshold.phy", {}, 0,
       "14     3\na0        A B C\na1        A B C\na2        A B C\na3        A B C\na4        A B C\n"
       "b0        A B D\nb1        A B D\nb2        A B D\nc0        ? B C\nc1        ? B C\na0_1      A B C\n"
       "d0        B B D\nd1        B B D\nd2        B B D\n"},
      {"Mantel labels over two lines, some without quotation marks", "Kavrelin", "labels.kzp", coast + mantel,
       "Phylip", "labels.phy", {}, 0, coast_phylip, {},
       "\tWarning in \"<P>labels.kzp\", line 26: the [[Mantel]] section is left out"},
      {"Mantel labels mixing both quotation marks on a line", "Kavrelin", "marks.kzp",
       coast + kavr_test::replace_all(mantel, "{ \"a\" b\n", "{ \"a\" 'b'\n"), "Phylip", "marks.phy", {}, 1,
       "\tError in \"<P>marks.kzp\", line 30: YMatrixLabels holds 'b', after \"a\", between single quotation marks on a "
       "line that holds double ones, where a run takes the labels between double quotation marks only. Write each "
       "label between double quotation marks, separated by blanks (YMatrixLabels = { \"north\" \"east\" }). Aborting "
       "reading project.\n"},
      {"A comment line among the rows of a Mantel matrix", "Kavrelin", "mantel_comment.kzp",
       coast + kavr_test::replace_all(mantel, "DistMatMantel={\n 0\n", "DistMatMantel={\n 0\n # the survey\n"), "Phylip",
       "mantel_comment.phy", {}, 1,
       "\tError in \"<P>mantel_comment.kzp\", line 34: Unable to read distance #1, a comment line, which counts as a "
       "row. Aborting reading distance matrix.\n"},
      {"NbSamples one more than the sample blocks", "Kavrelin", "more.kzp", edited("NbSamples=2", "NbSamples=3"),
       "Phylip", "more.phy", {}, 0, coast_phylip, {},
       "Warning: 2 samples are actually listed in project file, while 3 are defined in the [Profile] section\n"},
      {"A genotypic flag that is no number, 0 as a run takes it", "Kavrelin", "flag.kzp",
       edited("GenotypicData=0", "GenotypicData=x"), "Phylip", "flag.phy", {}, 0, coast_phylip, {},
       "\tWarning in \"<P>flag.kzp\", line 4: Bad value after keyword 'GenotypicData'"},
      {"A character after a sample's name", "Kavrelin", "name.kzp", edited("SampleName=\"a\"", "SampleName=\"a\";"),
       "Phylip", "name.phy", {}, 0, coast_phylip},
      {"A group's braces on the line after its keyword", "Kavrelin", "group.kzp",
       edited("Group={ \"a\" }", "Group=\n { \"a\" }"), "Quenzal", "group.grp", {}, 0, "2 t\n1 \n2 \n"},
      {"Lines ended by two carriage returns", "Kavrelin", "crcr.kzp", kavr_test::replace_all(coast, "\n", "\r\r\n"),
       "Phylip", "crcr.phy", {}, 0, coast_phylip},
      {"A sample size without \"=\"", "Kavrelin", "size.kzp", edited("SampleSize=2", "SampleSize 2"), "Phylip",
       "size.phy", {}, 0, coast_phylip, {},
       "\tWarning in \"<P>size.kzp\", line 11: Missing equal sign after keyword 'SampleSize'\n"},
      {"A sample's name given twice", "Kavrelin", "twice.kzp",
       edited("SampleName=\"a\"", "SampleName=\"a\"\n SampleName=\"a\""), "Phylip", "twice.phy", {}, 0, coast_phylip,
       {},
       "\tWarning in \"<P>twice.kzp\", line 11: \"SampleName\" is given again before the data of the sample \"a\" "
       "(\"SampleData\"): the sample is read under the name given last, \"a\". Keep one \"SampleName\" line for each "
       "sample.\n"},
      {"All five sections of [Data], the Mantel section left out", "Kavrelin", "five.kzp",
       kavr_test::replace_all(read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_own_matrix.kzp"),
                              "{ \"north\" \"south\" \"isle\" }\n",
                              "{ \"north\" \"south\" \"isle\" }\n  [[Mantel]]\n    YMatrix = \"fst\"\n    MatrixSize = 3\n"
                              "    MatrixNumber = 2\n    YMatrixLabels = { \"north\" \"south\" \"isle\" }\n"
                              "    DistMatMantel = {\n      0\n      12 0\n      30 20 0\n    }\n"
                              "    UsedYMatrixLabels = { \"north\" \"south\" \"isle\" }\n"),
       "Phylip", "five.phy", {}, 0,
       "12     8\nh10       ACGTACGA\nh11       ACGTACGA\nh12       ACGTACGA\nh20       ACGTATGA\nh30       TCGAATGC\n"
       "h31       TCGAATGC\nh40       TTGAAAGC\nh41       TTGAAAGC\nh10_1     ACGTACGA\nh30_2     TCGAATGC\n"
       "h40_3     TTGAAAGC\nh41_4     TTGAAAGC\n",
       {}, "\tWarning in \"<P>five.kzp\", line 58: the [[Mantel]] section is left out"},
      {"A haplotype list given twice, the last one read", "Kavrelin", "lists.kzp",
       kavr_test::replace_all(edited(" [[Samples]]", lists), "h1 1 ACGT\n h2 1 ACGA", "h1 1\n h2 1"), "Phylip",
       "lists.phy", {}, 0, coast_phylip},
  });
}

// Source files as peers write them, and sources cut short, holding
// duplicates or malformed: each refusal names the source file and its line.
TEST(TranslateFindings, SourceFiles) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string long_sites(100000, 'A'), longest_sites(99999, 'C');
  const std::string long_phylip = "1 100000\nlong      " + long_sites + "\n";
  const std::string longest_phylip = "1 99999\nlongest   " + longest_sites + "\n";
  // The name, its count and the sites fill a project's line as a run reads it: 7 + 1 + 1 + 1 + 99989 characters
  // (its copy of the project collapses the blanks that pad the name to 10 columns). One site more is too many.
  const std::string filling_sites(99989, 'G');
  const std::string filling_phylip = "1 99989\nlongest   " + filling_sites + "\n";
  const std::string overfilling_phylip = "1 99990\nlongest   " + filling_sites + "G\n";
  const std::string filling_data = "sample Population1\n  longest x1: " + filling_sites + "\n";
  const std::string bom_phylip = bom + "2 4\na         ACGT\nb         ACGA\n";
  const std::string bom_mega = bom + "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n";
  const std::string bom_groups = bom + "1 One\npop1\n";
  // Files joined: a byte-order mark opens a later line.
  const std::string joined_phylip = "2 4\na         ACGT\n" + bom + "b         ACGA\n";
  const std::string joined_genepop = "Lakes\nLoc1\nPOP\nf1, 0101\n" + bom + "f2, 0102\n";
  const std::string joined_biosys = "Lizards\nNOTU=1, NLOC=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\n"
                                    "DATYP=1,ALPHA\n(A7,3X,1(1X,A2,A2))\n" + bom + "north\ni1         A B \nNEXT\nEND;\n";
  auto joined_at = [](const std::string& where) {
    return "\tWarning in \"<P>" + where + ": a byte-order mark (the bytes EF BB BF that open a file saved as UTF-8) "
           "begins this line, as where two files were joined; it is dropped.\n";
  };
  const std::string joined[] = {joined_at("joined.phy\", line 3"), joined_at("joined.gen\", line 5"),
                                joined_at("joined.bio\", line 8")};
  // Four loci a line where the format line reads three.
  const std::string past_format = "Lizards\nNOTU=1, NLOC=3, NALL=6, CRT;\n(3(1X,A7))\nADH PGM EST\nSTEP DATA:\n"
                                  "DATYP=1,ALPHA\n(A7,3X,3(1X,A2,A2))\nnorth\ni1         A B  A A  B B  C C\n"
                                  "i2         A A  B B  A B \nNEXT\nEND;\n";
  const std::string past_warning = "\tWarning in \"<P>past.bio\", line 9: the line holds \"C C\" past the 25 columns "
                                   "that the format line (line 7) describes; it is not read.\n";
  const std::string huge_phylip = "2 4\na         ACGT\nb         " + std::string(2000001, 'A') + "\n";
  const std::vector<std::pair<std::string, std::string>> lake = {{"dist.dis", "h1 h2\n0\n1 0\n"},
                                                                 {"Swpop1.pop", "3 Lake\nh1 2\nh2 1\n"}};
  const std::vector<std::string> set = {"<P>dist.dis", "<P>Sw"};
  const char* const layouts =
      "the layouts read are one line a sequence, each sequence continued over the next lines until it holds its "
      "sites (sequential), and blocks holding a part of every sequence, the names in the first block "
      "(interleaved).\n";
  const std::string misfit = "\tError in \"<P>none.phy\", line 5: the sequence 2 (\"No304\") holds 13 sites where "
                             "the first line declares 14; " + std::string(layouts);
  // Projects holding a NUL byte, refused at its line and column as a run refuses them.
  const std::string own = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_own_matrix.kzp");
  const std::string mantel = read_whole_file(fs::path(KAVR_TEST_DATA) / "projects" / "microsat_genotypes.kzp");
  auto nul_at = [](const std::string& where, const std::string& named) {
    return "\tError in \"<P>" + where + ": the line holds a NUL byte (\\x00) " + named +
           ": the line's text would end there, the words after it lost. Aborting reading project.\n";
  };
  expect_findings({
      // Phylip as peers write it.
      {"Phylip interleaved as ape writes it, blank lines between blocks", "Phylip", "ape.phy",
       "3 14\nNo305 nttcgaacgg\nNo304 attcgaacgg\nNo1   attcgaacgg\n\n      ctac\n      ctaa\n      ctat\n",
       "Kavrelin", "ape.kzp", {}, 0,
       "sample Population1\n  No305 x1: nttcgaacggctac\n  No304 x1: attcgaacggctaa\n  No1 x1: attcgaacggctat\n"},
      {"Phylip sequential, each sequence over two lines", "Phylip", "wrapped.phy",
       "2 14\nNo305 nttcgaacgg\nctac\nNo304 attcgaacgg\nctaa\n", "Kavrelin", "wrapped.kzp", {}, 0,
       "sample Population1\n  No305 x1: nttcgaacggctac\n  No304 x1: attcgaacggctaa\n"},
      {"Phylip interleaved with names of 10 characters, no blank line between blocks", "Phylip", "classic.phy",
       "2 14\nHomo sapieACGTACGTAC\nPan troglaACGTACGTAA\nACGT\nACGA\n", "Kavrelin", "classic.kzp", {}, 0,
       "sample Population1\n  Homo_sapie x1: ACGTACGTACACGT\n  Pan_trogla x1: ACGTACGTAAACGA\n"},
      {"Phylip of alleles as words over two lines", "Phylip", "words.phy", "2 3\nm1 112 114\n 120\nm2 112 116\n 118\n",
       "Kavrelin", "words.kzp", {}, 0, "sample Population1\n  m1 x1: 112 114 120\n  m2 x1: 112 116 118\n"},
      {"Phylip fitting no layout", "Phylip", "none.phy", "2 14\nNo305 nttcgaacgg\nctac\nNo304 attcgaacgg\ncta\n",
       "Kavrelin", "none.kzp", {}, 1, misfit.c_str()},
      // Phylip cut short, with duplicates or too long.
      {"Phylip sequence longer than the count line says", "Phylip", "longer.phy",
       "3 5\ns1        ACGTACGTACGT\ns2        ACGTA\ns3        ACGTA\n", "Kavrelin", "longer.kzp", {}, 1,
       "\tError in \"<P>longer.phy\", line 2: the sequence 1 (\"s1\") holds 12 sites where the first line declares "
       "5; " + std::string(layouts)},
      {"Phylip line longer than a source line is read", "Phylip", "huge.phy", huge_phylip, "Kavrelin", "huge.kzp", {},
       1,
       "\tError in \"<P>huge.phy\", line 3: the line holds more than 2000000 bytes, the most a source line may "
       "hold; it is not read further.\n"},
      {"Phylip with fewer sequences than declared", "Phylip", "five.phy",
       "6 4\ns1        ACGT\ns2        ACGA\ns3        ACGG\ns4        ACGC\ns5        ACTT\n", "Kavrelin",
       "five.kzp", {}, 1,
       "\tError in \"<P>five.phy\", line 1: the line declares 6 sequences and the file holds 5; expected as many "
       "sequences as declared.\n"},
      {"Phylip over several lines with fewer sequences than declared", "Phylip", "short.phy",
       "3 14\nNo305 nttcgaacgg\nctac\nNo304 attcgaacgg\nctaa\n", "Kavrelin", "short.kzp", {}, 1,
       "\tError in \"<P>short.phy\", line 1: the line declares 3 sequences and the file holds 2;"},
      {"Phylip with one name on two lines", "Phylip", "twice.phy", "2 4\nalpha     ACGT\nalpha     ACGA\n",
       "Kavrelin", "twice.kzp", {}, 1,
       "\tError in \"<P>twice.phy\", line 3: the name \"alpha\" is also the name of line 2; names must differ.\n"},
      {"Phylip sequence longer than a project holds", "Phylip", "long.phy", long_phylip.c_str(), "Kavrelin",
       "long.kzp", {}, 1,
       "\tError in \"<P>long.phy\", line 2: the sequence \"long\" holds 100000 characters of sites; a sequence holds "
       "at most 99999.\n"},
      {"Phylip sequence of 99,999 sites, more than a project's line holds", "Phylip", "longest.phy",
       longest_phylip.c_str(), "Kavrelin", "longest.kzp", {}, 1,
       "\tError in \"<P>longest.phy\", line 2: the name \"longest\" is on a line of the project longer than the 99999 "
       "bytes a run reads of a line; a run of the project written would not read it as written here.\n"},
      {"Phylip sequence of 99,999 sites into Mega", "Phylip", "longest.phy", longest_phylip.c_str(), "Mega",
       "longest.meg", {}, 0, "#mega\nTITLE:File translated from  PHYLIP\n\n#longest0  " + longest_sites + "\n\n\n"},
      {"Phylip sequence filling a project's line", "Phylip", "filling.phy", filling_phylip.c_str(), "Kavrelin",
       "filling.kzp", {}, 0, filling_data.c_str()},
      {"Phylip sequence one site longer than a project's line holds", "Phylip", "overfilling.phy",
       overfilling_phylip.c_str(), "Kavrelin", "overfilling.kzp", {}, 1,
       "\tError in \"<P>overfilling.phy\", line 2: the name \"longest\" is on a line of the project longer than the "
       "99999 bytes a run reads of a line; a run of the project written would not read it as written here.\n"},
      // Mega.
      {"Mega with one name on two lines, not interleaved", "Mega", "again.meg",
       "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n#s1 ACGG\n", "Kavrelin", "again.kzp", {}, 1,
       "\tError in \"<P>again.meg\", line 6: the name \"s1\" of line 4 stands here again, but the block it opens holds "
       "1 of the 2 sequences; a name stands once, or once in every block of an interleaved file.\n"},
      {"Mega with a name twice in one block", "Mega", "block.meg",
       "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n#s2 ACGG\n\n#s1 AA\n#s2 CC\n", "Kavrelin", "block.kzp", {}, 1,
       "\tError in \"<P>block.meg\", line 6: the name \"s2\" is also the name of line 5, before the first name \"s1\" "
       "comes round again; names must differ (an interleaved file lists them in blocks).\n"},
      {"Mega interleaved", "Mega", "blocks.meg", "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n\n#s1 AA\n#s2 CC\n",
       "Kavrelin", "blocks.kzp", {}, 0, "sample \n  s1 x1: ACGTAA\n  s2 x1: ACGACC\n"},
      {"Mega without a name after \"#\"", "Mega", "unnamed.meg", "#mega\nTITLE: t\n\n#s1 ACGT\n# ACGA\n", "Kavrelin",
       "unnamed.kzp", {}, 1,
       "\tError in \"<P>unnamed.meg\", line 5: a blank follows \"#\"; expected \"#\" and the sequence's name, then its "
       "sites.\n"},
      {"Mega matrix cell that is no number", "Mega", "cell.meg",
       "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n#s3 ACGG\n\n\n\n1.000\n2.500 x\n", "Kavrelin", "cell.kzp", {}, 1,
       "\tError in \"<P>cell.meg\", line 11: Bad value (\"x\") for distance #2. Aborting reading distance "
       "matrix.\n"},
      // Quenzal.
      {"Quenzal labels holding one name twice", "Quenzal", "twice.grp", "1 One\npop1\n", "Kavrelin", "twice.kzp",
       set, 1, "\tError in \"<P>dist.dis\", line 1: the label \"h1\" stands twice on this line, as label 1 and as "
       "label 3; labels must differ.\n",
       {{"dist.dis", "h1 h2 h1\n0\n1 0\n2 1 0\n"}, {"Swpop1.pop", "3 Lake\nh1 2\nh2 1\n"}}},
      {"Quenzal sample naming a haplotype without a label", "Quenzal", "unlabelled.grp", "1 One\npop1\n", "Kavrelin",
       "unlabelled.kzp", set, 1,
       "\tError in \"<P>Swpop1.pop\", line 3: the haplotype \"h3\" has no label in the distance matrix "
       "(\"<P>dist.dis\", line 1); every haplotype of a sample needs one.\n",
       {{"dist.dis", "h1 h2\n0\n1 0\n"}, {"Swpop1.pop", "3 Lake\nh1 2\nh3 1\n"}}},
      {"Quenzal triangle with a short row", "Quenzal", "triangle.grp", "1 One\npop1\n", "Kavrelin", "triangle.kzp",
       set, 1,
       "\tError in \"<P>dist.dis\", line 4: the row 3 of the distance matrix holds 1 distance; expected 3: the row 2 "
       "(line 3) holds 2 distances, so every row holds its diagonal (a row stands on one line).\n",
       {{"dist.dis", "h1 h2 h3\n0\n1 0\n2\n"}, {"Swpop1.pop", "3 Lake\nh1 2\nh2 1\n"}}},
      {"Quenzal count written with an exponent", "Quenzal", "power.grp", "1 One\npop1\n", "Kavrelin", "power.kzp",
       set, 1,
       "\tError in \"<P>Swpop1.pop\", line 2: the haplotype \"h1\" has the count \"1e3\"; expected its count, a whole "
       "number of digits up to 2147483647.\n",
       {{"dist.dis", "h1 h2\n0\n1 0\n"}, {"Swpop1.pop", "3 Lake\nh1 1e3\nh2 1\n"}}},
      {"Quenzal count written in hexadecimal", "Quenzal", "hex.grp", "1 One\npop1\n", "Kavrelin", "hex.kzp", set, 1,
       "\tError in \"<P>Swpop1.pop\", line 3: the haplotype \"h2\" has the count \"0x10\";",
       {{"dist.dis", "h1 h2\n0\n1 0\n"}, {"Swpop1.pop", "3 Lake\nh1 2\nh2 0x10\n"}}},
      {"Quenzal count beyond an int", "Quenzal", "wide.grp", "1 One\npop1\n", "Kavrelin", "wide.kzp", set, 1,
       "\tError in \"<P>Swpop1.pop\", line 2: the haplotype \"h1\" has the count \"99999999999\";",
       {{"dist.dis", "h1 h2\n0\n1 0\n"}, {"Swpop1.pop", "3 Lake\nh1 99999999999\nh2 1\n"}}},
      {"Quenzal group count other than the groups listed", "Quenzal", "count.grp", "3 Two\npop1\npop1\n",
       "Kavrelin", "count.kzp", set, 1,
       "\tError in \"<P>count.grp\", line 1: the line declares 3 groups and the file lists 2, one a line up to the "
       "first empty line.\n",
       lake},
      // GenePop.
      {"GenePop individual without genotypes", "Genepop", "empty.gen",
       "Lakes\nLoc1\nPOP\nf4, 0101\nf5,\nf6, 0102\n", "Kavrelin", "empty.kzp", {"1"}, 1,
       "\tError in \"<P>empty.gen\", line 5: the individual \"f5\" holds no genotype; expected its name, a comma and "
       "one genotype per locus.\n"},
      {"GenePop file cut inside its last genotype", "Genepop", "cut.gen", "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101 0102\n"
       "f2, 0101 030", "Kavrelin", "cut.kzp", {"1"}, 1,
       "\tError in \"<P>cut.gen\", line 6: the genotype \"030\" has 3 characters where a genotype of a file read as "
       "diploid has 4 or 6, and the file ends right after it without a line end: the file may be cut short inside "
       "this genotype; expected the whole genotype.\n"},
      // NUL bytes, named as stderr names them.
      {"Phylip sequence holding a NUL byte", "Phylip", "nul.phy", "2 8\nalpha     ACGTACGT\nbeta      ACGT\0CGT\n"s,
       "Kavrelin", "nul.kzp", {}, 1,
       "\tError in \"<P>nul.phy\", line 3: the line holds a NUL byte (\\x00) at column 15, which ends a line's text "
       "in a project file; expected a name and its sites.\n"},
      {"Mega sequence holding a NUL byte", "Mega", "nul.meg", "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 AC\"\0\"G\0T\n"s,
       "Kavrelin", "nul.kzp", {}, 1,
       "\tError in \"<P>nul.meg\", line 5: the sequence \"s2\" holds a NUL byte (\\x00) at column 11, which ends a "
       "line's text in a project file; expected its sites.\n"},
      {"GenePop genotype holding a NUL byte", "Genepop", "nul.gen", "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101 0102\n"
       "f2, 0101 02\0""2\n"s, "Kavrelin", "nul.kzp", {"1"}, 1,
       "\tError in \"<P>nul.gen\", line 6: the genotype \"02\\x002\" holds a NUL byte (\\x00) at column 12; expected "
       "allele codes of digits.\n"},
      {"Mega matrix row holding a NUL byte", "Mega", "nul_row.meg",
       "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n#s3 ACGG\n\n\n\n1.000\n2.500\0 1\n"s, "Kavrelin", "nul_row.kzp", {}, 1,
       "\tError in \"<P>nul_row.meg\", line 11: the line holds a NUL byte (\\x00) after \"2.500\": a line of a distance "
       "matrix holds labels and distances separated by blanks or tabs. Aborting reading distance matrix.\n"},
      {"Project haplotype holding a NUL byte", "Kavrelin", "nul_list.kzp",
       kavr_test::replace_all(own, "h2 ACGTATGA", "h2 ACGT\0ATGA"s), "Phylip", "nul_list.phy", {}, 1,
       nul_at("nul_list.kzp\", line 16", "after \"ACGT\", at column 14")},
      {"Project's external sample holding a NUL byte", "Kavrelin", "nul_sample.kzp",
       kavr_test::replace_all(own, "{\n      h1 3\n      h2 1\n    }", "EXTERN \"north.txt\""), "Mega",
       "nul_sample.meg", {}, 1, nul_at("north.txt\", line 1", "after \"h1\", at column 4"),
       {{"north.txt", "h1\t\0 3\nh2 1\n"s}}},
      {"Project Mantel row holding a NUL byte", "Kavrelin", "nul_mantel.kzp",
       kavr_test::replace_all(mantel, "50 45 0", "50 45\0 0"s), "Genepop", "nul_mantel.gen", {}, 1,
       nul_at("nul_mantel.kzp\", line 59", "after \"45\", at column 12")},
      // Byte-order marks and line ends.
      {"Phylip after a byte-order mark", "Phylip", "bom.phy", bom_phylip.c_str(), "Kavrelin", "bom.kzp", {}, 0,
       "sample Population1\n  a x1: ACGT\n  b x1: ACGA\n"},
      {"Mega after a byte-order mark", "Mega", "bom.meg", bom_mega.c_str(), "Kavrelin", "bom.kzp", {}, 0,
       "sample \n  s1 x1: ACGT\n  s2 x1: ACGA\n"},
      {"Quenzal group file after a byte-order mark", "Quenzal", "bom.grp", bom_groups.c_str(), "Kavrelin",
       "bom.kzp", set, 0, "sample <P>Swpop1\n  h1 x2: \n  h2 x1: \n", lake},
      {"Phylip files joined", "Phylip", "joined.phy", joined_phylip, "Kavrelin", "joined.kzp", {}, 0,
       "sample Population1\n  a x1: ACGT\n  b x1: ACGA\n", {}, joined[0].c_str()},
      {"GenePop files joined", "Genepop", "joined.gen", joined_genepop, "Kavrelin", "joined.kzp", {"1"}, 0,
       "sample Population1\n  f1_1: 1 | 1\n  f2_2: 1 | 2\n", {}, joined[1].c_str()},
      {"Biosys files joined", "Biosys", "joined.bio", joined_biosys, "Kavrelin", "joined.kzp", {}, 0,
       "sample north\n  i1: A | B\n", {}, joined[2].c_str()},
      // Biosys columns the format line does not describe.
      {"Biosys loci past the format line", "Biosys", "past.bio", past_format, "Kavrelin", "past.kzp", {}, 0,
       "sample north\n  i1: A  A  B | B  A  B\n  i2: A  B  A | A  B  B\n", {}, past_warning.c_str()},
      {"Phylip with old Mac line ends", "Phylip", "mac.phy", "2 4\ra         ACGT\rb         ACGA\r", "Kavrelin",
       "mac.kzp", {}, 1, "\tError in \"<P>mac.phy\", line 1: the lines end with a carriage return alone"},
      {"Mega with old Mac line ends", "Mega", "mac.meg", "#mega\rTITLE: t\r\r#s1 ACGT\r", "Kavrelin", "mac.kzp", {},
       1, "\tError in \"<P>mac.meg\", line 1: the lines end with a carriage return alone"},
      {"GenePop with old Mac line ends", "Genepop", "mac.gen", "Lakes\rLoc1\rPOP\rf1, 0101\r", "Kavrelin",
       "mac.kzp", {"1"}, 1, "\tError in \"<P>mac.gen\", line 1: the lines end with a carriage return alone"},
      {"Quenzal distance file with old Mac line ends", "Quenzal", "mac.grp", "1 One\npop1\n", "Kavrelin", "mac.kzp",
       set, 1, "\tError in \"<P>dist.dis\", line 1: the lines end with a carriage return alone",
       {{"dist.dis", "h1 h2\r0\r1 0\r"}, {"Swpop1.pop", "3 Lake\nh1 2\nh2 1\n"}}},
  });
}

const char* const kLakes =
    "[Profile]\n Title=\"lakes\"\n NbSamples=2\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
    " MissingData='?'\n[Data]\n";
const char* const kLakeSamples =
    " [[Samples]]\n SampleName=\"north\"\n SampleSize=3\n SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }\n"
    " SampleName=\"south\"\n SampleSize=2\n SampleData={\n h1 1 ACGT\n h3 1 TCGA\n }\n"
    " [[Structure]]\n StructureName=\"two\"\n NbGroups=2\n Group={\n \"north\"\n }\n Group={\n \"south\"\n }\n";

TEST_F(Translation, QuenzalSetWithoutMatrixReadsBack) {
  TempFolder::write(projects() + "lakes.kzp", std::string(kLakes) + kLakeSamples);
  ASSERT_EQ(translate("Kavrelin", "Quenzal", "lakes.kzp", "lakes.grp"), 0) << log();
  EXPECT_EQ(read_whole_file(projects() + "lakes.grp"), "2 lakes\n1 \n2 \n");
  EXPECT_EQ(read_whole_file(projects() + "dist_mat.dis"), "\n");
  const std::vector<std::string> set = {projects() + "dist_mat.dis", projects() + "north"};
  ASSERT_EQ(translate("Quenzal", "Kavrelin", "lakes.grp", "back.kzp", set), 0) << log();
  EXPECT_EQ(kavr_test::replace_all(target_data("back.kzp"), projects(), "<P>"),
            "sample <P>north1\n  h1 x2: \n  h2 x1: \nsample <P>north2\n  h1 x1: \n  h3 x1: \n");
  EXPECT_FALSE(temporaries_left());
}

TEST_F(Translation, QuenzalMatrixKeepsItsExternalName) {
  fs::create_directories(projects() + "ext");
  fs::create_directories(projects() + "out");
  TempFolder::write(projects() + "ext/m.kzp",
                    std::string(kLakes) +
                        " [[DistanceMatrix]]\n MatrixName=\"d\"\n MatrixSize=3\n LabelPosition=LINE\n"
                        " MatrixData=EXTERN \"hdist.txt\"\n" +
                        kLakeSamples);
  const std::string matrix = "h1 h2 h3\n0\n1 0\n2 1 0\n";
  TempFolder::write(projects() + "ext/hdist.txt", matrix);
  ASSERT_EQ(translate("Kavrelin", "Quenzal", "ext/m.kzp", "out/m.grp"), 0) << log();
  const std::string written = "h1 h2 h3 \n   0.00000\n   1.00000   0.00000\n   2.00000   1.00000   0.00000";
  EXPECT_EQ(read_whole_file(projects() + "out/hdist.txt"), written);
  EXPECT_FALSE(fs::exists(projects() + "out/Defined In project file"));
  // Beside the source the name is the file read: the matrix takes the marker name.
  ASSERT_EQ(translate("Kavrelin", "Quenzal", "ext/m.kzp", "ext/m.grp"), 0) << log();
  EXPECT_EQ(read_whole_file(projects() + "ext/hdist.txt"), matrix);
  EXPECT_EQ(read_whole_file(projects() + "ext/Defined In project file"), written);
}

// Run from its own folder, the core's current folder is its program folder:
// population files named by a bare prefix are looked for there once, found
// there, and a file found nowhere is refused naming that folder once.
TEST_F(Translation, QuenzalPopulationFilesInTheCoreFolderNamedOnce) {
  const fs::path set = kavr_test::convert_data() / "quenzal";
  for (const char* pop : {"Swpop1.pop", "Swpop2.pop", "Swpop3.pop"}) fs::copy_file(set / pop, dir + pop);
  fs::copy_file(set / "groups.grp", projects() + "groups.grp");
  TempFolder::write(projects() + "missing.grp", "1 One\npop9\n");
  const std::vector<std::string> more = {(set / "dist.dis").string(), "Sw"};
  ASSERT_EQ(translate("Quenzal", "Kavrelin", "groups.grp", "groups.kzp", more), 0) << log();
  EXPECT_NE(read_whole_file(projects() + "groups.kzp").find("SampleName=\"Swpop3\""), std::string::npos);
  EXPECT_EQ(translate("Quenzal", "Kavrelin", "missing.grp", "missing.kzp", more), 1);
  const std::string sentence =
      "\tError in \"Swpop9.pop\": the population file of \"pop9\" cannot be opened: looked for \"Swpop9.pop\" in \"" +
      dir + "\" (the current folder and the program folder); the prefix may hold the folder of the population "
            "files: \"" + projects() + "Sw\" names those beside the group file.\n";
  EXPECT_NE(log().find(sentence), std::string::npos) << log();
}

// A matrix written as R prints numbers (15 significant digits, "2e-04"), of
// nine haplotypes, is exported with the values a run reads from it, at the
// decimals of each format: Mega's lower triangle, Quenzal's rows with their
// diagonals. (The fixture's values lie off the halfway points of both, where
// the single precision the export keeps could round otherwise.)
TEST_F(Translation, DistancesOfAnyPrecisionAreWrittenAsARunReadsThem) {
  fs::copy_file(kavr_test::convert_data() / "project" / "r_digits.kzp", projects() + "digits.kzp");
  Project run;
  ASSERT_EQ(kavr_test::read_project_file(run, projects() + "digits.kzp"), 1);
  const DistMat& m = run.distance_matrix;
  ASSERT_EQ(m.dim, 9);
  auto run_reads = [&](int decimals, bool diagonal) {
    std::vector<std::string> values;
    char value[64];
    for (int i = 0; i < m.dim; ++i)
      for (int j = 0; j < (diagonal ? i + 1 : i); ++j) {
        std::snprintf(value, sizeof value, "%.*f", decimals, m(i, j));
        values.push_back(value);
      }
    return values;
  };
  auto words_of = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  };

  ASSERT_EQ(translate("Kavrelin", "Mega", "digits.kzp", "digits.meg"), 0) << log();
  const std::string mega = read_whole_file(projects() + "digits.meg");
  // The matrix follows the last sequence line.
  const std::vector<std::string> mega_matrix = words_of(mega.substr(mega.find('\n', mega.rfind("\n#") + 1)));
  EXPECT_EQ(mega_matrix, run_reads(3, false)) << mega;
  ASSERT_GE(mega_matrix.size(), 2u);
  EXPECT_EQ(mega_matrix[0], "0.241");
  EXPECT_EQ(mega_matrix[1], "0.000");

  ASSERT_EQ(translate("Kavrelin", "Quenzal", "digits.kzp", "digits.grp"), 0) << log();
  const std::string distances = read_whole_file(projects() + "Defined In project file");
  // The rows follow the labels' line.
  const std::vector<std::string> quenzal_matrix = words_of(distances.substr(distances.find('\n')));
  EXPECT_EQ(quenzal_matrix, run_reads(5, true)) << distances;
  ASSERT_GE(quenzal_matrix.size(), 4u);
  EXPECT_EQ(quenzal_matrix[1], "0.24122");
  EXPECT_EQ(quenzal_matrix[3], "0.00020");

  EXPECT_EQ(translate("Kavrelin", "Phylip", "digits.kzp", "digits.phy"), 0) << log();
  EXPECT_FALSE(temporaries_left());
}

// A distance the conversion cannot read in a project is named at its line of
// the user's file, in the words of the run's reader: the project's own line,
// or the external file's the matrix is in, wherever blocks of external files
// stand before it. So is a section header or a keyword line of the matrix
// that the conversion cannot read though a run passes over it, and a size
// without its data, never written as blank labels and zeros.
TEST(TranslateFindings, AMatrixThatCannotBeReadIsNamedAtTheUsersLine) {
  const std::string head =
      "[Profile]\n Title=\"t\"\n NbSamples=1\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
      " MissingData='?'\n[Data]\n";
  const std::string samples = " [[Samples]]\n SampleName=\"s\"\n SampleSize=3\n SampleData={\n h1 1\n h2 1\n h3 1\n }\n";
  // The same with the haplotypes' data, where no list gives them.
  const std::string data_samples =
      " [[Samples]]\n SampleName=\"s\"\n SampleSize=3\n SampleData={\n h1 1 ACGT\n h2 1 ACGA\n h3 1 ACCA\n }\n";
  const std::string list = " [[HaplotypeDefinition]]\n HaplListName=\"l\"\n HaplList=EXTERN \"list.txt\"\n";
  const std::pair<std::string, std::string> list_file = {"list.txt", "h1 ACGT\n\nh2 ACGA\nh3 ACCA\n"};
  auto matrix = [](const std::string& data) {
    return " [[DistanceMatrix]]\n MatrixName=\"m\"\n MatrixSize=3\n LabelPosition=LINE\n MatrixData=" + data;
  };
  const std::string block = "{\n h1 h2 h3\n 0\n 1 0\n 0.5 2 0\n }\n";
  // The Mega file of a project with that matrix and data.
  const std::string with_matrix =
      "#mega\nTITLE:t\n\n#h10  ACGT\n#h20  ACGA\n#h30  ACCA\n\n\n\n1.000  \n0.500  2.000  \n";
  // The place names the line: the sentence does not again.
  const std::string comma = "Bad value (\"0,5\") for distance #1. Aborting reading distance matrix.\n";
  auto nul = [](int column) {
    return "the line holds a NUL byte (\\x00) after \"2\", at column " + std::to_string(column) +
           ": the line's text would end there, the words after it lost. Aborting reading project.\n";
  };
  expect_findings({
      {"A decimal comma in the project's matrix", "Kavrelin", "comma.kzp",
       head + matrix("{\n h1 h2 h3\n 0\n 1 0\n 0,5 2 0\n }\n") + samples, "Mega", "comma.meg", {}, 1,
       "\tError in \"<P>comma.kzp\", line 17: " + comma},
      {"A decimal comma after an external haplotype list", "Kavrelin", "after.kzp",
       head + list + matrix("{\n h1 h2 h3\n 0\n 1 0\n 0,5 2 0\n }\n") + samples, "Mega", "after.meg", {}, 1,
       "\tError in \"<P>after.kzp\", line 20: " + comma, {list_file}},
      {"A decimal comma in an external matrix after a blank line", "Kavrelin", "extern.kzp",
       head + list + matrix("EXTERN \"m.txt\"\n") + samples, "Phylip", "extern.phy", {}, 1,
       "\tError in \"<P>m.txt\", line 4: " + comma, {list_file, {"m.txt", "h1 h2 h3\n\n1\n0,5 1\n"}}},
      // A comment line is a row, named as the run names it.
      {"A comment line among the rows of the project's matrix", "Kavrelin", "comment.kzp",
       head + matrix("{\n h1 h2 h3\n # the rows\n 0\n 1 0\n 2 1 0\n }\n") + samples, "Mega", "comment.meg", {}, 1,
       "\tError in \"<P>comment.kzp\", line 18: the line holds distances after the last of the 3 rows of the matrix "
       "(line 17): the rows are read out of place from line 15 on, a comment line, which counts as a row. Aborting "
       "reading distance matrix.\n"},
      {"A NUL byte in a row of the project's matrix", "Kavrelin", "nul.kzp",
       head + matrix("{\n h1 h2 h3\n 0\n 2\0 0\n 1 1 0\n }\n"s) + samples, "Mega", "nul.meg", {}, 1,
       "\tError in \"<P>nul.kzp\", line 16: " + nul(3)},
      {"A NUL byte in a row of an external matrix", "Kavrelin", "nul_extern.kzp",
       head + matrix("EXTERN \"m.txt\"\n") + samples, "Phylip", "nul_extern.phy", {}, 1,
       "\tError in \"<P>m.txt\", line 3: " + nul(2), {{"m.txt", "h1 h2 h3\n0\n2\0 0\n1 1 0\n"s}}},
      {"A misspelt section header", "Kavrelin", "header.kzp",
       head + kavr_test::replace_all(matrix(block), "[[DistanceMatrix]]", "[[Dist1anceMatrix]]") + data_samples,
       "Mega", "header.meg", {}, 1,
       "\tError in \"<P>header.kzp\", line 9: \"[[Dist1anceMatrix]]\" names no section: the sections of [Data] are "
       "[[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]. Aborting reading "
       "project.\n"},
      // Lines a run reads as its keyword's or passes over: a conversion reads them alike.
      {"A title's line beginning with two brackets", "Kavrelin", "title.kzp",
       head + kavr_test::replace_all(matrix(block), " [[DistanceMatrix]]", " [[Title = \"t\"\n [[DistanceMatrix]]") +
           data_samples,
       "Mega", "title.meg", {}, 0, with_matrix},
      {"A keyword of two words", "Kavrelin", "name.kzp",
       head + kavr_test::replace_all(matrix(block), "MatrixName", "Matrix Name") + data_samples, "Mega", "name.meg", {},
       0, with_matrix},
      // The run's end checks name no line.
      {"A size without its data", "Kavrelin", "no_data.kzp",
       head + " [[DistanceMatrix]]\n MatrixName=\"m\"\n MatrixSize=3\n LabelPosition=LINE\n" + data_samples, "Mega",
       "no_data.meg", {}, 1,
       "\tError in \"<P>no_data.kzp\": Keyword \"MatrixData\" not found in Distance Matrix section. "
       "Distance matrix is undefined. Check your project file.\n"},
      {"A character after a keyword's value", "Kavrelin", "after_value.kzp",
       head + kavr_test::replace_all(list, "=\"l\"", "=\"l\";") + matrix(block) + samples, "Mega",
       "after_value.meg", {}, 0, with_matrix, {list_file}},
  });
}

// An entry missing at every locus (a taxon lacking a gene of a concatenated
// alignment) is written as the target writes missing data, from every source
// format and through the preparation of genotypes too.
TEST(TranslateFindings, EntriesMissingEverywhereAreWritten) {
  const std::string taxon = crosscheck_project("missing_taxon.kzp");
  expect_findings({
      {"Project taxon without data into Phylip", "Kavrelin", "taxon.kzp", taxon.c_str(), "Phylip", "taxon.phy", {},
       0, "4     10\nn10       ACGTACGTAC\nn20       ACGTTCGTAC\ns10       ACGAACGTAC\ns20       ??????????\n", {},
       "    Writing  <P>taxon.phy... done.\n"},
      {"Project taxon without data into Mega", "Kavrelin", "taxon.kzp", taxon.c_str(), "Mega", "taxon.meg", {}, 0,
       "#mega\nTITLE:One gene, one taxon lacking it\n"
       "  As it is not possible to convert files containing more than one population\n"
       "  into MEGA format, original population samples have been merged into \n  a single population.\n\n"
       "#n10  ACGTACGTAC\n#n20  ACGTTCGTAC\n#s10  ACGAACGTAC\n#s20  ??????????\n\n\n",
       {}, "    Writing  <P>taxon.meg... done.\n"},
      {"Project taxon without data into GenePop", "Kavrelin", "taxon.kzp", taxon.c_str(), "Genepop", "taxon.gen", {},
       0,
       "Title line:\"One gene, one taxon lacking it\"\nLocus_1\nLocus_2\nLocus_3\nLocus_4\nLocus_5\nLocus_6\nLocus_7\n"
       "Locus_8\nLocus_9\nLocus_10\nPOP\nn1_1 , 0200 0200 0200 0200 0200 0200 0200 0200 0200 0200 \n"
       "n2_2 , 0200 0200 0200 0200 0300 0200 0200 0200 0200 0200 \nPOP\n"
       "s1_3 , 0200 0200 0200 0300 0200 0200 0200 0200 0200 0200 \n"
       "s2_4 , 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 \n",
       {}, "    Writing  <P>taxon.gen... done.\n"},
      {"Phylip taxon without data straight into Mega", "Phylip", "taxon.phy",
       "3 8\nGg1       ACGTACGT\nPan       ????????\nHomo      ACGAACGT\n", "Mega", "taxon.meg", {}, 0,
       "#mega\nTITLE:File translated from  PHYLIP\n\n#Gg10  ACGTACGT\n#Pan0  ????????\n#Homo0  ACGAACGT\n\n\n", {},
       "    Writing  <P>taxon.meg... done.\n"},
      {"Mega taxon without data into Phylip", "Mega", "taxon.meg", "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ????\n",
       "Phylip", "taxon.phy", {}, 0, "2     4\ns10       ACGT\ns20       ????\n", {},
       "    Writing  <P>taxon.phy... done.\n"},
      {"GenePop individual without data into Phylip", "Genepop", "taxon.gen",
       "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101 0202\nf2, 0000 0000\n", "Phylip", "taxon.phy", {"1"}, 0,
       "4     2\nf1_100    1 2\nf1_101    1 2\nf2_200    ? ?\nf2_201    ? ?\n", {},
       "    Writing  <P>taxon.phy... done.\n"},
  });
}

// A name the project readers would read otherwise is refused at its source
// line, whatever the target: the run of a project written with it, or the
// next conversion, would fail or lose the entry. A name may begin with any
// other character, as a run reads it.
TEST(TranslateFindings, NamesAProjectCannotHoldAreRefused) {
  const char* const biosys_head =
      "Lizards\nNOTU=1, NLOC=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n(A7,3X,1(1X,A2,A2))\n";
  const std::string blank_individual = std::string(biosys_head) + "north\ni 1        A B \nNEXT\nEND;\n";
  const std::string comment_sample = std::string(biosys_head) + "north #1\ni1         A B \nNEXT\nEND;\n";
  const std::vector<std::string> set = {"<P>dist.dis", "<P>Sw"};
  auto holds = [&](const std::string& where, const std::string& name, const std::string& what,
                   const std::string& character) {
    return "\tError in \"<P>" + where + ": the name \"" + name + "\" holds " + character + ", which " + what +
           "; expected a name without " + character + ".\n";
  };
  const std::string comment = "opens a comment in a project file";
  const std::string brace = "closes a block of data in a project file";
  auto sample_holds = [&](const std::string& where, const std::string& name) {
    return "\tError in \"<P>" + where + ": the sample name \"" + name + "\" holds \"#\", which " + comment +
           "; expected a name without \"#\".\n";
  };
  const std::string rows[] = {
      holds("gg.phy\", line 3", "Gg#1", comment, "\"#\""),
      holds("brace.phy\", line 2", "a}b", brace, "\"}\""),
      holds("comment.meg\", line 4", "s#1", comment, "\"#\""),
      sample_holds("sample.meg\", line 7", "north #1"),
      "2     1\n-x_100    1\n-x_101    1\n",
      "sample Population1\n  \xC3\xA9" "a_1: 1 | 1\n",
      holds("haploid.gen\", line 4", "x#_1", comment, "\"#\""),
      holds("blank.bio\", line 9", "i 1", "ends a name in a project file", "a blank"),
      sample_holds("sample.bio\", line 8", "north #1"),
      holds("Swpop1.pop\", line 3", "h#2", comment, "\"#\""),
      sample_holds("population.grp\", line 2", "<P>Swp#1"),
      holds("labels.dis\", line 1", "h}2", brace, "\"}\""),
  };
  expect_findings({
      {"Phylip name holding \"#\"", "Phylip", "gg.phy", "2 4\nHomo      ACGT\nGg#1      ACGA\n", "Kavrelin",
       "gg.kzp", {}, 1, rows[0].c_str()},
      {"Phylip name holding \"}\"", "Phylip", "brace.phy", "2 4\na}b       ACGT\nc         ACGA\n", "Mega",
       "brace.meg", {}, 1, rows[1].c_str()},
      {"Mega name holding \"#\"", "Mega", "comment.meg", "#mega\nTITLE: t\n\n#s#1 ACGT\n#s2 ACGA\n", "Phylip",
       "comment.phy", {}, 1, rows[2].c_str()},
      {"Mega sample name holding \"#\"", "Mega", "sample.meg", "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n\nnorth #1\n",
       "Kavrelin", "sample.kzp", {}, 1, rows[3].c_str()},
      {"GenePop individual beginning with a sign", "Genepop", "sign.gen", "Lakes\nLoc1\nPOP\n-x, 0101\n", "Phylip",
       "sign.phy", {"1"}, 0, rows[4].c_str()},
      {"GenePop individual beginning with a letter beyond ASCII", "Genepop", "accent.gen",
       "Lakes\nLoc1\nPOP\n\xC3\xA9" "a, 0101\n", "Kavrelin", "accent.kzp", {"1"}, 0, rows[5].c_str()},
      {"Haploid GenePop individual holding \"#\"", "Genepop", "haploid.gen", "Lakes\nLoc1\nPOP\nx#, 0100\n",
       "Kavrelin", "haploid.kzp", {"0"}, 1, rows[6].c_str()},
      {"Biosys individual holding a blank", "Biosys", "blank.bio", blank_individual.c_str(), "Phylip", "blank.phy",
       {}, 1, rows[7].c_str()},
      {"Biosys sample name holding \"#\"", "Biosys", "sample.bio", comment_sample.c_str(), "Kavrelin", "sample.kzp",
       {}, 1, rows[8].c_str()},
      {"Quenzal haplotype holding \"#\", no matrix", "Quenzal", "haplotype.grp", "1 One\npop1\n", "Kavrelin",
       "haplotype.kzp", set, 1, rows[9].c_str(), {{"dist.dis", "\n"}, {"Swpop1.pop", "3 Lake\nh1 2\nh#2 1\n"}}},
      {"Quenzal population holding \"#\"", "Quenzal", "population.grp", "1 One\np#1\n", "Kavrelin",
       "population.kzp", set, 1, rows[10].c_str(), {{"dist.dis", "\n"}, {"Swp#1.pop", "3 Lake\nh1 2\nh2 1\n"}}},
      {"Quenzal label holding \"}\"", "Quenzal", "labels.grp", "1 One\npop1\n", "Kavrelin", "labels.kzp",
       {"<P>labels.dis", "<P>Sw"}, 1, rows[11].c_str(),
       {{"labels.dis", "h1 h}2\n0\n1 0\n"}, {"Swpop1.pop", "3 Lake\nh1 3\n"}}},
  });
}

// A Quenzal set made without a matrix says so; Phylip names cut to fit are
// cut between whole UTF-8 characters and padded to 10 bytes.
TEST(TranslateFindings, WrittenFilesSayWhatTheyLackAndStayText) {
  const std::string lakes = std::string(kLakes) + kLakeSamples;
  const char* const utf8_haplotypes =
      "[Profile]\n Title=\"u\"\n NbSamples=1\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
      " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=2\n SampleData={\n"
      " abcde\xC3\xA9_1 1 ACGT\n abcd\xC3\xA9 1 ACGA\n }\n";
  const char* const utf8_genotypes =
      "[Profile]\n Title=\"u\"\n NbSamples=1\n GenotypicData=1\n GameticPhase=0\n DataType=DNA\n"
      " LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=2\n"
      " SampleData={\n abcde\xC3\xA9 1 ACGT\n   ACGA\n }\n";
  expect_findings({
      {"Project without a matrix into Quenzal", "Kavrelin", "lakes.kzp", lakes.c_str(), "Quenzal", "lakes.grp", {}, 0,
       "2 lakes\n1 \n2 \n", {},
       "\tWarning in \"<P>lakes.kzp\": the project holds no distance matrix, so the distance file \"<P>dist_mat.dis\" "
       "is empty.\n"},
      {"UTF-8 haplotype names into Phylip", "Kavrelin", "utf8.kzp", utf8_haplotypes, "Phylip", "utf8.phy", {}, 0,
       "2     4\nabcde0    ACGT\nabcd\xC3\xA9" "0   ACGA\n"},
      {"UTF-8 individual names into Phylip", "Kavrelin", "utf8.kzp", utf8_genotypes, "Phylip", "utf8.phy", {}, 0,
       "2     4\nabcde00   ACGT\nabcde01   ACGA\n"},
  });
}

// The names in "projects" that the converter makes beside a target.
std::vector<std::string> converter_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".kavr-new") != std::string::npos)
      names.push_back(entry.path().filename());
  return names;
}

// A conversion refused onto a file the user has leaves it byte for byte,
// whichever step refuses: the reader of the source, the reading back of a
// project written, a writer. A writer's explanation becomes the content of
// a new target only. No new file of the converter's stays.
TEST_F(Translation, RefusalsLeaveAnExistingTargetAsItWas) {
  const std::string mine = std::string(kLakes) + kLakeSamples;
  const std::string biosys = "the user's own Biosys file\n";
  const std::string refusal = "  It is not possible to translate Haplotypic data into the\n  BIOSYS format.\n";
  const std::string unchanged = "\tThe existing file \"<P>mine.kzp\" is left unchanged.\n";
  const std::string islands = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "microsat_islands.kzp");
  const std::string dashed = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_dashed_loci.kzp");
  const std::string phylip = "2 4\nnorth     ACGT\nsouth     ACGA\n";
  const std::string several = "Impossible to write this data into PHYLIP format, because each character is supposed to "
                              "be a single allele, and the project holds several characters per allele (\"120\" in "
                              "\"a1\").";
  const struct {
    const char* what;
    const char* from;
    const char* source;
    std::string text;
    const char* to;
    const char* target;
    const std::string* existing;  // the user's file at the target, if any
    std::string after;            // the target afterwards
    std::string logged;
  } cases[] = {
      {"Phylip sequence holding \"}\" onto a project", "Phylip", "brace.phy", "2 4\nnorth     AC}T\nsouth     ACGA\n",
       "Kavrelin", "mine.kzp", &mine, mine,
       "\tError in \"<P>brace.phy\", line 2: the data of the entry \"north\" hold \"}\", which closes a block of data "
       "in a project file; a run of the project written would not read them as written here.\n"
       "    Writing  <P>mine.kzp... failed: nothing is written.\n" + unchanged},
      {"Phylip name holding \"[Structure]\" onto a project", "Phylip", "word.phy",
       "2 4\n[Structure] ACGT\nsouth      ACGA\n", "Kavrelin", "mine.kzp", &mine, mine,
       "\tError in \"<P>word.phy\", line 2: the name \"[Structure]\" holds \"[Structure]\", which a run takes (in any "
       "letter case) for the start of the genetic-structure section, before the sample's closing brace; a run of the "
       "project written would not read it as written here.\n"
       "    Writing  <P>mine.kzp... failed: nothing is written.\n" + unchanged},
      {"Haplotypes into Biosys onto a file", "Kavrelin", "lakes.kzp", mine, "Biosys", "mine.bio", &biosys, biosys,
       "    Writing  <P>mine.bio... refused: It is not possible to translate Haplotypic data into the BIOSYS format.\n"
       "\tThe existing file \"<P>mine.bio\" is left unchanged.\n"},
      {"Haplotypes into Biosys onto a new name", "Kavrelin", "lakes.kzp", mine, "Biosys", "new.bio", nullptr, refusal,
       "    Writing  <P>new.bio... refused: It is not possible to translate Haplotypic data into the BIOSYS format.\n"
       "The conversion of"},
      // Each character of a Phylip sequence is one site, as of a Mega sequence.
      {"Microsatellites into Phylip onto a file", "Kavrelin", "islands.kzp", islands, "Phylip", "mine.phy", &phylip,
       phylip, "    Writing  <P>mine.phy... refused: " + several + "\n\tThe existing file \"<P>mine.phy\" is left unchanged.\n"},
      {"Microsatellites into Phylip onto a new name", "Kavrelin", "islands.kzp", islands, "Phylip", "new.phy", nullptr,
       "  Impossible to write this data into PHYLIP format, because each\n"
       "  character is supposed to be a single allele, and the project\n"
       "  holds several characters per allele (\"120\" in \"a1\").\n",
       "    Writing  <P>new.phy... refused: " + several + "\nThe conversion of"},
      // DNA loci of several sites: the format has one allele a character, but no mark between loci.
      {"DNA loci joined by '-' into Phylip onto a new name", "Kavrelin", "dashed.kzp", dashed, "Phylip", "dashed.phy",
       nullptr,
       "  Impossible to write this data into PHYLIP format, because each\n"
       "  character is supposed to be a single allele, and the project\n"
       "  separates DNA loci of several sites (\"ACGTTACG\" in \"h1\"): a sequence has no mark where a locus "
       "ends.\n",
       "    Writing  <P>dashed.phy... refused: Impossible to write this data into PHYLIP format, because each "
       "character is supposed to be a single allele, and the project separates DNA loci of several sites "
       "(\"ACGTTACG\" in \"h1\"): a sequence has no mark where a locus ends.\nThe conversion of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder::write(projects() + c.source, c.text);
    if (c.existing) TempFolder::write(projects() + c.target, *c.existing);
    EXPECT_EQ(translate(c.from, c.to, c.source, c.target), 1) << err();
    EXPECT_EQ(read_whole_file(projects() + c.target), c.after);
    const std::string logged = kavr_test::replace_all(log(), projects(), "<P>");
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    EXPECT_EQ(logged.find("left unchanged") != std::string::npos, c.existing != nullptr) << logged;
    EXPECT_EQ(converter_files(projects()), std::vector<std::string>{});
    EXPECT_FALSE(temporaries_left());
    if (std::string(c.target) == "mine.bio") expect_golden(log(), "translate_refused_onto_file.log");
  }
}

// A fault partway through the export leaves the existing target whole,
// also while the conversion runs:
// - a failure: the third write of the new file passes a file-size limit, as
//   `ulimit -f` sets it, SIGXFSZ at its default action. The write fails
//   (EFBIG), the log says why, stderr names the log, status 1, and the new
//   file goes;
// - a kill: the conversion stopped once its new file holds 64 KB (of some
//   200 KB) and killed there (SIGKILL).
TEST_F(Translation, AFaultPartwayLeavesTheExistingTargetWhole) {
  TempFolder::write(projects() + "many.kzp", many_loci_project());
  const std::string mine = "the user's own GenePop file\n";
  constexpr rlim_t kLimit = 128 * 1024;
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "failed");
    TempFolder::write(projects() + "mine.gen", mine);
    write_run_file({dir, "translate", "Kavrelin", "Genepop", projects() + "many.kzp", projects() + "mine.gen"});
    if (killed) {
      std::string while_stopped;
      EXPECT_EQ(run_paused(64 * 1024, true, [&] { while_stopped = read_whole_file(projects() + "mine.gen"); }), -1);
      EXPECT_EQ(while_stopped, mine) << "while the conversion runs";
      EXPECT_EQ(read_whole_file(projects() + "mine.gen"), mine);
    } else {
      EXPECT_EQ(run_limited(RLIMIT_FSIZE, kLimit), 1) << err();
      EXPECT_EQ(read_whole_file(projects() + "mine.gen"), mine);
      const std::string logged = kavr_test::replace_all(log(), projects(), "<P>");
      EXPECT_NE(logged.find("    Writing  <P>mine.gen... failed: the file cannot be written.\n"
                            "\tError: the target \"<P>mine.gen\" cannot be written: the new file "
                            "\"<P>.mine.gen.kavr-new\" cannot be written (File too large).\n"
                            "\tThe existing file \"<P>mine.gen\" is left unchanged.\n"),
                std::string::npos)
          << logged;
      EXPECT_EQ(kavr_test::replace_all(err(), projects(), "<P>"),
                "Kavrelin: the conversion of \"<P>many.kzp\" into \"<P>mine.gen\" failed: the target \"<P>mine.gen\" "
                "cannot be written: the new file \"<P>.mine.gen.kavr-new\" cannot be written (File too large).\n"
                "kavrcore: the conversion failed; see <P>Kavrelin_log.txt\n");
      EXPECT_EQ(converter_files(projects()), std::vector<std::string>{});
    }
  }
}

// A file its owner may not write is not replaced by one beside it.
TEST_F(Translation, ATargetTheUserMayNotWriteStays) {
  TempFolder::write(projects() + "lakes.kzp", std::string(kLakes) + kLakeSamples);
  TempFolder::write(projects() + "mine.phy", "the user's read-only file\n");
  fs::permissions(projects() + "mine.phy", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  write_run_file({dir, "translate", "Kavrelin", "Phylip", projects() + "lakes.kzp", projects() + "mine.phy"});
  EXPECT_EQ(run_unprivileged(), 1) << err();
  EXPECT_EQ(read_whole_file(projects() + "mine.phy"), "the user's read-only file\n");
  EXPECT_NE(kavr_test::replace_all(log(), projects(), "<P>")
                .find("\tError: the target \"<P>mine.phy\" cannot be written: this user may not write it "
                      "(Permission denied).\n\tThe existing file \"<P>mine.phy\" is left unchanged.\n"),
            std::string::npos)
      << log();
  EXPECT_EQ(converter_files(projects()), std::vector<std::string>{});
}

// A distance matrix declaring more rows than its data hold is refused at the
// line of its size, before anything is allocated for it: under an address
// space far smaller than its rows would take, the refusal is the run's, not a
// lack of memory.
TEST_F(Translation, MatrixSizeBeyondItsDataIsRefusedBeforeAnyAllocation) {
  fs::copy_file(fs::path(KAVR_TEST_DATA) / "projects" / "faults" / "matrixsize_beyond_data.kzp",
                projects() + "beyond.kzp");
  write_run_file({dir, "translate", "Kavrelin", "Phylip", projects() + "beyond.kzp", projects() + "beyond.phy"});
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves far more address space than the limit allows.
  EXPECT_EQ(run(), 1) << err();
#else
  EXPECT_EQ(run_limited(RLIMIT_AS, 512 * 1024 * 1024), 1) << err();
#endif
  EXPECT_NE(log().find("\tError in \"" + projects() + "beyond.kzp\", line 10: The data of distance matrix \"m\" cannot "
                       "hold the 60000 rows given. Aborting reading project.\n"),
            std::string::npos)
      << log();
  EXPECT_EQ(log().find("not enough memory"), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(projects() + "beyond.phy"));
  EXPECT_FALSE(temporaries_left());
}

// A pipe would keep the conversion waiting for a writer, a device would fill
// the memory: neither is read, and nothing is left behind.
TEST_F(Translation, SourcesThatAreNoFilesAreRefused) {
  TempFolder::write(dir + "canary.txt", "alive\n");
  ASSERT_EQ(mkfifo((projects() + "pipe.gen").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", projects() + "zero.phy");
  fs::create_directory(projects() + "folder.meg");
  const struct {
    const char* from;
    const char* source;
    std::vector<std::string> more;
  } cases[] = {{"Genepop", "pipe.gen", {"1"}}, {"Phylip", "zero.phy", {}}, {"Mega", "folder.meg", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Bounded, should the pipe be opened after all.
    EXPECT_EQ(translate(c.from, "Kavrelin", c.source, "target.kzp", c.more, "timeout 60"), 1) << err();
    EXPECT_NE(log().find("\tError in \"" + projects() + c.source +
                         "\": not a regular file but a pipe, a device or a folder; only regular files are read.\n"),
              std::string::npos)
        << log();
    EXPECT_NE(err().find("kavrcore: the conversion failed; see " + projects() + "Kavrelin_log.txt"), std::string::npos)
        << err();
    EXPECT_FALSE(fs::exists(projects() + "target.kzp"));
    EXPECT_FALSE(temporaries_left());
  }
  EXPECT_EQ(read_whole_file(dir + "canary.txt"), "alive\n");
}

// The permission bits of the entries of `folder` that others than their
// owner may use, as "NAME 0644".
std::vector<std::string> open_to_others(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0) {
      char bits[8];
      std::snprintf(bits, sizeof bits, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      found.push_back(entry.path().filename().string() + " " + bits);
    }
  }
  return found;
}

// Under umask 022, a 0600 target's folder holds no file that others may read
// while the conversion writes the new file beside it, nor after a kill
// there; the next conversion onto the target clears what the kills left
// under the converter's names, and nothing else. A second name of the target
// keeps the old content.
TEST_F(Translation, ANewFileBesideAPrivateTargetIsPrivateAndWhatKillsLeftGoes) {
  TempFolder::write(projects() + "many.kzp", many_loci_project());
  const std::string out = dir + "out/";
  fs::create_directory(out);
  fs::permissions(out, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const std::string mine = "the user's own GenePop file\n";
  TempFolder::write(out + "mine.gen", mine);
  fs::permissions(out + "mine.gen", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_hard_link(out + "mine.gen", out + "also.gen");
  write_run_file({dir, "translate", "Kavrelin", "Genepop", projects() + "many.kzp", out + "mine.gen"});
  const auto umask_022 = [] {
    ::umask(022);
    return true;
  };

  constexpr long long kPartway = 64 * 1024;
  std::uintmax_t written = 0;
  run_paused(kPartway, true, [&] {
    EXPECT_EQ(open_to_others(out), std::vector<std::string>{}) << "while it runs";
    written = fs::file_size(out + ".mine.gen.kavr-new");
  }, umask_022);
  EXPECT_GT(written, static_cast<std::uintmax_t>(kPartway));
  EXPECT_EQ(open_to_others(out), std::vector<std::string>{}) << "after the kill";
  EXPECT_EQ(read_whole_file(out + "mine.gen"), mine);

  // Left as kills leave them while other conversions hold the first names;
  // beside them entries that are not the converter's leftovers.
  for (const char* name : {".mine.gen.kavr-new-2", ".mine.gen.kavr-new-57", ".mine.gen.kavr-new-100",
                           ".mine.gen.kavr-new-101", ".mine.gen.kavr-new-1", ".other.gen.kavr-new"})
    TempFolder::write(out + name, "left\n");
  fs::create_directory(out + ".mine.gen.kavr-new-3");
  TempFolder::write(dir + "elsewhere.txt", "elsewhere\n");
  fs::create_symlink(dir + "elsewhere.txt", out + ".mine.gen.kavr-new-4");
  EXPECT_EQ(run_in_child("", umask_022), 0) << err();
  EXPECT_EQ(kavr_test::files_in(out),
            (std::vector<std::string>{".mine.gen.kavr-new-1", ".mine.gen.kavr-new-101", ".mine.gen.kavr-new-3",
                                      ".mine.gen.kavr-new-4", ".other.gen.kavr-new", "also.gen", "mine.gen"}));
  EXPECT_EQ(read_whole_file(dir + "elsewhere.txt"), "elsewhere\n");
  EXPECT_GT(fs::file_size(out + "mine.gen"), written);
  EXPECT_EQ(read_whole_file(out + "mine.gen").rfind("Title line:\"many loci\"\n", 0), 0u);
  EXPECT_EQ(fs::status(out + "mine.gen").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_whole_file(out + "also.gen"), mine) << "the other name keeps the old content";
}

// A member of a group folder's group converts onto the group's files: each
// replaced file keeps its group, its user attribute and its ACL; where the
// member may not give the group, the member's own group and others get no
// more than the replaced file's group and others had (a 0666 file stays
// 0666, so that its owner still reads it; the ACL's owning group entry the
// same), and the log says so.
TEST_F(Translation, AGroupMembersConversionKeepsTheGroupAttributesAndAcl) {
  if (::geteuid() != 0) GTEST_SKIP() << "converting as a member of another group needs the superuser";
  constexpr uid_t kMember = 65534;
  constexpr gid_t kShared = 4242, kOther = 4243;
  using namespace kavr_test::acl;
  const std::string group_acl = raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kReadWrite, kMember},
                                         {kGroupObject, kRead, kNoId}, {kMask, kReadWrite, kNoId},
                                         {kOthers, 0, kNoId}});
  const std::string wide_acl = raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kReadWrite, kMember},
                                        {kGroupObject, kReadWrite, kNoId}, {kMask, kReadWrite, kNoId},
                                        {kOthers, 0, kNoId}});
  const std::string withdrawn_acl = raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kReadWrite, kMember},
                                             {kGroupObject, 0, kNoId}, {kMask, kReadWrite, kNoId},
                                             {kOthers, 0, kNoId}});
  TempFolder::write(dir + "probe", "");
  if (::setxattr((dir + "probe").c_str(), "user.probe", "1", 1, 0) != 0 ||
      ::setxattr((dir + "probe").c_str(), "system.posix_acl_access", group_acl.data(), group_acl.size(), 0) != 0)
    GTEST_SKIP() << "the file system of " << dir << " keeps no user attributes or ACLs";
  fs::remove(dir + "probe");

  TempFolder::write(projects() + "lakes.kzp", std::string(kLakes) + kLakeSamples);
  const std::string out = dir + "out/";
  fs::create_directory(out);
  ASSERT_EQ(::chown(out.c_str(), 0, kShared), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0770), 0);
  // As the log names them.
  auto user_called = [](uid_t id) {
    const passwd* found = ::getpwuid(id);
    return found ? "\"" + std::string(found->pw_name) + "\" (" + std::to_string(id) + ")" : std::to_string(id);
  };
  auto group_called = [](gid_t id) {
    const group* found = ::getgrgid(id);
    return found ? "\"" + std::string(found->gr_name) + "\" (" + std::to_string(id) + ")" : std::to_string(id);
  };
  const std::string owner_note = "its owner " + user_called(0) +
                                 " could not be given to the new file, which belongs to " + user_called(kMember) +
                                 ".\n";
  const std::string group_note = "its group " + group_called(kOther) +
                                 " could not be given to the new file, which is in the group " +
                                 group_called(kMember) + " and gives that group and others no more than " +
                                 "the group " + group_called(kOther) +
                                 " and others had, since its members are others there.\n";
  const struct {
    const char* name;
    gid_t group;
    mode_t mode;
    std::string acl;  // empty: none
    gid_t group_after;
    mode_t mode_after;
    std::string acl_after;
    bool group_note;
  } cases[] = {
      {"shared.phy", kShared, 0660, group_acl, kShared, 0660, group_acl, false},
      {"other.phy", kOther, 0666, "", kMember, 0666, "", true},
      {"other_acl.phy", kOther, 0660, wide_acl, kMember, 0660, withdrawn_acl, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = out + c.name;
    TempFolder::write(target, "the group's file\n");
    ASSERT_EQ(::chown(target.c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    ASSERT_EQ(::setxattr(target.c_str(), "user.origin", "field notes", 11, 0), 0);
    if (!c.acl.empty()) {
      ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0);
    }
    fs::create_hard_link(target, out + "also_" + c.name);
    write_run_file({dir, "translate", "Kavrelin", "Phylip", projects() + "lakes.kzp", target});
    ASSERT_EQ(run_as(kMember, {kShared}), 0) << err() << log();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kMember);
    EXPECT_EQ(st.st_gid, c.group_after);
    EXPECT_EQ(st.st_mode & 07777, c.mode_after);
    EXPECT_EQ(attribute_of(target, "user.origin"), "field notes");
    EXPECT_EQ(attribute_of(target, "system.posix_acl_access"), c.acl_after.empty() ? "(none)" : c.acl_after);
    EXPECT_NE(read_whole_file(target).find("h1"), std::string::npos);
    EXPECT_EQ(read_whole_file(out + "also_" + c.name), "the group's file\n");
    const std::string warning = "\tWarning: \"" + target + "\" is replaced, but ";
    EXPECT_NE(log().find(warning + owner_note), std::string::npos) << log();
    EXPECT_EQ(log().find(warning + group_note) != std::string::npos, c.group_note) << log();
    EXPECT_EQ(converter_files(out), std::vector<std::string>{});
  }
}

// A target the user may write is not replaced where the rename onto it would
// be refused: in a folder the user may not write, or in a sticky folder where
// another user owns it. The refusal comes before anything is written. A
// folder the user may write and search but not list (mode 0333) takes the
// new file and its rename by name, as any other.
TEST_F(Translation, ATargetIsReplacedOnlyWhereItsFolderLetsTheUserReplaceIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's folder and file need the superuser";
  constexpr uid_t kNobody = 65534;
  TempFolder::write(projects() + "lakes.kzp", std::string(kLakes) + kLakeSamples);
  const std::string mine = "the superuser's file, which every user may write\n";
  const struct {
    const char* folder;
    mode_t mode;
    std::string said;
    bool replaced = false;
  } cases[] = {
      {"closed", 0755,
       "\tError: the target \"<F>closed/mine.phy\" cannot be written: no new file can be made beside it in the folder "
       "\"<F>closed/\" (Permission denied).\n\tThe existing file \"<F>closed/mine.phy\" is left unchanged.\n"},
      {"sticky", 01777,
       "\tError: the target \"<F>sticky/mine.phy\" cannot be written: it belongs to another user in the folder "
       "\"<F>sticky/\", where only a file's owner may replace it (a sticky folder).\n\tThe existing file "
       "\"<F>sticky/mine.phy\" is left unchanged.\n"},
      {"unlisted", 0333, "    Writing  <F>unlisted/mine.phy... done.\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = dir + c.folder + "/";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    TempFolder::write(folder + "mine.phy", mine);
    ASSERT_EQ(::chmod((folder + "mine.phy").c_str(), 0666), 0);
    write_run_file({dir, "translate", "Kavrelin", "Phylip", projects() + "lakes.kzp", folder + "mine.phy"});
    EXPECT_EQ(run_as(kNobody, {}), c.replaced ? 0 : 1) << err();
    const std::string text = read_whole_file(folder + "mine.phy");
    if (c.replaced) {
      EXPECT_EQ(text, "5     4\nh10       ACGT\nh11       ACGT\nh20       ACGA\nh10_1     ACGT\nh30       TCGA\n");
    } else {
      EXPECT_EQ(text, mine);
    }
    const std::string logged = kavr_test::replace_all(log(), dir, "<F>");
    EXPECT_NE(logged.find(c.said), std::string::npos) << logged;
    if (!c.replaced) {
      EXPECT_EQ(logged.find("Writing"), std::string::npos) << logged;
    }
    EXPECT_EQ(kavr_test::files_in(folder), std::vector<std::string>{"mine.phy"});
  }
}

// A new file that would be more open than its target, on a file system that
// gives new files modes of its own and refuses fchmod, fails the conversion
// at its commit: the target stays as it was.
TEST_F(Translation, ANewFileMoreOpenThanItsTargetFailsTheConversion) {
  TempFolder::write(projects() + "lakes.kzp", std::string(kLakes) + kLakeSamples);
  TempFolder::write(projects() + "mine.phy", "the user's own Phylip file\n");
  fs::permissions(projects() + "mine.phy", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(
      translate("Kavrelin", "Phylip", "lakes.kzp", "mine.phy", {}, shim_environment("KAVR_SHIM_MODE_IGNORED=644")), 1)
      << err();
  EXPECT_EQ(read_whole_file(projects() + "mine.phy"), "the user's own Phylip file\n");
  EXPECT_EQ(fs::status(projects() + "mine.phy").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(kavr_test::replace_all(log(), projects(), "<P>")
                .find("\tError: the target \"<P>mine.phy\" cannot be written: the new file \"<P>.mine.phy.kavr-new\" "
                      "would be more open than the file it replaces: rw-r--r-- where that file has rw-------.\n"
                      "\tThe existing file \"<P>mine.phy\" is left unchanged.\n"),
            std::string::npos)
      << log();
  EXPECT_EQ(converter_files(projects()), std::vector<std::string>{});
}

// The target's folder removed while the new file is written: the log says
// so, and claims neither that the target is left unchanged nor that the new
// file was replaced.
TEST_F(Translation, TheTargetsFolderRemovedMidwayIsSaid) {
  TempFolder::write(projects() + "many.kzp", many_loci_project());
  const std::string out = dir + "out/";
  fs::create_directory(out);
  TempFolder::write(out + "mine.gen", "the user's own GenePop file\n");
  write_run_file({dir, "translate", "Kavrelin", "Genepop", projects() + "many.kzp", out + "mine.gen"});
  EXPECT_EQ(run_paused(64 * 1024, false, [&] { fs::remove_all(out); }), 1) << err();
  EXPECT_FALSE(fs::exists(out));
  expect_golden(log(), "translate_folder_removed.log");
}

// A folder at the target's name is called a folder, and stays.
TEST_F(Translation, AFolderAtTheTargetIsCalledAFolder) {
  TempFolder::write(projects() + "lakes.kzp", std::string(kLakes) + kLakeSamples);
  fs::create_directory(projects() + "mine.phy");
  EXPECT_EQ(translate("Kavrelin", "Phylip", "lakes.kzp", "mine.phy"), 1) << err();
  EXPECT_TRUE(fs::is_directory(projects() + "mine.phy"));
  EXPECT_TRUE(fs::is_empty(projects() + "mine.phy"));
  expect_golden(log(), "translate_folder_at_target.log");
}

const std::vector<std::string>& kSetFiles = kavr_test::three_lakes_set();

// The Quenzal set of three_lakes_project() in "projects/set/": written by a first
// export, then edited by the user (each file then holds "edited" and its
// name), as the next export finds it. The files as the export writes them.
class QuenzalSet : public Translation {
 protected:
  void SetUp() override {
    TempFolder::write(projects() + "lakes.kzp", kavr_test::three_lakes_project());
    fs::create_directory(set());
    write_run_file({dir, "translate", "Kavrelin", "Quenzal", projects() + "lakes.kzp", set() + "t.grp"});
    ASSERT_EQ(run(), 0) << err() << log();
    for (const std::string& name : kSetFiles) written.push_back(read_whole_file(set() + name));
    ASSERT_EQ(written.front(), "3 north\nh1  2\nh2  1\n");
    edit();
  }
  std::string set() const { return projects() + "set/"; }
  void edit() const {
    for (const std::string& name : kSetFiles) TempFolder::write(set() + name, edited(name));
  }
  static std::string edited(const std::string& name) { return "edited " + name + "\n"; }
  // The files of the set whose content is the export's, by the order of
  // kSetFiles; "edited" where a file holds the user's edits, "cut" where it
  // holds anything else.
  std::vector<std::string> states() const {
    std::vector<std::string> found;
    for (std::size_t k = 0; k < kSetFiles.size(); ++k) {
      const std::string text = read_whole_file(set() + kSetFiles[k]);
      found.push_back(text == written[k] ? "written" : text == edited(kSetFiles[k]) ? "edited" : "cut: " + text);
    }
    return found;
  }
  // The first `n` files the export's, the others the user's edits.
  static std::vector<std::string> first_written(std::size_t n) {
    std::vector<std::string> expected(kSetFiles.size(), "edited");
    std::fill(expected.begin(), expected.begin() + static_cast<long>(n), "written");
    return expected;
  }
  // Runs the export, as the user 65534 in the superuser's tests (handed the
  // folder, then `arrange` done), with the shim's variables `more`: its exit
  // status.
  int export_set(const std::string& more = "", const std::function<void()>& arrange = nullptr) const {
    const std::string environment = more.empty() ? "" : shim_environment(more);
    if (::geteuid() == 0) hand_to_unprivileged();
    if (arrange) arrange();
    if (::geteuid() != 0) return run(environment);
    return run_in_child(environment, become_unprivileged, reachable_program());
  }
  std::string logged() const { return kavr_test::replace_all(log(), set(), "<S>"); }

  std::vector<std::string> written;
};

// An export refused at one file of the set, whichever: a folder at the
// distance file's name, another user's file there that the user may not
// write, a population file another user owns in a sticky folder, or a set in
// a folder the user may not write (its files the user may write in place):
// no file of the set changes, and nothing of the converter's stays. A
// matrix read from a file named as another file of the set (a population
// file, in any letter case, or the group file) is written under the name
// of a matrix given inside the project: every file holds what its name
// says.
TEST_F(QuenzalSet, ARefusalAtAnyFileLeavesTheWholeSet) {
  // The project with its matrix in the file `name` beside it.
  auto matrix_in = [&](const std::string& name) {
    return [this, name] {
      TempFolder::write(projects() + name, "h1 h2 h3\n0\n1 0\n2 1 0\n");
      TempFolder::write(projects() + "lakes.kzp",
                        kavr_test::replace_all(kavr_test::three_lakes_project(),
                                               "MatrixData={\n h1 h2 h3\n 0\n 1 0\n 2 1 0\n }\n",
                                               "MatrixData=EXTERN \"" + name + "\"\n"));
    };
  };
  const struct {
    const char* what;
    bool needs_root;  // another user's files
    std::function<void()> arrange;
    std::string said;
    int status = 1;
  } cases[] = {
      {"a folder at the distance file's name", false,
       [&] {
         fs::remove(set() + "Defined In project file");
         fs::create_directory(set() + "Defined In project file");
       },
       "    Writing  <S>t.grp... refused: The Quenzal file \"<S>Defined In project file\" cannot be written: it is "
       "a folder.\n"},
      {"another user's distance file", true,
       [&] {
         ASSERT_EQ(::chown((set() + "Defined In project file").c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod((set() + "Defined In project file").c_str(), 0644), 0);
       },
       "    Writing  <S>t.grp... refused: The Quenzal file \"<S>Defined In project file\" cannot be written: this "
       "user may not write it (Permission denied).\n"},
      {"another user's population file in a sticky folder", true,
       [&] {
         ASSERT_EQ(::chown(set().c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod(set().c_str(), 01777), 0);
         ASSERT_EQ(::chown((set() + "north2.pop").c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod((set() + "north2.pop").c_str(), 0666), 0);
       },
       "    Writing  <S>t.grp... refused: The Quenzal file \"<S>north2.pop\" cannot be written: it belongs to "
       "another user in the folder \"<S>\", where only a file's owner may replace it (a sticky folder).\n"},
      {"a folder the user may not write", true,
       [&] {
         ASSERT_EQ(::chown(set().c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod(set().c_str(), 0755), 0);
         for (const std::string& name : kSetFiles) ASSERT_EQ(::chmod((set() + name).c_str(), 0666), 0);
       },
       "\tError: the target \"<S>t.grp\" cannot be written: no new file can be made beside it in the folder "
       "\"<S>\" (Permission denied).\n"},
      // Written and searched by name, never listed (the superuser lists it
      // afterwards): every file is written all the same.
      {"a folder the user may write but not list", true, [&] { ASSERT_EQ(::chmod(set().c_str(), 0333), 0); },
       "    Writing  <S>t.grp... done.\n", 0},
      {"a matrix file named as a population file", false, matrix_in("north1.pop"),
       "\tThe distance file of the set is \"<S>Defined In project file\", as \"north1.pop\" names the population "
       "file of the sample 1.\n",
       0},
      {"a matrix file named as a population file in other letters", false, matrix_in("North2.POP"),
       "\tThe distance file of the set is \"<S>Defined In project file\", as \"North2.POP\" names the population "
       "file of the sample 2.\n",
       0},
      {"a matrix file named as the group file", false, matrix_in("t.grp"),
       "\tThe distance file of the set is \"<S>Defined In project file\", as \"t.grp\" names the group file.\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) continue;
    fs::remove_all(set());
    fs::create_directory(set());
    edit();
    EXPECT_EQ(export_set("", c.arrange), c.status) << err();
    if (c.status == 0) {
      EXPECT_EQ(states(), std::vector<std::string>(kSetFiles.size(), "written"));
      EXPECT_NE(logged().find(c.said), std::string::npos) << logged();
      EXPECT_EQ(converter_files(set()), std::vector<std::string>{});
      continue;
    }
    for (const std::string& name : kSetFiles)
      if (name != "Defined In project file" || !fs::is_directory(set() + name)) {
        EXPECT_EQ(read_whole_file(set() + name), edited(name)) << name;
      }
    EXPECT_NE(logged().find(c.said + "\tThe existing file \"<S>t.grp\" is left unchanged.\n"), std::string::npos)
        << logged();
    EXPECT_EQ(converter_files(set()), std::vector<std::string>{});
  }
}

// A fault partway through an export onto the set never leaves a file of it
// cut: the n-th write into the new files beside the set's files fails, or
// the n-th close checked before the renames, or the n-th rename (the log
// then names the files already in place), or the export is killed once n
// files took their place. Before the first rename every file is the user's
// as it was; after it, the files renamed in are whole, the others the
// user's, the group file last. What a kill left goes with the next export,
// which writes the whole set. The set's files that cannot be synced to the
// disk before the renames, or a new file of the set gone before them,
// leave every file as it was.
TEST_F(QuenzalSet, AFaultPartwayLeavesNoFileOfTheSetCut) {
  const std::size_t files = kSetFiles.size();
  for (std::size_t n = 1; n <= files; ++n) {
    const std::string number = std::to_string(n);
    for (const char* fault : {"KAVR_SHIM_NEW_WRITE_FAILS", "KAVR_SHIM_NEW_CLOSE_FAILS"}) {
      SCOPED_TRACE(std::string(fault) + "=" + number);
      edit();
      EXPECT_EQ(export_set(std::string(fault) + "=" + number), 1) << err();
      EXPECT_EQ(states(), first_written(0));
      EXPECT_NE(logged().find("(Input/output error).\n\tThe existing file \"<S>t.grp\" is left unchanged.\n"),
                std::string::npos)
          << logged();
      EXPECT_EQ(converter_files(set()), std::vector<std::string>{});
    }
    {
      SCOPED_TRACE("KAVR_SHIM_NEW_RENAME_FAILS=" + number);
      edit();
      EXPECT_EQ(export_set("KAVR_SHIM_NEW_RENAME_FAILS=" + number), 1) << err();
      EXPECT_EQ(states(), first_written(n - 1));
      const std::string failing = n == files ? "the target \"<S>t.grp\"" : "the file \"<S>" + kSetFiles[n - 1] +
                                                                               "\" of the set";
      std::string in_place;
      for (std::size_t k = 0; k + 1 < n; ++k) in_place += (k ? ", \"<S>" : "\"<S>") + kSetFiles[k] + "\"";
      EXPECT_NE(logged().find("    Writing  <S>t.grp... failed: " +
                              std::string(n == 1 ? "nothing is written" : "the set is written in part") +
                              ".\n\tError: " + failing + " cannot be written: the new file \"<S>." +
                              kSetFiles[n - 1] + ".kavr-new\" cannot be renamed onto it (Input/output error).\n" +
                              (n == 1 ? "" : "\tThe files of the set that already took their place: " + in_place +
                                                 "; the others are left as they were.\n") +
                              "\tThe existing file \"<S>t.grp\" is left unchanged.\n"),
                std::string::npos)
          << logged();
      EXPECT_EQ(converter_files(set()), std::vector<std::string>{});
    }
    if (n == files) continue;
    SCOPED_TRACE("killed after rename " + number);
    edit();
    if (::geteuid() == 0) hand_to_unprivileged();
    const std::string pause = dir + "paused";
    EXPECT_EQ(ProgramFolder::run_paused(
                  pause, nullptr,
                  shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AT_RENAME=" + number), 60,
                  true, ::geteuid() == 0 ? std::function<bool()>(become_unprivileged) : nullptr,
                  reachable_program()),
              -1);
    EXPECT_EQ(states(), first_written(n));
    EXPECT_EQ(converter_files(set()).size(), files - n) << "the new files not yet renamed";
    EXPECT_EQ(export_set(), 0) << err();
    EXPECT_EQ(states(), first_written(files));
    EXPECT_EQ(converter_files(set()), std::vector<std::string>{});
  }
  // The set's files cannot be synced to the disk before the renames: none
  // changes; their folder cannot be synced after them: all took their
  // places, and a crash may bring the old ones back.
  edit();
  EXPECT_EQ(export_set("KAVR_SHIM_SYNCFS=5"), 1) << err();
  EXPECT_EQ(states(), first_written(0));
  EXPECT_NE(logged().find("    Writing  <S>t.grp... failed: nothing is written.\n\tError: the files of the set in "
                          "\"<S>\" cannot be written to the disk (Input/output error).\n"),
            std::string::npos)
      << logged();
  EXPECT_EQ(converter_files(set()), std::vector<std::string>{});
  edit();
  EXPECT_EQ(export_set("KAVR_SHIM_FOLDER_SYNC=5"), 0) << err();
  EXPECT_EQ(states(), first_written(files));
  EXPECT_NE(logged().find("\tWarning: the files of the set in \"<S>\" took their places, but their folder could "
                          "not be synced to the disk, so a crash may bring the old files back (Input/output "
                          "error).\n"),
            std::string::npos)
      << logged();
  // A new file of the set, closed once whole, removed before the renames (as
  // by another conversion's cleaner, which takes it for a leftover).
  SCOPED_TRACE("a new file of the set removed meanwhile");
  edit();
  if (::geteuid() == 0) hand_to_unprivileged();
  const std::string pause = dir + "paused";
  EXPECT_EQ(ProgramFolder::run_paused(
                pause, [&] { EXPECT_TRUE(fs::remove(set() + ".north3.pop.kavr-new")); },
                shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AT='3 lakes'"), 60, false,
                ::geteuid() == 0 ? std::function<bool()>(become_unprivileged) : nullptr, reachable_program()),
            1);
  EXPECT_EQ(states(), first_written(0));
  EXPECT_NE(logged().find("    Writing  <S>t.grp... failed: nothing is written.\n\tError: the file "
                          "\"<S>north3.pop\" of the set cannot be written: the new file \"<S>.north3.pop.kavr-new\" "
                          "was removed meanwhile.\n"),
            std::string::npos)
      << logged();
  EXPECT_EQ(converter_files(set()), std::vector<std::string>{});
}

// A set of 2,000 samples under a limit of 256 open files, as `ulimit -n 256`
// sets it: written whole, and written again over itself, each new file of
// the set closed once it is whole; where the write of its last population
// file fails, none of its files changes.
TEST_F(Translation, AQuenzalSetOfTwoThousandSamplesUnderALowLimitOfOpenFiles) {
  constexpr int kSamples = 2000;
  std::string project =
      "[Profile]\n Title=\"many\"\n NbSamples=" + std::to_string(kSamples) +
      "\n GenotypicData=0\n DataType=FREQUENCY\n LocusSeparator=NONE\n[Data]\n [[DistanceMatrix]]\n"
      " MatrixName=\"d\"\n MatrixSize=2\n LabelPosition=LINE\n MatrixData={\n h1 h2\n 0\n 1 0\n }\n [[Samples]]\n";
  std::string groups[2] = {" Group={\n", " Group={\n"};
  for (int s = 1; s <= kSamples; ++s) {
    const std::string name = "lake" + std::to_string(s);
    project += " SampleName=\"" + name + "\"\n SampleSize=2\n SampleData={\n h" + std::to_string(1 + s % 2) +
               " 2\n }\n";
    groups[s > kSamples / 2] += " \"" + name + "\"\n";
  }
  project += " [[Structure]]\n StructureName=\"two\"\n NbGroups=2\n" + groups[0] + " }\n" + groups[1] + " }\n";
  TempFolder::write(projects() + "many.kzp", project);
  fs::create_directory(projects() + "set");
  write_run_file({dir, "translate", "Kavrelin", "Quenzal", projects() + "many.kzp", projects() + "set/t.grp"});
  std::string group_file = "2 many\n";
  for (int g = 0; g < 2; ++g) {
    for (int s = 1 + g * kSamples / 2; s <= (g + 1) * kSamples / 2; ++s) group_file += std::to_string(s) + " ";
    group_file += "\n";
  }
  for (const char* time : {"first", "again"}) {
    SCOPED_TRACE(time);
    ASSERT_EQ(run_limited(RLIMIT_NOFILE, 256), 0) << err() << log();
    EXPECT_EQ(read_whole_file(projects() + "set/t.grp"), group_file);
    for (int s = 1; s <= kSamples; ++s) {
      const std::string pop = "lake1" + std::to_string(s) + ".pop";
      ASSERT_EQ(read_whole_file(projects() + "set/" + pop),
                "2 lake" + std::to_string(s) + "\nh" + std::to_string(1 + s % 2) + "  2\n")
          << pop;
    }
    EXPECT_EQ(read_whole_file(projects() + "set/Defined In project file"),
              "h1 h2 \n   0.00000\n   1.00000   0.00000");
    EXPECT_EQ(converter_files(projects() + "set/"), std::vector<std::string>{});
    EXPECT_EQ(kavr_test::files_in(projects() + "set").size(), kSamples + 2u);
  }
  // The write of the last population file fails: no file of the set changes.
  for (const char* name : {"t.grp", "lake11.pop", "lake12000.pop"})
    TempFolder::write(projects() + "set/" + name, "edited\n");
  EXPECT_EQ(run_limited(RLIMIT_NOFILE, 256, shim_environment("KAVR_SHIM_NEW_WRITE_FAILS=" + std::to_string(kSamples))),
            1)
      << err();
  for (const char* name : {"t.grp", "lake11.pop", "lake12000.pop"})
    EXPECT_EQ(read_whole_file(projects() + "set/" + name), "edited\n") << name;
  EXPECT_EQ(read_whole_file(projects() + "set/lake12.pop"), "2 lake2\nh1  2\n");
  EXPECT_NE(log().find("\tError: the file \"" + projects() + "set/lake1" + std::to_string(kSamples) +
                       ".pop\" of the set cannot be written: the new file"),
            std::string::npos)
      << log();
  EXPECT_EQ(converter_files(projects() + "set/"), std::vector<std::string>{});
}

// The last source layouts and the refusals that name their cause and place:
// bases set apart by single blanks are sites one a character, in a project
// and in a Mega file; a distance file cut in its last row is refused at its
// line; a line of the most characters a source line may hold converts
// whatever its line end, and a longer one is refused, though a long quoted
// comment of a Mega line is no project line; haploid Biosys converts (one
// line an individual, each a haplotype); a Biosys allele field that holds no
// allele is refused at its columns.
TEST(TranslateFindings, LastLayoutsAndRefusals) {
  std::string spaced_sites;
  for (int k = 0; k < 60000; ++k) spaced_sites += k % 4 == 3 ? " T" : k == 0 ? "A" : " A";
  const std::string spaced_long = "2 60000\nlong1     " + spaced_sites + "\nlong2     " + spaced_sites + "\n";
  const std::string sites = kavr_test::replace_all(spaced_sites, " ", "");
  const std::string spaced_mega =
      "#mega\nTITLE:File translated from  PHYLIP\n\n#long10  " + sites + "\n#long20  " + sites + "\n\n\n";
  // "#s1 ACGT", a quoted comment, and the line end: exactly 2,000,000 characters before it.
  auto commented = [](std::size_t characters, const char* end) {
    const std::string line = "#s1 ACGT\"" + std::string(characters - 10, 'c') + "\"";
    return std::string("#mega") + end + "TITLE: t" + end + end + line + end + "#s2 ACGA" + end;
  };
  const std::vector<std::string> set = {"<P>dist.dis", "<P>Sw"};
  const std::pair<std::string, std::string> lake = {"Swpop1.pop", "3 Lake\nh1 2\nh3 1\n"};
  const std::string biosys_head =
      "Lizards\nNOTU=2, NLOC=3, NALL=6, CRT;\n(3(1X,A7))\nADH PGM EST\nSTEP DATA:\nDATYP=1,ALPHA\n";
  const std::string haploid = biosys_head +
                              "(A7,3X,3(1X,A2,A0))\nnorth\n1          A  B  C\n2          B  ?  C\n"
                              "3          A  B  D\nNEXT\nsouth\n1          A  B  C\n2          A  A  D\nEND;\n";
  const std::string mixed = biosys_head + "(A7,3X,2(1X,A2,A0)/1(1X,A2,A2))\nnorth\n1          A  B\n C D\nNEXT\n"
                                          "south\n1          A  B\n C C\nEND;\n";
  // Unscored genotypes left as blank columns, where the second locus is.
  const std::string blank = biosys_head + "(A7,3X,3(1X,A1,A1))\nnorth\ni1         AB AA CD\ni2         AB    CD\n"
                                          "NEXT\nsouth\nk1         AA BB DD\nEND;\n";
  const std::string short_line = biosys_head + "(A7,3X,3(1X,A1,A1))\nnorth\ni1         AB AA CD\ni2         AB AA\n"
                                               "NEXT\nsouth\nk1         AA BB DD\nEND;\n";
  // Lines cut of their trailing blanks end inside the last allele field.
  const std::string trimmed = biosys_head + "(A7,3X,3(1X,A2,A2))\nnorth\ni1         A B  A A  C D\n"
                                            "i2         B B  A B  C C\nNEXT\nsouth\nk1         A A  B B  D D\nEND;\n";
  const char* const missing = "; expected an allele (\"?\" marks a missing allele).\n";
  const std::string rows[] = {
      "\tError in \"<P>mixed.bio\", line 7: the second allele has the width 0 in line group 1 of the format and 2 in "
      "line group 2; expected a width of 0 in every group (haploid data, one allele a locus) or in none.\n",
      "\tError in \"<P>blank.bio\", line 10: the first allele of locus 2 (column 15) holds only blanks" +
          std::string(missing),
      "\tError in \"<P>short.bio\", line 10: the line ends after column 16, before the first allele of locus 3 "
      "(column 18)" + std::string(missing),
  };
  expect_findings({
      {"Phylip bases set apart by single blanks", "Phylip", "spaced.phy",
       "2 8\nseq1      A C G T A C G T\nseq2      A C G T A C G A\n", "Kavrelin", "spaced.kzp", {}, 0,
       "sample Population1\n  seq1 x1: ACGTACGT\n  seq2 x1: ACGTACGA\n"},
      {"Phylip of 60000 bases set apart by single blanks into Mega", "Phylip", "spaced.phy", spaced_long, "Mega",
       "spaced.meg", {}, 0, spaced_mega},
      // Whether rows hold their diagonal is the matrix's, not a row's: a row that lost a value is no row
      // without its diagonal.
      {"Quenzal distance file whose last row leaves out its diagonal", "Quenzal", "cut.grp", "1 One\npop1\n",
       "Kavrelin", "cut.kzp", set, 1,
       "\tError in \"<P>dist.dis\", line 4: the row 3 of the distance matrix holds 2 distances; expected 3: the row 2 "
       "(line 3) holds 2 distances, so every row holds its diagonal (a row stands on one line).\n",
       {{"dist.dis", "h1 h2 h3\n0\n1 0\n2 1\n"}, lake}},
      {"Quenzal distances in two blocks of columns", "Quenzal", "blocks.grp", "1 One\npop1\n", "Kavrelin",
       "blocks.kzp", set, 1,
       "\tError in \"<P>dist.dis\", line 4: the row 3 of the distance matrix holds 2 distances; expected 3: the row 2 "
       "(line 3) holds 2 distances, so every row holds its diagonal (a row stands on one line, and the file's 4 "
       "lines of distances hold its 3 rows in blocks of columns, which a run does not read).\n",
       {{"dist.dis", "h1 h2 h3\n0\n1 0\n2 1\n0\n"}, lake}},
      {"Mega line of 2000000 characters with CRLF", "Mega", "crlf.meg", commented(2000000, "\r\n"), "Kavrelin",
       "crlf.kzp", {}, 0, "sample \n  s1 x1: ACGT\n  s2 x1: ACGA\n"},
      {"Mega line of 2000001 characters with CRLF", "Mega", "long.meg", commented(2000001, "\r\n"), "Kavrelin",
       "long.kzp", {}, 1,
       "\tError in \"<P>long.meg\", line 4: the line holds more than 2000000 bytes, the most a source line may "
       "hold; it is not read further.\n"},
      {"Haploid Biosys, a format of second alleles of width 0", "Biosys", "haploid.bio", haploid, "Kavrelin",
       "haploid.kzp", {}, 0,
       "sample north\n  1 x1: A  B  C\n  2 x1: B  ?  C\n  3 x1: A  B  D\nsample south\n  1 x1: A  B  C\n"
       "  2_1 x1: A  A  D\n",
       {}, "\tName changed: \"2\" (line 15) is written \"2_1\".\n"},
      {"Biosys format mixing haploid and diploid line groups", "Biosys", "mixed.bio", mixed, "Kavrelin", "mixed.kzp",
       {}, 1, rows[0]},
      {"Biosys genotype left as blank columns", "Biosys", "blank.bio", blank, "Kavrelin", "blank.kzp", {}, 1,
       rows[1]},
      {"Biosys line ending before its last locus", "Biosys", "short.bio", short_line, "Kavrelin", "short.kzp", {}, 1,
       rows[2]},
      {"Biosys lines ending inside their last allele field", "Biosys", "trimmed.bio", trimmed, "Kavrelin",
       "trimmed.kzp", {}, 0,
       "sample north\n  i1: A  A  C | B  A  D\n  i2: B  A  C | B  B  C\nsample south\n  k1: A  B  D | A  B  D\n"},
  });
}

}  // namespace
