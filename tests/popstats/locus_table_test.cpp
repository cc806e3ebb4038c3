// Tests of the locus-by-locus table in its genotypic and haploid forms: small samples whose tables, stored
// vectors and means, per-sample frequencies and pooled GlobalAlleleDB are compared with a golden text; counts
// beyond the int range; and observed and expected heterozygosities against adegenet's summary of the same
// genotypes (tests/data/popstats/adegenet_het.R).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "project/phen_table.h"
#include "project/popgenetics.h"
#include "project/phase_test_support.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/sample_builder.h"
#include "support/sample_dump.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";

struct Genotype {
    double count;
    std::vector<const char*> first, second;
};

// A genotypic sample of the given data type: its table of genotypes over an allele database of its own.
struct GenotypeSample {
    TAlleleDB db{0, 10};
    std::unique_ptr<PopGenetics> sample;

    GenotypeSample(int data_type, const std::vector<Genotype>& genotypes)
    {
        sample = SampleBuilder().make_of_type({}, data_type);
        sample->allele_db = &db;
        sample->profile.GenotypicData = 1;
        for (const Genotype& g : genotypes) {
            TPopHaplotype h1, h2;
            int locus = 0;
            for (const char* name : g.first) h1.alleles.Add(kavr_test::allele(db, locus++, name));
            locus = 0;
            for (const char* name : g.second) h2.alleles.Add(kavr_test::allele(db, locus++, name));
            auto* p = new TPhenotype(&h1, &h2);
            p->count = g.count;
            sample->phenotypes.phenotypes.Add(p);
        }
    }
};

void set_polymorphic(PopGenetics& sample, const std::string& mask)
{
    delete[] sample.polymorphic_loci;
    sample.polymorphic_loci = new int[mask.size() + 1];
    for (std::size_t l = 0; l < mask.size(); ++l) sample.polymorphic_loci[l] = mask[l] == '1';
}

struct TableCase {
    const char* name;
    int data_type;
    std::vector<Genotype> genotypes;  // the genotypic form when not empty or when `genotypic`
    std::vector<HaplotypeRow> haplotypes;
    bool genotypic;
    std::string polymorphic;
};

// Runs the table of one case on a fresh GlobalAlleleDB; the table, the stored values, the project database's
// frequencies of this sample and the pooled database.
std::string run_case(const TableCase& c)
{
    GlobalAlleleDB.clear();
    settings run;
    run.DataType = c.data_type;
    std::ostringstream out;
    std::string dump;
    if (c.genotypic) {
        GenotypeSample g(c.data_type, c.genotypes);
        set_polymorphic(*g.sample, c.polymorphic);
        g.db.create_pop_freq_vector(1);
        g.sample->number = 0;
        g.sample->locus_summary(g.sample->phenotypes, out, run);
        dump = kavr_test::locus_values_of(*g.sample) + "frequencies:\n" + kavr_test::alleles_of(g.db, 1);
    } else {
        SampleBuilder b;
        auto sample = b.make_of_type(c.haplotypes, c.data_type);
        set_polymorphic(*sample, c.polymorphic);
        b.alleles.create_pop_freq_vector(1);
        sample->number = 0;
        sample->locus_summary_haploid(sample->phenotypes, out, run);
        dump = kavr_test::locus_values_of(*sample) + "frequencies:\n" + kavr_test::alleles_of(b.alleles, 1);
    }
    return std::string("== ") + c.name + out.str() + "-- stored\n" + dump + "-- GlobalAlleleDB\n" +
           kavr_test::alleles_of(GlobalAlleleDB);
}

TEST(LocusTable, TablesStoredValuesFrequenciesAndPooledAlleles)
{
    const TableCase cases[] = {
        {"microsatellite genotypes: sizes 120, 124 and 130; a locus with every allele missing",
         2,
         {{2, {"120", "150", "?"}, {"124", "152", "?"}}, {1, {"130", "150", "?"}, {"130", "152", "?"}}},
         {},
         true,
         "110"},
        {"microsatellite sizes of ten digits: each cell of the range column after a blank",
         2,
         {{1, {"204", "0"}, {"2147483647", "2147483647"}}, {1, {"204", "0"}, {"204", "0"}}},
         {},
         true,
         "11"},
        {"DNA genotypes: A with N, the same base twice, gaps counted",
         0,
         {{3, {"A", "-"}, {"N", "-"}}, {2, {"G", "C"}, {"G", "-"}}},
         {},
         true,
         "11"},
        {"microsatellite haplotypes: a monomorphic locus has no cells and stays out of the means",
         2,
         {},
         {{"100 200 300", 2}, {"104 200 310", 1}, {"100 200 ?", 1}},
         false,
         "101"},
        {"one polymorphic locus: no Mean or s.d. row", 3, {}, {{"A X", 3}, {"B X", 1}}, false, "10"},
        {"ten loci, two polymorphic",
         3,
         {},
         {{"A C C C A C C C C C", 3}, {"B C C C B C C C C C", 1}, {"A C C C C C C C C C", 2}},
         false,
         "1000100000"},
        {"equal expected heterozygosities print an s.d. of 0", 3, {}, {{"A C", 2}, {"B D", 2}}, false, "11"},
        {"one gene copy", 3, {}, {{"A", 1}}, false, "0"},
        {"empty genotype table", 2, {}, {}, true, ""},
        {"no haplotypes", 3, {}, {}, false, ""},
    };
    std::string all;
    for (const TableCase& c : cases) all += run_case(c) + "\n";
    kavr_test::expect_golden_file(all, data_dir / "locus_tables.txt");
}

TEST(LocusTable, MicrosatelliteRangeAndGarzaWilliamsonValues)
{
    GenotypeSample g(2, {{2, {"120", "?"}, {"124", "?"}}, {1, {"130", "?"}, {"130", "?"}}});
    set_polymorphic(*g.sample, "10");
    settings run;
    run.DataType = 2;
    std::ostringstream out;
    g.sample->locus_summary(g.sample->phenotypes, out, run);
    ASSERT_EQ(g.sample->LocusRange.item_count, 2);
    EXPECT_EQ(g.sample->LocusRange[0], 10);
    EXPECT_EQ(g.sample->LocusGW[0], 3.0 / 11.0);
    EXPECT_NE(out.str().find("   0.27273"), std::string::npos);
    // No counted allele: range and statistic 0, the extremes left neutral for the pooled range.
    EXPECT_EQ(g.sample->LocusRange[1], 0);
    EXPECT_EQ(g.sample->LocusGW[1], 0.0);
    EXPECT_EQ(g.sample->LocusMinSize[1], 2147483647);
    EXPECT_EQ(g.sample->LocusMaxSize[1], -2147483647);
    EXPECT_EQ(g.sample->LocusGeneCopies[1], 0);
    EXPECT_EQ(g.sample->LocusExpHet[1], 0.0);
}

TEST(LocusTable, CountsBeyondTheIntRangeOfTheirSquares)
{
    // 60,000 gene copies: n squared passes 2^31.
    GenotypeSample g(3, {{30000, {"A"}, {"B"}}});
    set_polymorphic(*g.sample, "1");
    settings run;
    run.DataType = 3;
    std::ostringstream out;
    g.sample->locus_summary(g.sample->phenotypes, out, run);
    EXPECT_EQ(g.sample->LocusGeneCopies[0], 60000);
    EXPECT_DOUBLE_EQ(g.sample->LocusExpHet[0], 0.5 * 60000.0 / 59999.0);
    EXPECT_EQ(g.sample->LocusObsHet[0], 1.0);
}

// A sample's frequencies go to its place in the per-sample vectors, and only where the vectors hold that place:
// a sample numbered past them writes none, and its table is computed all the same.
TEST(LocusTable, FrequenciesOnlyWithinThePerSampleVectors)
{
    for (const int number : {0, 1, 2}) {
        SCOPED_TRACE(number);
        GlobalAlleleDB.clear();
        GenotypeSample g(3, {{2, {"A"}, {"B"}}, {1, {"A"}, {"A"}}});
        set_polymorphic(*g.sample, "1");
        g.db.create_pop_freq_vector(2);
        g.sample->number = number;
        settings run;
        run.DataType = 3;
        std::ostringstream out;
        g.sample->locus_summary(g.sample->phenotypes, out, run);
        EXPECT_EQ(g.sample->LocusGeneCopies[0], 6);
        const TAllele& a = *(*g.db[0])[0];
        const TAllele& b = *(*g.db[0])[1];
        ASSERT_EQ(a.pop_freq_count, 2);
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(a.pop_freqs[s], s == number ? 4.0 / 6.0 : 0.0);
            EXPECT_EQ(b.pop_freqs[s], s == number ? 2.0 / 6.0 : 0.0);
        }
    }
    GlobalAlleleDB.clear();
}

TEST(LocusTable, FrequencyDataLeaveEverythingAsItWas)
{
    for (const bool genotypic : {true, false}) {
        SampleBuilder b;
        auto sample = b.make_of_type({{"A", 2}}, 4);
        sample->LocusExpHet.Add(0.25);
        sample->MeanExpHet = 0.25;
        GlobalAlleleDB.clear();
        settings run;
        run.DataType = 4;
        std::ostringstream out;
        if (genotypic)
            sample->locus_summary(sample->phenotypes, out, run);
        else
            sample->locus_summary_haploid(sample->phenotypes, out, run);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(sample->LocusExpHet.item_count, 1);
        EXPECT_EQ(sample->MeanExpHet, 0.25);
        EXPECT_EQ(GlobalAlleleDB.item_count, 0);
    }
}

// Two projects in a row: the pooled database is not emptied between them, names keep the order they were first
// met in, and names never counted are there with 0.
TEST(LocusTable, GlobalAlleleDBPoolsTheSamplesOfSeveralProjects)
{
    GlobalAlleleDB.clear();
    settings run;
    run.DataType = 2;
    std::ostringstream out;
    {
        GenotypeSample first(2, {{2, {"120", "?"}, {"124", "150"}}, {1, {"130", "150"}, {"124", "152"}}});
        set_polymorphic(*first.sample, "11");
        first.sample->locus_summary(first.sample->phenotypes, out, run);
    }
    {
        SampleBuilder b;
        auto second = b.make_of_type({{"126 150", 3}, {"? 154", 1}, {"120 150", 2}}, 2);
        set_polymorphic(*second, "11");
        second->locus_summary_haploid(second->phenotypes, out, run);
    }
    EXPECT_EQ(kavr_test::alleles_of(GlobalAlleleDB), "locus 1: 120=4 124=3 130=1 126=3 ?=0\n"
                                                     "locus 2: ?=0 150=8 152=1 154=1\n");
    GlobalAlleleDB.clear();
}

// adegenet's Hobs per locus is ours; its Hexp has no small-sample factor n / (n - 1).
TEST(LocusTable, HeterozygositiesAgreeWithAdegenet)
{
    std::ifstream genotypes_file(data_dir / "adegenet_genotypes.txt");
    std::vector<Genotype> genotypes;
    std::vector<std::vector<std::string>> names;
    std::string line;
    while (std::getline(genotypes_file, line)) {
        std::istringstream cells(line);
        std::vector<std::string> pairs;
        std::string cell;
        while (cells >> cell) pairs.push_back(cell);
        names.push_back(pairs);
    }
    // Keep the texts alive for the allele names.
    std::vector<std::vector<std::string>> firsts, seconds;
    for (const auto& individual : names) {
        firsts.emplace_back();
        seconds.emplace_back();
        for (const std::string& pair : individual) {
            const std::size_t slash = pair.find('/');
            firsts.back().push_back(pair.substr(0, slash));
            seconds.back().push_back(pair.substr(slash + 1));
        }
    }
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        Genotype g{1, {}, {}};
        for (const std::string& a : firsts[i]) g.first.push_back(a.c_str());
        for (const std::string& a : seconds[i]) g.second.push_back(a.c_str());
        genotypes.push_back(g);
    }
    GenotypeSample g(2, genotypes);
    const int L = static_cast<int>(firsts.front().size());
    set_polymorphic(*g.sample, std::string(L, '1'));
    settings run;
    run.DataType = 2;
    std::ostringstream out;
    g.sample->locus_summary(g.sample->phenotypes, out, run);

    std::ifstream expected(data_dir / "adegenet_het.txt");
    std::string locus;
    double hobs, hexp;
    int l = 0;
    while (expected >> locus >> hobs >> hexp) {
        ASSERT_LT(l, L);
        const double n = g.sample->LocusGeneCopies[l];
        EXPECT_NEAR(g.sample->LocusObsHet[l], hobs, 1e-12) << locus;
        EXPECT_NEAR(g.sample->LocusExpHet[l], hexp * n / (n - 1.0), 1e-12) << locus;
        ++l;
    }
    EXPECT_EQ(l, L);
    GlobalAlleleDB.clear();
}

}  // namespace
