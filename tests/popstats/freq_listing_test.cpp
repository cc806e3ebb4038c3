// Tests of the haplotype and allele frequency listing: small samples whose listings, log lines and
// "allele_freqs.sum" rows are compared with a golden text, and the values the listing must show.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "project/popgenetics.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/batch_row.h"
#include "support/log_capture.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";

struct ListingCase {
    const char* name;
    int data_type;
    std::vector<HaplotypeRow> rows;
    int all_alleles;    // ComputeAllAllelesEM
    int extra_loci;     // loci of the allele database that no definition reaches
};

// The listing of one case as the pass calls it: the row begun with the project path, then the function.
std::string run_case(const ListingCase& c)
{
    SampleBuilder b;
    auto sample = b.make_of_type(c.rows, c.data_type);
    sample->name = "pop";
    settings run;
    std::ostringstream out;
    run.ResultStream = &out;
    run.AlleleDB = &b.alleles;
    run.ComputeAllAllelesEM = c.all_alleles;
    for (int l = 0; l < c.extra_loci; ++l) b.alleles.add_allele_count(b.alleles.item_count, "Z", 0.0);
    kavr_test::BatchRowCapture capture(&GlobalStreams::AlleleFreqsFlag, &GlobalStreams::AlleleFreqsStream);
    kavr_test::LogCapture log;
    *global_streams.AlleleFreqsStream << "\"/data/lake.res/lake.kzp\"\t";
    sample->calc_hapl_dat_hapl_freq(run);
    return std::string("== ") + c.name + "\n" + out.str() + "-- row\n" + capture.text() + "\n-- log\n" +
           log.renumbered() + "\n";
}

TEST(FrequencyListing, ListingsRowsAndMessages)
{
    const ListingCase cases[] = {
        {"DNA: A in 3 copies and G in 1 at the first site; missing data is a state", 0,
         {{"AC?", 2}, {"GCT", 1}, {"AGT", 1}}, 1, 0},
        {"two definitions with the same alleles are one haplotype", 3, {{"A B", 2}, {"A C", 1}, {"A B", 3}}, 1, 0},
        {"FREQUENCY data: identifiers decide, no allele lines", 4, {{"A", 2}, {"A", 1}}, 1, 0},
        {"no allele listing", 2, {{"120 130", 2}, {"124 130", 1}}, 0, 0},
        {"one gene copy", 3, {{"A B", 1}}, 1, 0},
        {"empty haplotype list", 3, {}, 1, 0},
        {"a locus without any allele", 3, {{"A B", 2}, {"C B", 1}}, 1, 1},
    };
    std::string all;
    for (const ListingCase& c : cases) all += run_case(c);
    kavr_test::expect_golden_file(all, data_dir / "freq_listings.txt");
}

TEST(FrequencyListing, ValuesOfTheListing)
{
    const std::string dna = run_case({"", 0, {{"AC?", 2}, {"GCT", 1}, {"AGT", 1}}, 1, 0});
    EXPECT_NE(dna.find("\n    1\t2\tA : 0.7500\tG : 0.2500\t\n"), std::string::npos);
    // The haplotype AC? has the frequency 0.5 among N = 4 copies: s.d. sqrt(p (1 - p)) / sqrt(N - 1).
    std::ostringstream sd;
    sd.setf(std::ios::fixed | std::ios::showpoint);
    sd << std::sqrt(0.5 * 0.5) / std::sqrt(3.0);
    EXPECT_NE(dna.find(sd.str()), std::string::npos) << sd.str();
}

}  // namespace
