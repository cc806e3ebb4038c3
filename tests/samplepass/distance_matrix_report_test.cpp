// A sample's distance-matrix report: the matrix with standard deviations above the diagonal (DNA) or the lower
// triangle alone (microsatellites), the haplotype list and the spanning tree with its network, against goldens;
// the column width set by a long identifier; the network alone; one haplotype.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "project/popgenetics.h"
#include "settings/settings.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

const std::string kGolden = std::string(KAVR_TEST_DATA) + "/samples/distance_report/";

struct ReportCase {
    const char* name;
    int data_type;
    std::vector<HaplotypeRow> rows;
    bool matrix;
    bool network;
    const char* long_id;  // given to the first haplotype when not null
};

const ReportCase kCases[] = {
    {"dna_both", 0, {{"ACGTAC", 2}, {"ACGTAA", 1}, {"ACCTAA", 3}, {"TCGTAA", 1}}, true, true, nullptr},
    {"microsat_both_long_id", 2, {{"120 200", 2}, {"122 200", 1}, {"124 202", 1}}, true, true, "haplo_0001"},
    {"dna_network_only", 0, {{"ACGT", 1}, {"ACGA", 1}, {"ACCA", 1}, {"ACCT", 1}}, false, true, nullptr},
    {"one_haplotype", 0, {{"ACGT", 4}}, true, true, nullptr},
};

TEST(DistanceMatrixReport, MatchesGoldens)
{
    kavr_test::LogCapture log;
    for (const ReportCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SampleBuilder b;
        std::unique_ptr<PopGenetics> p = b.make_of_type(c.rows, c.data_type);
        if (c.long_id) b.list.definitions.slots[0]->id = c.long_id;
        p->name = "sample one";
        settings s;
        s.AllowedLevelOfMissingData = 1.0;
        p->find_haplotypes(s);
        s.PrintHaplDistMat = c.matrix;
        ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
        s.PrintMinSpannNetworkPop = c.network;
        std::ostringstream out;
        log.clear();
        p->write_distance_matrix(out, s);
        EXPECT_EQ(p->entry_count, static_cast<int>(c.rows.size()));
        const std::string actual = out.str() + "=== log\n" + log.text();
        EXPECT_EQ(actual, kavr_test::golden_text(kGolden + c.name + ".txt", actual));
    }
}

}  // namespace
