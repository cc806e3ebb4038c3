// Gaps in DNA sequences, missing alleles in the EM and IUPAC letters among haplotypes inferred from the data
// through kavrcore, as docs/project-files.md tells them: the lines of the result page that show what a "-", a "?" and
// an "N" do.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"

namespace {

using kavr_test::contains;
using kavr_test::ProgramFolder;

class MissingDataRun : public ::testing::Test, public ProgramFolder {};

// tests/data/run/dna_gaps.kzp: AN-C, A--C, A-?C. The column of gaps only is no site; "N" against "-" is an indel,
// a difference of weight DeletionWeight in two of the three pairs (2/3 on average), which with weight 0 is no
// difference and no polymorphic site.
TEST_F(MissingDataRun, GapsInDna)
{
    const struct {
        const char* name;
        double deletion_weight;
        const char* indel_sites;
        const char* mean;
    } cases[] = {{"gaps_weighted", 1.0, "1", "0.666667"}, {"gaps_unweighted", 0.0, "0", "0.000000"}};
    std::vector<AssociatedProject> projects;
    for (const auto& c : cases)
        projects.push_back({"dna_gaps", c.name, [&c](settings& s) {
                                s.TaskNumber = 2;
                                s.DistanceMethod = 0;
                                s.DeletionWeight = c.deletion_weight;
                                s.AllowedLevelOfMissingData = 0.5;
                            }});
    write_associated_run_file(projects);
    ASSERT_EQ(run(), 0) << err();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = page_of(c.name);
        const std::string counts = std::string("\nNumber of polymorphic sites                  : ") + c.indel_sites +
                                   "\nNumber of observed sites with transitions    : 0"
                                   "\nNumber of observed sites with transversions  : 0"
                                   "\nNumber of observed sites with substitutions  : 0"
                                   "\nNumber of observed sites with indels         : " +
                                   c.indel_sites +
                                   "\nNumber of observed nucleotide sites          : 3"
                                   "\nNumber of usable nucleotide sites            : 3\n";
        EXPECT_TRUE(contains(page, counts)) << page;
        EXPECT_TRUE(contains(page, std::string("\nMean number of pairwise differences          :     ") + c.mean))
            << page;
    }
}

// tests/data/run/microsat_em_missing.kzp: the EM, conventional or zipper, takes "?" as an allele of its own. The
// three complete individuals and the two incomplete ones each resolve into listed haplotypes: 120 300 and
// 122 302 at 0.4, "120 ?" and "? ?" at 0.1, whose log-likelihood is 2 ln 0.16 + ln 0.32 + 2 ln 0.08.
TEST_F(MissingDataRun, EmTakesAMissingAlleleAsAnAllele)
{
    const struct {
        const char* name;
        int zipper;
    } cases[] = {{"em_conventional", 0}, {"em_zipper", 1}};
    std::vector<AssociatedProject> projects;
    for (const auto& c : cases)
        projects.push_back({"microsat_em_missing", c.name, [&c](settings& s) {
                                s.TaskNumber = 8;
                                s.ComputeAllHaplotypesEM = 1;
                                s.EMUseZipper = c.zipper;
                                s.NumBootstrapReplicatesEM = 0;
                            }});
    write_associated_run_file(projects);
    ASSERT_EQ(run(), 0) << err();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = page_of(c.name);
        EXPECT_TRUE(contains(page, "\n    1     UNKNOWN  0.400000    0.000000\t120 300 \n"
                                   "    2     UNKNOWN  0.100000    0.000000\t120 ? \n"
                                   "    3     UNKNOWN  0.400000    0.000000\t122 302 \n"
                                   "    4     UNKNOWN  0.100000    0.000000\t? ? \n"))
            << page;
        EXPECT_TRUE(contains(page, "No. of gene copies in sample                : 10\n")) << page;
    }
    const std::string page = page_of("em_conventional");
    const std::size_t at = page.find("LogLHood  : ");
    ASSERT_NE(at, std::string::npos) << page;
    EXPECT_NEAR(std::stod(page.substr(at + 12)), 2 * std::log(0.16) + std::log(0.32) + 2 * std::log(0.08), 1e-6);
}

// tests/data/phase/microsat_unphased.kzp with the first allele of line 55 written as pandas writes a missing value
// ("nan"), as "NaN", or as a size no microsatellite has: the run and a conversion refuse the project at that line,
// saying the sizes an allele may have (the conversion naming the line as its place, not again in its words), and the page shows no table; written as the missing-data character "?" it is
// missing data, and the locus table's range of locus 1 in the second sample is that of its sizes, 126 - 120.
TEST_F(MissingDataRun, AMicrosatelliteAlleleThatIsNoSizeIsRefusedAtItsLine)
{
    const std::string fixture = kavr_test::read_whole_file(data_dir / ".." / "phase" / "microsat_unphased.kzp");
    const std::string line_55 = "           120 208  31 156\n";
    const std::size_t at = [&] {
        std::size_t from = 0;
        for (int line = 1; line < 55; ++line) from = fixture.find('\n', from) + 1;
        return from;
    }();
    ASSERT_EQ(fixture.compare(at, line_55.size(), line_55), 0);
    for (const std::string allele : {"nan", "NaN", "-99999999999", "?"}) {
        SCOPED_TRACE(allele);
        std::string text = fixture;
        text.replace(at + 11, 3, allele);
        const std::string path = dir + "projects/p.kzp";
        kavr_test::TempFolder::write(path, text);
        write_settings(dir + "projects/p.kzs", [](settings& s) { s.TaskNumber = 1; });
        write_run_file({dir, "use_ass_settings", path, "0", "0", "end"});
        const std::string allele_of = "Allele \"" + allele + "\" of genotype \"H5\"";
        const std::string no_size = " is no size of a microsatellite allele: write each allele as its size in base "
                                    "pairs or repeats, a whole number from 0 to 2147483647 in digits, and a missing one "
                                    "as the MissingData character \"?\". Aborting reading project.";
        if (allele == "?") {
            ASSERT_EQ(run(), 0) << err();
            const std::string page = page_of("p");
            // Hill's locus 1 counted by hand: 52 gene copies of 120, 122, 124 and 126, 13 of 25 typed individuals
            // heterozygous, expected heterozygosity (1 - sum p^2) 52/51, range 6, Garza-Williamson 4/7.
            EXPECT_TRUE(contains(page, "\n     1        52         4   0.52000   0.73529          6     0.57143\n"))
                << page;
            continue;
        }
        EXPECT_EQ(run(), 1);
        EXPECT_TRUE(contains(log_of("p"), "\t" + allele_of + " listed on line 55" + no_size + "\n")) << log_of("p");
        EXPECT_TRUE(contains(log_of("p"), "from function \"Population::New_read_genotypic_data()\" : invalid "
                                          "MICROSAT data"))
            << log_of("p");
        EXPECT_FALSE(contains(page_of("p"), "Allelic")) << page_of("p");

        write_run_file({dir, "translate", "Kavrelin", "Genepop", path, dir + "projects/p.gen"});
        EXPECT_EQ(run(), 1);
        EXPECT_TRUE(contains(err(), "error in \"" + path + "\", line 55: " + allele_of + no_size)) << err();
        EXPECT_FALSE(std::filesystem::exists(dir + "projects/p.gen"));
    }
}

// Lower-case DNA with MissingData = 'n': the run reads the sequences in capitals and the missing-data character so
// too, as the same project written in capitals with MissingData = 'N' reads: in the north, whose 4 sequences hold
// "n" at sites 5 and 9, those sites are missing and left out (8 usable sites of 10), and the GenePop target writes
// them as missing (code 0).
TEST_F(MissingDataRun, ALowerCaseMissingDataCharacterIsMissingInLowerCaseDna)
{
    // The project with its sequences and its missing-data character in lower or in upper case.
    const auto project = [](bool capitals) {
        const auto cased = [capitals](std::string text) {
            if (capitals)
                for (char& c : text) c = static_cast<char>(c - 'a' + 'A');
            return text;
        };
        return "[Profile]\n  Title = \"case\"\n  NbSamples = 2\n  MissingData = '" + cased("n") +
               "'\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n[Data]\n  [[Samples]]\n"
               "    SampleName = \"north\"\n    SampleSize = 4\n    SampleData = {\n      a 2 " + cased("acgtnacgta") +
               "\n      b 1 " + cased("acgtaacgtt") + "\n      c 1 " + cased("acctaacgnt") + "\n    }\n"
               "    SampleName = \"south\"\n    SampleSize = 3\n    SampleData = {\n      d 2 " + cased("tcgtaacgta") +
               "\n      e 1 " + cased("acgtaacgga") + "\n    }\n";
    };
    const std::string lower = project(false), upper = project(true);
    std::vector<std::string> lines = {dir, "use_ass_settings"};
    for (const auto& [name, text] : {std::pair{"lower", lower}, std::pair{"upper", upper}}) {
        kavr_test::TempFolder::write(dir + "projects/" + name + ".kzp", text);
        write_settings(dir + "projects/" + name + ".kzs", [](settings& s) { s.TaskNumber = 1 | 2; });
        lines.insert(lines.end(), {dir + "projects/" + name + ".kzp", "0", "0"});
    }
    lines.push_back("end");
    write_run_file(lines);
    ASSERT_EQ(run(), 0) << err();
    const auto computed = [&](const std::string& name) {
        const std::string page = page_of(name);
        const std::size_t from = page.find("== ANALYSES AT THE INTRA-POPULATION LEVEL");
        return kavr_test::masked_times(page.substr(from, page.find("END OF RUN NUMBER") - from));
    };
    const std::string page = computed("lower");
    EXPECT_TRUE(contains(page, "Number of usable nucleotide sites            : 8\n")) << page;
    EXPECT_TRUE(contains(page, "Number of usable nucleotide sites            : 10\n")) << page;
    EXPECT_EQ(page, computed("upper"));

    for (const char* name : {"lower", "upper"}) {
        write_run_file({dir, "translate", "Kavrelin", "Genepop", dir + "projects/" + name + ".kzp",
                        dir + "projects/" + name + ".gen"});
        ASSERT_EQ(run(), 0) << err();
    }
    const std::string target = kavr_test::read_whole_file(dir + "projects/lower.gen");
    EXPECT_TRUE(contains(target, "a_1 , 0200 0200 0200 0200 0000 0200")) << target;
    EXPECT_EQ(target.substr(target.find('\n')), [&] {
        const std::string other = kavr_test::read_whole_file(dir + "projects/upper.gen");
        return other.substr(other.find('\n'));
    }());
}

// tests/data/run/dna_iupac_infer.kzp: ACGTACGT twice, NCGTACGT, ACGTACGA. Haplotypes inferred from the data are
// compared as text, where "N" against "A" is a difference: 3 haplotypes. Fu's FS groups them by the pairwise
// difference, where "N" is none: 2 alleles. Without the key every sequence is a haplotype of its own.
TEST_F(MissingDataRun, IupacLettersWhenHaplotypesAreInferred)
{
    const struct {
        const char* name;
        int infer;
        const char* haplotypes;
        const char* alleles;
    } cases[] = {{"iupac_inferred", 1, "3", "Actual No. of # alleles  (k) :           2\n"},
                 {"iupac_as_read", 0, "4", "Original No. of alleles(k)   :           4\n"}};
    std::vector<AssociatedProject> projects;
    for (const auto& c : cases)
        projects.push_back({"dna_iupac_infer", c.name, [&c](settings& s) {
                                s.TaskNumber = 2 | 16384;
                                s.InferHaplotypeDefinitionFromDistanceMatrix = c.infer;
                                s.NumSimulFuTest = 0;
                            }});
    write_associated_run_file(projects);
    ASSERT_EQ(run(), 0) << err();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = page_of(c.name);
        EXPECT_TRUE(contains(page, std::string("\nNo. of haplotypes                            : ") + c.haplotypes + "\n"))
            << page;
        EXPECT_TRUE(contains(page, c.alleles)) << page;
    }
}

}  // namespace
