// The two result tables of the EM estimation on small hand-made tables, against golden files: the haplotype
// table (empty; a frequency at the minimum; name order with ties in table order; compact rows taking the
// monomorphic loci from the reference haplotype; a separator of 0) and the genotype table (expected frequencies
// with and without inbreeding, the sort of the resolutions, the row at the minimum skipped with its number kept,
// a phenotype without resolutions, the name column).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "project/phase_test_support.h"
#include "project/phen_table.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::allele;
using kavr_test::hapl;

void expect_golden(const std::string& name, const std::string& actual)
{
    const fs::path path = fs::path(KAVR_TEST_DATA) / "phase" / "golden" / (name + ".txt");
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    EXPECT_EQ(actual, kavr_test::read_whole_file(path)) << name;
}

TPopHaplotype* entry(TPopHaploDB& t, const TPopHaplotype& h, double freq, double sd = 0.0)
{
    TPopHaplotype* e = t.add_frequency(h, freq);
    e->rep_sum_sq = sd;
    return e;
}

TEST(HaploReport, HaplotypeTable)
{
    std::ostringstream out;
    TAlleleDB db(10, 100);
    TAlleleDB other(10, 100);

    TPopHaploDB empty;
    empty.print(out, 1, 1e-5);

    // Full rows: name order locus by locus, equal names in table order, the entry at the minimum unlisted.
    TPopHaploDB full;
    entry(full, hapl(db, {"B", "x"}), 0.3, 0.01);
    entry(full, hapl(db, {"A", "y"}), 0.2, 0.02);
    entry(full, hapl(other, {"A", "y"}), 0.1);
    TPopHaplotype* at_min = entry(full, hapl(db, {"A", "a"}), 0.05);
    entry(full, hapl(db, {"10", "x"}), 0.35);
    full.print(out, 0, 0.05);
    EXPECT_EQ(at_min->id, -1);

    // Compact rows: the reference haplotype supplies the monomorphic middle locus; a separator of 0.
    TPopHaploDB compact;
    for (const char* n : {"A", "B"}) allele(db, 2, n);
    allele(db, 1, "M");
    TPopHaplotype reference = hapl(db, {"A", "M", "A"});
    compact.reference = new TPopHaplotype(reference);
    compact.poly_loci = new int[3]{1, 0, 1};
    TPopHaplotype ab;
    ab.alleles.Add(allele(db, 0, "A"));
    ab.alleles.Add(allele(db, 2, "B"));
    ab.separator = 0;
    TPopHaplotype ba;
    ba.alleles.Add(allele(db, 0, "B"));
    ba.alleles.Add(allele(db, 2, "A"));
    entry(compact, ba, 0.75, 0.125);
    entry(compact, ab, 0.25, 0.0625);
    compact.print(out, 1, 0.0);
    expect_golden("haplotype_table", out.str());
}

TEST(HaploReport, GenotypeTable)
{
    TAlleleDB db(10, 100);
    TPopHaploDB table;
    TPopHaplotype* h5 = entry(table, hapl(db, {"A", "A"}), 0.5);
    TPopHaplotype* h3 = entry(table, hapl(db, {"A", "B"}), 0.3);
    TPopHaplotype* h2 = entry(table, hapl(db, {"B", "B"}), 0.2);
    TPopHaplotype* hb = entry(table, hapl(db, {"B", "A"}), 0.0);
    std::ostringstream numbered;
    table.print(numbered, 0, 0.0);  // gives the ids

    TPhenDB phen;
    const auto add = [&](const char* name, std::initializer_list<std::pair<TPopHaplotype*, TPopHaplotype*>> res) {
        auto* p = new TPhenotype;
        p->name = name;
        for (const auto& [x, y] : res) p->genotypes.Add(new TGenotype(x, y));
        phen.phenotypes.Add(p);
    };
    add("homozygote", {{h5, h5}});              // P = 0.25
    add("het", {{h3, h2}});                      // E = 0.12
    add("three", {{h2, h2}, {h5, h2}, {h3, h2}});  // 0.04, 0.2, 0.12: sorted 0.2, 0.12, 0.04
    add("with_zero", {{h5, h3}, {h3, hb}});      // the second has E / P = 0 = the minimum: skipped
    add("undefined", {});
    std::ostringstream out;
    phen.print_genotype_freqs(out, 0.0);
    EXPECT_DOUBLE_EQ(phen.phenotypes[0]->probability, 0.25);
    EXPECT_DOUBLE_EQ(phen.phenotypes[1]->probability, 0.12);
    EXPECT_EQ(phen.phenotypes[4]->probability, 0.0);
    // With an inbreeding coefficient f: f p + (1 - f) p^2 and (1 - f) 2 p1 p2.
    phen.inbreeding = 0.25;
    phen.print_genotype_freqs(out, 0.0);
    EXPECT_DOUBLE_EQ(phen.phenotypes[0]->probability, 0.25 * 0.5 + 0.75 * 0.25);
    EXPECT_DOUBLE_EQ(phen.phenotypes[1]->probability, 0.75 * 2 * 0.3 * 0.2);
    expect_golden("genotype_table", out.str());
}

TEST(HaploReport, SortGenotypesByProbability)
{
    const struct {
        std::vector<double> in, out;
    } cases[] = {
        {{0.1, 0.4, 0.2}, {0.4, 0.2, 0.1}},
        {{0.3}, {0.3}},
        {{0.2, 0.5}, {0.5, 0.2}},
        {{0.1, 0.3, 0.3, 0.05, 0.2, 0.6, 0.2}, {0.6, 0.3, 0.3, 0.2, 0.2, 0.1, 0.05}},
    };
    for (const auto& c : cases) {
        TPhenotype p;
        for (double v : c.in) p.genotypes.Add(new TGenotype(nullptr, nullptr, v));
        p.sort_genotypes();
        std::vector<double> got;
        for (int k = 0; k < p.genotypes.item_count; ++k) got.push_back(p.genotypes[k]->probability);
        EXPECT_EQ(got, c.out);
    }
}

}  // namespace
