// A microsatellite allele is its size, through kavrcore as a user runs and converts a project: a project whose
// sizes are written with zeros before them ("0120", "00120", "00000000124") gives the figures of every section and
// the GenePop and Biosys files of the same project written plainly, and with MissingData = '0' the allele "000" is
// the size 0 to every analysis (the phase sampler among them) while "0" alone is missing data.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/converter.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"
#include "support/translation.h"

namespace {

using kavr_test::read_whole_file;
using kavr_test::replace_all;
using kavr_test::TempFolder;

class MicrosatSizesRun : public ::testing::Test, public kavr_test::ConversionFolder {
 protected:
  std::string file(const std::string& name) const { return read_whole_file(projects() + name); }
};

// Every analysis that reads microsatellite genotypes, with small counts: indices and the locus table, molecular
// diversity from the sizes, the EM and the phase sampler, linkage disequilibrium, Hardy-Weinberg, AMOVA of all data
// and locus by locus, pairwise FSTs, the exact test of differentiation and the assignment test.
void every_analysis(settings& s) {
  s.TaskNumber = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK | HAPLOTYPE_FREQ_TASK | LD_TASK | HW_TASK |
                 AMOVA_TASK | PAIRWISE_FST_TASK | DIFFERENTIATION_TASK | GENOTYPE_ASSIGNMENT_TASK;
  s.LocByLocAMOVA = 1;
  s.DistanceMethod = 3;
  s.DistanceMethodAMOVA = 3;
  s.GibbsInferGamPhase = 1;
  s.GibbsBurnIn = 1000;
  s.GibbsSamplingInterval = 10;
  s.GibbsNumSamples = 20;
  s.ComputeAllHaplotypesEM = 1;
  s.InitialConditionsEM = 5;
  s.MarkovChainStepsLD = 2000;
  s.MarkovChainDememorisationStepsLD = 200;
  s.MarkovChainStepsHW = 2000;
  s.MarkovChainDememorisationStepsHW = 200;
  s.NumPermutationsAMOVA = 100;
  s.NumPermutationsFST = 100;
  s.NumPermutPopDiff = 2000;
  s.NumDememoPopDiff = 200;
}

// With MissingData = '0' a run names the size 0 "00" and missing data "0", where a project with MissingData = '.'
// names them "0" and ".": in the data listed after a tab (the EM's and the sampler's haplotypes and genotypes),
// the one names are written as the others.
std::string as_named_with_a_dot(const std::string& page) {
  static const std::regex listed("\t([0-9 ]+)\n");
  std::string out;
  std::size_t from = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), listed), end; it != end; ++it) {
    const std::size_t at = static_cast<std::size_t>(it->position(1));
    out += page.substr(from, at - from);
    const std::string words = " " + it->str(1);
    out += replace_all(replace_all(replace_all(words, " 0 ", " . "), " 0 ", " . "), " 00 ", " 0 ").substr(1);
    from = at + static_cast<std::size_t>(it->length(1));
  }
  return out + page.substr(from);
}

// A page's text without its times and the numbers of its warnings, which count on through the run's projects.
std::string comparable(const std::string& page) {
  static const std::regex numbered("#\\[(WARNING|ERROR) # [0-9]+\\]");
  return std::regex_replace(kavr_test::masked_times(page), numbered, "#[$1 # N]");
}

TEST_F(MicrosatSizesRun, SizesWrittenWithZerosGiveThePlainProjectsFiguresAndTargets) {
  const std::string islands = read_whole_file(std::string(KAVR_TEST_DATA) + "/run/microsat_islands.kzp");
  const std::string slashed = read_whole_file(std::string(KAVR_TEST_DATA) + "/run/microsat_slashed_loci.kzp");
  // A project of sizes 0, written "0" with MissingData = '.', and its missing data; the same with MissingData = '0'
  // writes the sizes "000" and the missing data "0".
  const std::string dotted =
      "[Profile]\n Title=\"zero\"\n NbSamples=2\n DataType=MICROSAT\n GenotypicData=1\n GameticPhase=0\n"
      " LocusSeparator=WHITESPACE\n MissingData='.'\n[Data]\n [[Samples]]\n SampleName=\"isle A\"\n SampleSize=4\n"
      " SampleData={\n  a1 1 120 204 31\n       122 206 0\n  a2 1 120 204 33\n       0   204 31\n"
      "  a3 1 122 206 33\n       124 .   0\n  a4 1 120 208 31\n       122 204 33\n }\n"
      " SampleName=\"isle B\"\n SampleSize=3\n SampleData={\n  b1 1 124 208 0\n       122 204 33\n"
      "  b2 1 122 206 35\n       124 204 31\n  b3 1 .   208 33\n       124 206 35\n }\n"
      " [[Structure]]\n StructureName=\"two\"\n NbGroups=1\n Group={ \"isle A\" \"isle B\" }\n";
  std::string zeros = replace_all(replace_all(dotted, "MissingData='.'", "MissingData='0'"), " 0\n", " 000\n");
  zeros = replace_all(replace_all(zeros, "       0   204", "       000 204"), " .   ", " 0   ");
  const struct {
    const char* name;
    std::string plain, written;
  } cases[] = {
      // The line: "0120" beside "120".
      {"islands_0120", islands, replace_all(islands, "a2 1 120 204", "a2 1 0120 204")},
      // 120, 0120 and 00120 at one locus, and sizes with zeros to eleven characters and more.
      {"islands_three_ways", islands,
       replace_all(replace_all(replace_all(islands, "a2 1 120 204\n           120 204",
                                           "a2 1 0120 204\n           00120 204"),
                               "b1 2 124 208", "b1 2 00000000124 000000000000208"),
                   "c1 1 126 210", "c1 1 0126 00210")},
      {"slashed", slashed,
       replace_all(replace_all(slashed, "a1 1 120/204/33", "a1 1 0120/0204/033"), "124/208/35", "00124/208/0035")},
      {"zeros", dotted, zeros},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    for (const char* kind : {"plain", "written"}) {
      const std::string name = std::string(c.name) + "_" + kind;
      TempFolder::write(projects() + name + ".kzp", kind[0] == 'p' ? c.plain : c.written);
      write_settings(projects() + name + ".kzs", every_analysis);
      names.push_back(name);
    }
  }
  std::vector<std::string> lines = {dir, "use_ass_settings"};
  for (const std::string& name : names) lines.insert(lines.end(), {projects() + name + ".kzp", "0", "0"});
  lines.push_back("end");
  write_run_file(lines);
  ASSERT_EQ(run(), 0) << err();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = std::string(c.name) + "_plain";
    const std::string written = std::string(c.name) + "_written";
    ASSERT_NE(c.plain, c.written);
    std::string page = comparable(kavr_test::pass_part_of_page(page_of(written)));
    const std::string plain_page = comparable(kavr_test::pass_part_of_page(page_of(plain)));
    if (std::string(c.name) == "zeros") page = as_named_with_a_dot(page);
    EXPECT_EQ(page, plain_page);
    EXPECT_NE(plain_page.find("Estimation of gametic phase"), std::string::npos) << plain_page;
    EXPECT_NE(plain_page.find("Allelic"), std::string::npos) << plain_page;
    // The sections of the whole project: AMOVA, pairwise FSTs, exact test, assignment.
    const auto structure_part = [&](const std::string& name) {
      const std::string whole = comparable(page_of(name));
      const std::size_t from = whole.find("== ANALYSES AT THE INTRA-POPULATION LEVEL");
      const std::size_t settings_end = whole.find("Active Tasks:");
      return whole.substr(settings_end, from - settings_end);
    };
    EXPECT_EQ(structure_part(written), structure_part(plain));
    EXPECT_EQ(log_of(written).find("ERROR"), std::string::npos) << log_of(written);

    for (const auto& [format, extension] : {std::pair{"Genepop", ".gen"}, std::pair{"Biosys", ".bio"}}) {
      SCOPED_TRACE(format);
      ASSERT_EQ(translate("Kavrelin", format, plain + ".kzp", plain + extension), 0) << log();
      ASSERT_EQ(translate("Kavrelin", format, written + ".kzp", written + extension), 0) << log();
      std::string target = file(written + extension);
      // Biosys files hold the names: the size 0 is "00" there, in columns three wide.
      if (std::string(c.name) == "zeros" && std::string(format) == "Biosys") {
        const std::size_t data = target.find("STEP DATA:");
        target = target.substr(0, data) + replace_all(target.substr(data), "00 ", "0  ");
      }
      EXPECT_EQ(target, file(plain + extension));
    }
  }
}

}  // namespace
