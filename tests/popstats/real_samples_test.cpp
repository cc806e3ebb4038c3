// The site checks, distance matrices and molecular diversity on the samples of the fixture projects, read by the
// project reader and prepared by the task check as a run prepares them: a golden text per project (counters,
// the matrix of every method code at both scale flags, MaxPairDiff, the molecular diversity), and three
// independent routes to the same numbers: the mean over all pairs of gene copies, the mean site heterozygosity
// of a clean alignment, and the distances of ape's dist.dna (tests/popstats/oracles).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/project_dump.h"

namespace {

namespace fs = std::filesystem;
const fs::path data_dir = fs::path(KAVR_TEST_DATA);

struct Fixture {
    const char* folder;
    const char* name;
};

// Every fixture project a run accepts, with data of each type.
const Fixture fixtures[] = {
    {"projects", "dna_haplotypes"},     {"projects", "rflp_extern"},      {"projects", "microsat_genotypes"},
    {"projects", "standard_rel"},       {"projects", "frequency_abs"},    {"run", "dna_coasts"},
    {"run", "dna_phased_separator"},    {"run", "microsat_islands"},      {"popstats", "dna_gaps"},
    {"popstats", "dna_clean"},
};

std::string g(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

// The codes of a data type's distance methods.
std::vector<int> codes_of(int data_type)
{
    switch (data_type) {
        case DNA_DATA: return {0, 1, 2, 3, 4, 5, 6};
        case RFLP_DATA:
        case MICROSAT_DATA: return {0, 1};
        default: return {0};
    }
}

void set_method(PopGenetics& p, int code)
{
    if (auto* dna = dynamic_cast<PopulDNA*>(&p)) dna->DistMethod = code;
    if (auto* rflp = dynamic_cast<PopulRFLP*>(&p)) rflp->DistMethod = code;
    if (auto* msat = dynamic_cast<PopulMicrosat*>(&p)) msat->DistMethod = code;
}

// Runs the class's molecular diversity on the matrix present: k, its s.d., the diversity and its s.d.
std::vector<double> molecular_diversity(PopGenetics& p, settings& s)
{
    if (auto* dna = dynamic_cast<PopulDNA*>(&p)) {
        dna->compute_molecular_diversity(s);
        return {dna->MeanPairDiff, dna->MeanPairDiffSD, dna->NuclDiversity, dna->NuclDiversitySD};
    }
    if (auto* rflp = dynamic_cast<PopulRFLP*>(&p)) {
        rflp->compute_molecular_diversity(s);
        return {rflp->MeanPairDiff, rflp->MeanPairDiffSD, rflp->RflpDiversity, rflp->RflpDiversitySD};
    }
    if (auto* msat = dynamic_cast<PopulMicrosat*>(&p)) {
        msat->compute_molecular_diversity(s);
        return {msat->MeanPairDiff, msat->MeanPairDiffSD, msat->MsatDiversity, msat->MsatDiversitySD};
    }
    auto& standard = dynamic_cast<PopulStandard&>(p);
    standard.compute_molecular_diversity(s);
    return {standard.StdMeanPairDiff, standard.StdMeanPairDiffSD, standard.StdDiversity, standard.StdDiversitySD};
}

std::string counters_of(PopGenetics& p)
{
    std::ostringstream out;
    if (auto* dna = dynamic_cast<PopulDNA*>(&p))
        out << "sites " << dna->NumSites << ", usable " << dna->NumUsableSites << ", polymorphic "
            << dna->NumPolySites << ", transitions " << dna->NumTransitions << " at " << dna->NumTransitionSites
            << ", transversions " << dna->NumTransversions << " at " << dna->NumTransversionSites
            << ", substitutions " << dna->NumSubstitutions << " at " << dna->NumSubstitutionSites << ", indels "
            << dna->NumIndels << " at " << dna->NumIndelSites << "\n";
    else if (auto* rflp = dynamic_cast<PopulRFLP*>(&p))
        out << "sites " << rflp->NumSites << ", usable " << rflp->NumUsableSites << ", polymorphic "
            << rflp->NumPolySites << ", differences at " << rflp->NumDifferenceSites << ", indels "
            << rflp->NumIndels << " at " << rflp->NumIndelSites << "\n";
    else
        out << "usable loci " << p.NumUsableSites << ", polymorphic " << p.NumPolySites << "\n";
    return out.str();
}

std::string matrix_text(const RectMat& m)
{
    std::string text;
    for (int i = 0; i < m.nrows; ++i) {
        text += "   ";
        for (int j = 0; j < m.ncols; ++j) text += " " + g(m(i, j));
        text += "\n";
    }
    return text;
}

// A fixture project read and prepared as a run with the molecular-diversity task prepares it.
struct PreparedProject {
    Project project;
    int accepted = 0;
    explicit PreparedProject(const Fixture& f)
    {
        kavr_test::LogCapture quiet;
        if (kavr_test::read_project_file(project, data_dir / f.folder / (std::string(f.name) + ".kzp")) != 1) return;
        accepted = kavr_test::prepare_as_run(project, 2);
    }
    int samples() { return project.samples.populations.item_count; }
    PopGenetics& sample(int k) { return *static_cast<PopGenetics*>(project.samples.populations[k]); }
};

TEST(RealSamples, CountersMatricesAndDiversityOfEveryFixture)
{
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        PreparedProject prepared(f);
        ASSERT_EQ(prepared.accepted, 1);
        settings& s = prepared.project.calc_settings;
        s.PrintHaplDistMat = 1;  // the standard deviations above the diagonal are read
        std::string text;
        kavr_test::LogCapture log;
        for (int k = 0; k < prepared.samples(); ++k) {
            PopGenetics& p = prepared.sample(k);
            text += "== sample \"" + std::string(p.name.text) + "\": " + g(p.sample_size) + " gene copies, " +
                    std::to_string(p.haplotypes.item_count) + " haplotypes\n";
            const int checked = p.check_data();
            const int found = p.find_haplotypes(s);
            text += "check_data " + std::to_string(checked) + ", find_haplotypes " + std::to_string(found) + "\n" +
                    counters_of(p);
            for (int code : codes_of(p.profile.DataType))
                for (int scale : {0, 1}) {
                    set_method(p, code);
                    const int built = p.compute_distance_matrix(nullptr, s, scale);
                    text += "-- code " + std::to_string(code) + ", scale " + std::to_string(scale) + ": result " +
                            std::to_string(built) + ", MaxPairDiff " + std::to_string(p.MaxPairDiff) + "\n" +
                            matrix_text(*p.DistMatrix);
                    if (scale == 0 && built) {
                        const std::vector<double> d = molecular_diversity(p, s);
                        text += "   k " + g(d[0]) + " +- " + g(d[1]) + ", diversity " + g(d[2]) + " +- " + g(d[3]) +
                                "\n";
                    }
                }
        }
        text += "-- log\n" + kavr_test::without_times(log.renumbered());
        kavr_test::expect_golden_file(text, data_dir / "popstats" / "golden" / (std::string(f.name) + ".txt"));
    }
}

// ---- the mean over all pairs of gene copies ----

const my_string& text_of(const PopGenetics& p, int h) { return p.haplotypes[h]->definition->data; }

// The distance of two haplotypes computed directly: the DNA and RFLP methods on their texts; for other data the
// number of usable loci where both alleles are known and their names differ.
double pair_distance(PopGenetics& p, int code, int a, int b)
{
    if (auto* dna = dynamic_cast<PopulDNA*>(&p)) {
        EXPECT_EQ((dna->*PopulDNA::distance_method_of(code))(text_of(p, a), text_of(p, b)), 1);
        return dna->PairDistance;
    }
    if (auto* rflp = dynamic_cast<PopulRFLP*>(&p)) {
        EXPECT_EQ(code == 1 ? rflp->proportion_difference(text_of(p, a), text_of(p, b))
                            : rflp->pairwise_difference(text_of(p, a), text_of(p, b)),
                  1);
        return rflp->PairDistance;
    }
    const HaploDef* x = p.haplotypes[a]->definition;
    const HaploDef* y = p.haplotypes[b]->definition;
    const std::string missing(1, p.profile.MissingData);
    int differ = 0;
    for (int locus = 0; locus < x->locus_count(); ++locus) {
        if (!p.UsableSite[locus]) continue;
        const std::string u = x->allele(locus)->name.text, v = y->allele(locus)->name.text;
        if (u != missing && v != missing && u != v) ++differ;
    }
    return differ;
}

TEST(RealSamples, MeanPairDiffIsTheMeanOverPairsOfGeneCopies)
{
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        PreparedProject prepared(f);
        ASSERT_EQ(prepared.accepted, 1);
        settings& s = prepared.project.calc_settings;
        kavr_test::LogCapture quiet;
        for (int k = 0; k < prepared.samples(); ++k) {
            PopGenetics& p = prepared.sample(k);
            p.check_data();
            p.find_haplotypes(s);
            const int type = p.profile.DataType;
            // Gene copies: haplotype indices, one per copy.
            std::vector<int> copies;
            for (int h = 0; h < p.haplotypes.item_count; ++h)
                for (int c = 0; c < p.haplotypes[h]->count; ++c) copies.push_back(h);
            const double n = static_cast<double>(copies.size());
            ASSERT_EQ(n, p.sample_size);
            // Squared size differences give no diversity; every other code is a count of differences.
            for (int code : type == MICROSAT_DATA ? std::vector<int>{0} : codes_of(type)) {
                SCOPED_TRACE(std::string(p.name.text) + ", code " + std::to_string(code));
                set_method(p, code);
                if (!p.compute_distance_matrix(nullptr, s, 0)) continue;
                const std::vector<double> d = molecular_diversity(p, s);
                double sum = 0.0;
                for (std::size_t a = 0; a < copies.size(); ++a)
                    for (std::size_t b = 0; b < a; ++b)
                        sum += copies[a] == copies[b] ? 0.0 : pair_distance(p, code, copies[a], copies[b]);
                const bool per_site = (type == DNA_DATA && code >= 1) || (type == RFLP_DATA && code == 1);
                if (per_site) sum *= p.NumUsableSites;
                const double expected = n > 1 ? sum / (n * (n - 1) / 2) : 0.0;
                EXPECT_NEAR(d[0], expected, 1e-12 * (expected > 1 ? expected : 1));
            }
        }
    }
}

// Without gaps, missing data or ambiguity letters and with unit weights, π is the mean over sites of the
// unbiased heterozygosity n / (n - 1) (1 - Σ p_b²).
TEST(RealSamples, NucleotideDiversityIsTheMeanSiteHeterozygosity)
{
    PreparedProject prepared({"popstats", "dna_clean"});
    ASSERT_EQ(prepared.accepted, 1);
    auto& p = dynamic_cast<PopulDNA&>(prepared.sample(0));
    settings& s = prepared.project.calc_settings;
    ASSERT_EQ(p.find_haplotypes(s), 1);
    ASSERT_EQ(p.compute_distance_matrix(nullptr, s, 0), 1);
    ASSERT_EQ(p.compute_molecular_diversity(s), 1);
    const int L = text_of(p, 0).length;
    ASSERT_EQ(p.NumUsableSites, L);
    const double n = p.sample_size;
    double sum = 0.0;
    for (int site = 0; site < L; ++site) {
        std::map<char, double> copies;
        for (int h = 0; h < p.haplotypes.item_count; ++h) copies[text_of(p, h).text[site]] += p.haplotypes[h]->count;
        double homozygosity = 0.0;
        for (const auto& [base, c] : copies) homozygosity += (c / n) * (c / n);
        sum += n / (n - 1) * (1 - homozygosity);
    }
    EXPECT_NEAR(p.NuclDiversity, sum / L, 1e-14);
    EXPECT_GT(p.NuclDiversity, 0.01);
}

// ---- ape's dist.dna ----

struct ApeValue {
    std::string model;
    double gamma;
    int i, j;
    double distance;
    std::string variance;  // "NA" when ape gives none
};

std::vector<ApeValue> ape_values()
{
    std::ifstream in(fs::path(KAVR_TEST_DATA).parent_path() / "popstats" / "oracles" / "ape_distances.txt");
    std::vector<ApeValue> values;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ApeValue v;
        fields >> v.model >> v.gamma >> v.i >> v.j >> v.distance >> v.variance;
        values.push_back(v);
    }
    return values;
}

// Results agree to 1e-10 relative. Known differences: ape gives no variance for "N" and "raw", and its
// variance of Jukes & Cantor with gamma is another formula (ours is the delta-method variance of the distance,
// checked against numerical derivatives in dna_distances_test.cpp).
TEST(RealSamples, DistancesAgreeWithApe)
{
    const std::map<std::string, int> code_of = {{"N", 0}, {"raw", 3}, {"JC69", 1}, {"K80", 2}, {"T92", 5},
                                                {"TN93", 6}};
    const std::vector<ApeValue> values = ape_values();
    ASSERT_EQ(values.size(), 9u * 91u);
    PreparedProject prepared({"popstats", "dna_clean"});
    ASSERT_EQ(prepared.accepted, 1);
    auto& p = dynamic_cast<PopulDNA&>(prepared.sample(0));
    settings& s = prepared.project.calc_settings;
    s.PrintHaplDistMat = 1;  // the standard deviations above the diagonal are read
    ASSERT_EQ(p.find_haplotypes(s), 1);
    std::string built;
    for (const ApeValue& v : values) {
        SCOPED_TRACE(v.model + " gamma " + g(v.gamma) + " pair " + std::to_string(v.i) + " " + std::to_string(v.j));
        const std::string run = v.model + g(v.gamma);
        if (run != built) {
            p.DistMethod = code_of.at(v.model);
            p.GammaA = v.gamma;
            ASSERT_EQ(p.compute_distance_matrix(nullptr, s, 0), 1);
            built = run;
        }
        const RectMat& m = *p.DistMatrix;
        EXPECT_NEAR(m(v.i, v.j), v.distance, 1e-10 * v.distance);
        EXPECT_GT(v.distance, 0.0);  // the haplotypes are distinct
        if (v.variance == "NA" || (v.model == "JC69" && v.gamma != 0)) continue;
        const double variance = std::stod(v.variance);
        EXPECT_NEAR(m(v.j, v.i) * m(v.j, v.i), variance, 1e-10 * variance);
    }
}

}  // namespace
