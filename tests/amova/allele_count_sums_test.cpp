// The AMOVA and the pairwise comparisons from allele counts against the same analyses on the computed distance
// matrix: random microsatellite and standard data with missing alleles and a locus left out for them, haplotypes,
// genotypes of known and unknown phase, groups and individuals, every design these data reach. Records, null
// distributions, P values, pairwise matrices, the printed text and the null-distribution files must agree to
// the last bit. Then when the counts stand in for the matrix, and when the matrix is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "amova/amova.h"
#include "amova/pairwise.h"
#include "structure/structure_steps.h"
#include "support/amova_run.h"

namespace {

// Checks that sums taken from allele counts can replace the distance matrix in the AMOVA. The
// first test turns a DataSpec into project text, runs it through run_route once per source of the
// sums, and compares the two RouteOutput records as strings. The second test builds a tiny fixed
// project, changes one setting or allele at a time and checks whether allele_counts_for_structure
// accepts it, along with the labels, the report and two distances worked out by hand. Both depend
// on identical input, and the first also on reseeding the generator before each engine run.
struct DataSpec {
    const char* type = "MICROSAT";  // or "STANDARD"
    int genotypic = 1;
    int phase = 0;
    std::vector<int> groups;  // samples per group
    int outside = 0;          // samples in no group: pairwise comparisons only
    unsigned seed = 1;
};

// Five loci; the second one missing so often that the distances leave it out. Samples draw their alleles from
// overlapping windows; microsatellite sizes step by 2 and are now and then written with a leading zero (the
// same size). Individuals of genotypes, or haplotypes with counts of 1 to 3.
std::string random_project(const DataSpec& d)
{
    // The output sequence of std::mt19937 is fixed by the standard and is reduced with % instead
    // of a library distribution, so a seed gives the same project on every platform.
    std::mt19937 draw(d.seed);
    const bool microsat = std::string(d.type) == "MICROSAT";
    int samples = d.outside;
    for (int g : d.groups) samples += g;
    std::ostringstream text;
    text << "[Profile]\n  Title = \"random\"\n  NbSamples = " << samples << "\n  DataType = " << d.type
         << "\n  GenotypicData = " << d.genotypic << "\n  GameticPhase = " << d.phase
         << "\n  LocusSeparator = WHITESPACE\n  MissingData = '?'\n\n[Data]\n  [[Samples]]\n";
    auto allele = [&](int sample, int locus) {
        // Index 1 is the second locus. Its nominal 40 percent lies above the 0.2 of missing data
        // the first test allows, and the 3 percent of the others well below.
        const int missing_percent = locus == 1 ? 40 : 3;
        if (static_cast<int>(draw() % 100) < missing_percent) return std::string("?");
        // The window is five alleles wide and shifts with the sample: sample 1 draws k from 1 to
        // 5, which is B to F for standard data and sizes 98 to 106 for microsatellites. Locus
        // index 3 lies 40 higher.
        const int k = sample % 3 + static_cast<int>(draw() % 5);
        if (!microsat) return std::string(1, static_cast<char>('A' + k));
        const std::string size = std::to_string(96 + 2 * k + (locus == 3 ? 40 : 0));
        // This further draw happens for microsatellites alone, so the two data types use up the
        // seeded sequence differently.
        return draw() % 10 == 0 ? "0" + size : size;
    };
    for (int p = 0; p < samples; ++p) {
        const int units = 4 + static_cast<int>(draw() % 5);
        std::ostringstream data;
        int size = 0;
        for (int u = 0; u < units; ++u) {
            const int count = d.genotypic ? 1 : 1 + static_cast<int>(draw() % 3);
            // SampleSize is written ahead of the data but known only after it, which is why the
            // rows are collected in a stream of their own.
            size += count;
            data << "      s" << p << "_" << u << " " << count;
            for (int l = 0; l < 5; ++l) data << " " << allele(p, l);
            data << "\n";
            // A haplotype is complete after one line; a genotype needs the second line, with its
            // other five alleles.
            if (!d.genotypic) continue;
            data << "        ";
            for (int l = 0; l < 5; ++l) data << " " << allele(p, l);
            data << "\n";
        }
        text << "    SampleName = \"s" << p << "\"\n    SampleSize = " << size << "\n    SampleData = {\n"
             << data.str() << "    }\n";
    }
    text << "\n  [[Structure]]\n    StructureName = \"random\"\n    NbGroups = " << d.groups.size() << "\n";
    // Groups take the samples in order and leave the last ones out. With groups {2, 2} and one
    // outside, s0 and s1 form the first group, s2 and s3 the second, and s4 is in none.
    int next = 0;
    for (int g : d.groups) {
        text << "    Group = {";
        for (int m = 0; m < g; ++m) text << " \"s" << next++ << "\"";
        text << " }\n";
    }
    return text.str();
}

// Every bit of the record's figures, null distributions and per-population values.
std::string exact_record(const amova_results& r)
{
    std::string out;
    char cell[64];
    auto add = [&](double x) {
        // %a writes the value in hexadecimal without rounding, so two finite numbers give the same
        // text only if they are equal, down to the sign of a zero.
        std::snprintf(cell, sizeof cell, " %a", x);
        out += cell;
    };
    auto add_array = [&](const char* name, const MY_TArrayAsVector<double>& values) {
        // The length goes into the text as well, so a shortened array shows up as such.
        out += std::string("\n") + name + " " + std::to_string(values.item_count) + ":";
        for (int i = 0; i < values.item_count; ++i) add(values.slots[i]);
    };
    out += "code " + std::to_string(r.results_code);
    for (const amova_row& row : r.rows) {
        out += "\nrow " + std::to_string(row.df);
        add(row.ssd);
        add(row.component);
    }
    out += "\ntotal " + std::to_string(r.total.df);
    add(r.total.ssd);
    add(r.total.component);
    for (double x : {r.FST, r.FSC, r.FCT, r.FIT, r.FIS, r.P_FST, r.P_FSC, r.P_FCT, r.P_FIT, r.P_FIS}) add(x);
    const std::pair<const char*, const MY_TArrayAsVector<double>*> arrays[] = {
        {"null Va", &r.null_Va}, {"null Vb", &r.null_Vb},          {"null Vc", &r.null_Vc},
        {"null Vd", &r.null_Vd}, {"pop FST", &r.pop_specific_FST}, {"pop FIS", &r.pop_specific_FIS}};
    for (const auto& [name, values] : arrays) add_array(name, *values);
    return out;
}

std::string exact_matrices(const PairwiseMatrices& m)
{
    std::string out;
    char cell[64];
    auto add_tri = [&](const char* name, const TriMat& t) {
        out += std::string("\n") + name + ":";
        // Reads the pairs above the diagonal alone: for n = 3 these are (0,1), (0,2) and (1,2).
        for (int a = 0; a < m.n; ++a)
            for (int b = a + 1; b < m.n; ++b) {
                std::snprintf(cell, sizeof cell, " %a", t(a, b));
                out += cell;
            }
    };
    const std::pair<const char*, const TriMat*> matrices[] = {{"fst", &m.fst},         {"va", &m.va},
                                                               {"fst p", &m.fst_p},     {"fst p sd", &m.fst_p_sd},
                                                               {"pixy p", &m.pixy_p},   {"corrected p", &m.corrected_p}};
    for (const auto& [name, matrix] : matrices) add_tri(name, *matrix);
    out += "\ndifferences:";
    // Unlike the triangular matrices, this one is read in full, with the diagonal and both orders
    // of each pair.
    for (int a = 0; a < m.n; ++a)
        for (int b = 0; b < m.n; ++b) {
            std::snprintf(cell, sizeof cell, " %a", m.differences(a, b));
            out += cell;
        }
    // Added only when present, so a route that lacks the divergence results while the other has
    // them gives a different text.
    if (m.divergence) {
        add_tri("tau", m.divergence->tau);
        add_tri("tau p", m.divergence->tau_p);
        add_tri("k", m.divergence->k);
        add_tri("theta0 p", m.divergence->theta0_p);
    }
    return out;
}

// What one route produced, as text ready for comparison. An early return leaves counted false or
// design at -1, which the test then reports.
struct RouteOutput {
    bool counted = false;  // the sums came from allele counts
    int design = -1;
    std::string text, files, record, matrices, log;
};

// One whole-data AMOVA with its pairwise comparisons, as the genetic-structure section runs it, with the sums
// from the allele counts or from the computed matrix.
RouteOutput run_route(const std::string& project_path, const std::string& settings_text, bool counts)
{
    RouteOutput out;
    kavr_test::TempFolder folder;
    Project project;
    std::ostringstream result;
    // The fatal ASSERT macros need a function returning void, so the failure is recorded here and
    // the run goes on.
    EXPECT_TRUE(kavr_test::read_amova_inputs(project, project_path, settings_text, folder, result));
    settings& s = project.calc_settings;
    kavr_test::LogCapture log;
    kavr_test::prepare_for_amova(project);
    // The alleles of the gametic lists' haplotypes, as the section gives them.
    if (project.profile.GenotypicData && !project.allele_db_built) {
        project.build_allele_db(project.allele_db);
        project.allele_db_built = 1;
    }
    // Drops what reading and preparation wrote, so that the comparison starts with the step in
    // which the two routes differ.
    log.clear();
    result.str("");

    std::unique_ptr<AlleleCountSums> sums;
    if (counts) {
        // A null result means the counts cannot stand in for the matrix. The run then ends with
        // counted still false instead of falling back on the matrix.
        sums = allele_counts_for_structure(project);
        out.counted = sums != nullptr;
        if (!sums) return out;
    } else if (project.calc_dist_matrix(s.DistanceMethodAMOVA, s.GammaAValueAMOVA) != 1) {
        ADD_FAILURE() << "no matrix";
        return out;
    }
    EXPECT_EQ(project.haplotype_list.associate_with2(project.distance_matrix), 1);
    label_with_haplotypes(project.distance_matrix, project.haplotype_list);
    number_samples_by_group(project.samples, project.structure);

    // Both routes start the engine from the same seed, set as late as possible, so that random
    // numbers drawn in the differing steps before cannot shift the permutations.
    int seed = -77;
    kavr::ran3_seed(&seed);
    amova_results record;
    {
        // sums.get() is null on the matrix route. The engine receives a bare pointer while `sums`
        // keeps ownership and outlives it; the block ends the engine before the text and files are
        // read.
        Amova engine(s, project.structure, project.samples, project.distance_matrix, project.haplotype_list,
                     project.allele_db, project.mantel, 1, 0, record, sums.get());
        out.design = engine.design;
        if (engine.pairwise) out.matrices = exact_matrices(*engine.pairwise);
    }
    const std::string dir = folder.at("");
    // Each run has its own temporary folder, so its path is masked; otherwise the two texts could
    // differ by the path alone.
    out.text = kavr_test::mask_amova_text(result.str(), dir);
    // The file name precedes each content, so text that moved from one file to another would not
    // compare equal.
    for (const char* file : {"result.va", "result.vb", "result.vc", "result.vd"})
        out.files += std::string("=== ") + file + "\n" +
                     kavr_test::mask_amova_text(kavr_test::TempFolder::read(folder.at(file)), dir);
    out.record = exact_record(record);
    out.log = log.text();
    return out;
}

struct EquivalenceCase {
    const char* name;
    DataSpec data;
    int method;       // DistanceMethodAMOVA
    int individuals;  // IncludeIndividualLevel
    bool divergence;  // UnequalPopSizeDiv
    int design;
};

// The inner braces hold type, genotypic, phase, groups, outside and seed. Together the cases
// expect designs 2 to 8: for example, two groups of unphased genotypes give 8 without the
// individual level and 6 with it, while one group gives 7 and 4.
const EquivalenceCase kCases[] = {
    {"unphased microsatellites in groups", {"MICROSAT", 1, 0, {2, 2}, 1, 11}, 1, 0, false, 8},
    {"unphased microsatellites in groups, individuals", {"MICROSAT", 1, 0, {2, 3}, 0, 12}, 1, 1, false, 6},
    {"unphased microsatellites in one group", {"MICROSAT", 1, 0, {3}, 1, 13}, 0, 0, false, 7},
    {"unphased microsatellites in one group, individuals", {"MICROSAT", 1, 0, {3}, 0, 14}, 0, 1, false, 4},
    {"unphased microsatellites, one population of individuals", {"MICROSAT", 1, 0, {1}, 2, 15}, 1, 1, false, 2},
    {"phased microsatellites in groups", {"MICROSAT", 1, 1, {2, 2}, 0, 16}, 1, 0, true, 5},
    {"phased microsatellites in one group", {"MICROSAT", 1, 1, {3}, 0, 17}, 0, 0, false, 3},
    {"phased microsatellites in groups, individuals", {"MICROSAT", 1, 1, {2, 2}, 1, 18}, 1, 1, false, 6},
    {"standard haplotypes in groups", {"STANDARD", 0, 0, {2, 2}, 1, 19}, 0, 0, true, 5},
    {"standard haplotypes in one group", {"STANDARD", 0, 0, {4}, 0, 20}, 0, 0, false, 3},
    {"unphased standard genotypes in groups, individuals", {"STANDARD", 1, 0, {2, 2}, 0, 21}, 0, 1, false, 6},
};

TEST(AlleleCountSums, EveryDesignAndThePairsAsOnTheMatrix)
{
    for (const EquivalenceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        kavr_test::TempFolder data;
        const std::string path = data.at("random.kzp");
        kavr_test::TempFolder::write(path, random_project(c.data));
        // Both routes get this same text. The allowed missing level of 0.2 is what removes the
        // second locus, and the permutation counts and print switches make the runs produce the P
        // values and reports checked below.
        const std::string settings_text =
            "TaskNumber=1536\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=1\nDistanceMethodAMOVA=" +
            std::to_string(c.method) + "\nIncludeIndividualLevel=" + std::to_string(c.individuals) +
            "\nNumPermutationsAMOVA=40\nNumPermutationsFST=30\nKeepNullDistrib=1\nPopSpecificFIS=1\n"
            "PopSpecificFST=1\nAllowedLevelOfMissingData=0.2\nPrintFstVals=1\nPrintMissIntermatchs=1\nUnequalPopSizeDiv=" +
            (c.divergence ? "1" : "0") + "\n";
        const RouteOutput matrix = run_route(path, settings_text, false);
        const RouteOutput counted = run_route(path, settings_text, true);
        // Fatal, because without sums the counted route returned before running the engine and the
        // comparisons below would mean nothing.
        ASSERT_TRUE(counted.counted);
        // Each design is checked against the table too, since two routes that agreed on the wrong
        // design would still match each other.
        EXPECT_EQ(matrix.design, c.design);
        EXPECT_EQ(counted.design, c.design);
        EXPECT_EQ(counted.record, matrix.record);
        EXPECT_EQ(counted.matrices, matrix.matrices);
        EXPECT_EQ(counted.text, matrix.text);
        EXPECT_EQ(counted.files, matrix.files);
        // The locus left out, the tests run, the pairs tested: the comparison is not an empty one.
        EXPECT_NE(matrix.text.find("List of loci with too much missing data :\n"
                                   "-----------------------------------------\n\n   2  "),
                  std::string::npos);
        EXPECT_NE(matrix.text.find("Significance tests (42 permutations)"), std::string::npos);
        EXPECT_NE(matrix.text.find("FST P values"), std::string::npos);
        // No element of the rowless matrix was read.
        EXPECT_EQ(counted.log.find("#["), std::string::npos) << counted.log;
    }
}

// Two haplotypic samples; `allele` is the first allele of the second sample's haplotype.
std::string small_project(const std::string& type, const std::string& allele)
{
    // DNA gets four loci of one letter each and ignores `allele`; the other types get two loci
    // separated by blanks. With allele 104 the haplotypes are h1 100 200, h2 102 ? and h3 104 204.
    const bool dna = type == "DNA";
    return "[Profile]\n  Title = \"small\"\n  NbSamples = 2\n  DataType = " + type +
           "\n  GenotypicData = 0\n  LocusSeparator = " + (dna ? "NONE" : "WHITESPACE") +
           "\n  MissingData = '?'\n\n[Data]\n  [[Samples]]\n    SampleName = \"a\"\n    SampleSize = 3\n"
           "    SampleData = {\n      h1 2 " + (dna ? "ACGT" : "100 200") + "\n      h2 1 " +
           (dna ? "ACGA" : "102 ?") + "\n    }\n    SampleName = \"b\"\n    SampleSize = 2\n    SampleData = {\n"
           "      h3 2 " + (dna ? "TCGA" : allele + " 204") + "\n    }\n\n  [[Structure]]\n    StructureName = \"s\"\n"
           "    NbGroups = 1\n    Group = { \"a\" \"b\" }\n";
}

struct RouteCase {
    const char* name;
    const char* type;
    const char* allele;
    int method;
    // A plain function pointer, to which the lambdas below convert because they capture nothing.
    void (*edit)(settings&);
    bool counted;
};

// Fills the edit slot of the cases that change no setting, so the test can call c.edit without a
// null check.
void nothing(settings&) {}

// With method 1 the size 2000000000 against 100 gives a squared difference near 4e18, beyond 2^53
// (about 9e15), above which a double no longer holds every integer. Method 0 counts differing
// loci, so the same sizes remain usable there.
const RouteCase kRouteCases[] = {
    {"squared sizes", "MICROSAT", "104", 1, nothing, true},
    {"sizes compared", "MICROSAT", "0104", 0, nothing, true},
    {"standard data", "STANDARD", "x", 0, nothing, true},
    {"squared sums that could reach 2^53", "MICROSAT", "2000000000", 1, nothing, false},
    {"the same sizes compared", "MICROSAT", "2000000000", 0, nothing, true},
    {"DNA", "DNA", "", 0, nothing, false},
    {"conventional FST", "MICROSAT", "104", 1, [](settings& s) { s.ComputeConventionalFST = 1; }, false},
    {"the project's own matrix", "MICROSAT", "104", 1, [](settings& s) { s.ComputeDistanceMatrixAMOVA = 0; }, false},
    {"matrix printed", "MICROSAT", "104", 1, [](settings& s) { s.PrintDistanceMatrix = 1; }, false},
    {"network printed", "MICROSAT", "104", 1, [](settings& s) { s.PrintMinSpannNetworkGlob = 1; }, false},
    {"stop pending", "MICROSAT", "104", 1, [](settings& s) { s.StopFlag = 1; }, false},
};

TEST(AlleleCountSums, StandInForTheMatrixOnlyWhereTheSumsAreTheSame)
{
    for (const RouteCase& c : kRouteCases) {
        SCOPED_TRACE(c.name);
        kavr_test::TempFolder data;
        const std::string path = data.at("small.kzp");
        kavr_test::TempFolder::write(path, small_project(c.type, c.allele));
        Project project;
        std::ostringstream result;
        ASSERT_TRUE(kavr_test::read_amova_inputs(project, path,
                                                 "TaskNumber=1536\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=1\n"
                                                 "AllowedLevelOfMissingData=0.5\nDistanceMethodAMOVA=" +
                                                     std::to_string(c.method) + "\n",
                                                 data, result));
        kavr_test::LogCapture log;
        kavr_test::prepare_for_amova(project);
        result.str("");
        settings& s = project.calc_settings;
        // Applied after reading and preparation, so every case is prepared from unedited settings
        // and the change bears on the decision alone.
        c.edit(s);
        const std::unique_ptr<AlleleCountSums> sums = allele_counts_for_structure(project);
        // Lifts the pending stop again once the call it was meant for has returned.
        s.StopFlag = 0;
        const DistMat& m = project.distance_matrix;
        EXPECT_EQ(sums != nullptr, c.counted);
        // Holds for both outcomes: accepted or refused, the call must not have built the matrix
        // itself.
        EXPECT_EQ(m.dim, 0);
        if (!sums) {
            EXPECT_EQ(m.label_count, 0);
            EXPECT_EQ(result.str(), "");
            continue;
        }
        // Rows without elements, labelled as the computed matrix is, and the report the matrix would give.
        EXPECT_EQ(m.label_count, 3);
        EXPECT_STREQ(m.labels[2].text, "h3");
        EXPECT_EQ(result.str(), "\nNumber of usable loci for distance computation : 2"
                                "\nAllowed level of missing data                  : 0.5"
                                "\n\nList of usable loci :\n---------------------\n   1     2  "
                                "\n\nList of loci with too much missing data :"
                                "\n-----------------------------------------\n\nNONE\n\n");
        // h1 against h3 differs at both loci; h2 against h3 at the first only, the second being missing in h2.
        EXPECT_EQ(sums->distance(0, 2), c.method == 1 ? 32.0 : 2.0);
        EXPECT_EQ(sums->distance(1, 2), c.method == 1 ? 4.0 : 1.0);
    }
}

}  // namespace
