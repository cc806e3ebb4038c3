// The AMOVA of the fixture projects against ade4's amova() (r-cran-ade4): degrees of freedom, sums of squares,
// mean squares, variance components and fixation indices. The reference values come from
// oracle/ade4_amova.R, run once; its output is pasted below.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/amova_run.h"

namespace {

// Holds one fixture's reference figures. The length of `df` picks the branch in the test: three
// entries mean two levels and a total (one group, results code 1), four mean three levels and a
// total (groups of populations, results code 3). `phi` has one entry in the first case and three
// in the second.
struct Ade4Values {
    const char* fixture;
    std::vector<int> df;        // levels from the top, then the total
    std::vector<double> ssd;    // "Sum Sq"
    std::vector<double> msd;    // "Mean Sq"
    std::vector<double> sigma;  // components, then the total variance
    std::vector<double> phi;    // FST, then FSC and FCT with groups
};

// Rows are found by fixture name and not by project, so several projects can share one. The parts
// add up to the total: in two_regions 1 + 2 + 25 = 28 d.f. and 13.2438 + 1.5714 + 10.3571 =
// 25.1724. Its indices follow from `sigma`: FST = (0.8596 + 0.0519) / 1.3257 = 0.6875, FSC =
// 0.0519 / (0.0519 + 0.4143) = 0.1113 and FCT = 0.8596 / 1.3257 = 0.6484.
const Ade4Values kAde4[] = {
    {"two_regions",
     { 1, 2, 25, 28 },
     { 13.243842364532, 1.57142857142857, 10.3571428571429, 25.1724137931034 },
     { 13.243842364532, 0.785714285714286, 0.414285714285714, 0.899014778325123 },
     { 0.85959726443769, 0.0518617021276596, 0.414285714285714, 1.32574468085106 },
     { 0.687507164637641, 0.111256011084848, 0.648388243116216 }},
    {"conventional_fst",
     { 1, 2, 25, 28 },
     { 2.47077175697865, 0.795238095238096, 8.28571428571428, 11.551724137931 },
     { 2.47077175697865, 0.397619047619048, 0.331428571428571, 0.41256157635468 },
     { 0.143038120567376, 0.00924202127659578, 0.331428571428571, 0.483708713272543 },
     { 0.314817859727431, 0.0271289083193461, 0.295711275489846 }},
    {"three_samples_pop_fst",
     { 2, 15, 17 },
     { 5.45238095238095, 6.04761904761905, 11.5 },
     { 2.72619047619048, 0.403174603174603, 0.676470588235294 },
     { 0.390787716955941, 0.403174603174603, 0.793962320130545 },
     { 0.492199323629977 }},
    {"single_population_group",
     { 1, 1, 12, 14 },
     { 6.35151515151515, 1.64848484848485, 2.53333333333333, 10.5333333333333 },
     { 6.35151515151515, 1.64848484848485, 0.211111111111111, 0.752380952380952 },
     { 0.84847643097643, 0.263518518518519, 0.211111111111111, 1.32310606060606 },
     { 0.84044279034259, 0.555208739758096, 0.641276203200051 }},
    {"noninteger_matrix",
     { 1, 2, 16, 19 },
     { 5.12441919191919, 0.257247474747474, 3.53083333333333, 8.9125 },
     { 5.12441919191919, 0.128623737373737, 0.220677083333333, 0.469078947368421 },
     { 0.504722581898921, -0.0185985331632654, 0.220677083333333, 0.70680113206899 },
     { 0.687780517997538, -0.0920361569677386, 0.714094190004292 }},
};

// `fixture` must match a name in kAde4, `project` is the full path of the file to analyse, and
// `settings` is the complete text of the run's settings.
struct Ade4Case {
    const char* fixture;
    std::string project;
    std::string settings;
};

// The tolerance is absolute, so it holds alike for a sum of squares near 25 and a component near
// 0.01. The pasted values carry about 15 significant digits, well beyond it.
void expect_close(double actual, double expected, const std::string& what)
{
    EXPECT_NEAR(actual, expected, 1e-9) << what;
}

TEST(AmovaAde4, ComponentsAndIndicesAgreeWithAde4)
{
    const std::string data = KAVR_TEST_DATA;
    // No permutations are requested because only the estimates are compared; P-values play no part
    // here.
    const std::string base = "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nKeepNullDistrib=0\n";
    const std::string computed = base + "ComputeDistanceMatrixAMOVA=1\nComputeConventionalFST=0\n";
    // The same project appears twice with different settings and different references, which is
    // why the row is named apart from the path. The two projects with braces must reproduce the
    // figures of two_regions exactly as the plain project does.
    const Ade4Case cases[] = {
        {"two_regions", data + "/../../examples/two_regions.kzp", computed},
        {"conventional_fst", data + "/../../examples/two_regions.kzp",
         base + "ComputeDistanceMatrixAMOVA=1\nComputeConventionalFST=1\n"},
        // Braces in the names of samples, the groups on one line and over several.
        {"two_regions", data + "/amova/braces_in_names.kzp", computed},
        {"two_regions", data + "/amova/braces_in_names_lines.kzp", computed},
        {"three_samples_pop_fst", data + "/amova/three_samples.kzp", computed},
        {"single_population_group", data + "/amova/single_population_group.kzp", computed},
        {"noninteger_matrix", data + "/amova/noninteger_matrix.kzp",
         base + "ComputeDistanceMatrixAMOVA=0\nComputeConventionalFST=0\n"},
    };
    for (const Ade4Case& c : cases) {
        // Stays null when the table has no row of that name; the ASSERT below then ends the test
        // before the pointer is used.
        const Ade4Values* ref = nullptr;
        for (const Ade4Values& v : kAde4)
            if (std::string(v.fixture) == c.fixture) ref = &v;
        SCOPED_TRACE(c.project);
        ASSERT_NE(ref, nullptr) << c.fixture;
        kavr_test::AmovaRunOptions options;
        options.project = c.project;
        options.settings_text = c.settings;
        options.batch_summary = false;
        // A new record for each case, so no figure of the previous analysis can pass for one of
        // this run.
        amova_results r;
        kavr_test::run_amova(options, r);
        const std::string name = c.fixture;
        // The last entry of `df` belongs to the total, so this is both the number of levels and
        // the index of the total in the four vectors `df`, `ssd`, `msd` and `sigma`.
        const int levels = static_cast<int>(ref->df.size()) - 1;
        if (levels == 2) {
            ASSERT_EQ(r.results_code, 1) << name;
            // One group: the SSD among populations sits in row 2, beside the d.f. and component of row 1.
            const double ssd[2] = {r.rows[1].ssd, r.rows[2].ssd};
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(r.rows[k].df, ref->df[k]) << name;
                expect_close(ssd[k], ref->ssd[k], name + " Sum Sq");
                // The record has no mean square to compare, so it is derived from the sum of
                // squares and the d.f.: in three_samples_pop_fst 5.45238 / 2 = 2.72619 and 6.04762
                // / 15 = 0.40317.
                expect_close(ssd[k] / r.rows[k].df, ref->msd[k], name + " Mean Sq");
                expect_close(r.rows[k].component, ref->sigma[k], name + " Sigma");
            }
            expect_close(r.FST, ref->phi[0], name + " FST");
        } else {
            // With groups, the SSD, d.f. and component of a level share one row, so no shift is
            // needed as in the branch above.
            ASSERT_EQ(r.results_code, 3) << name;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(r.rows[k].df, ref->df[k]) << name;
                expect_close(r.rows[k].ssd, ref->ssd[k], name + " Sum Sq");
                expect_close(r.rows[k].ssd / r.rows[k].df, ref->msd[k], name + " Mean Sq");
                expect_close(r.rows[k].component, ref->sigma[k], name + " Sigma");
            }
            expect_close(r.FST, ref->phi[0], name + " FST");
            expect_close(r.FSC, ref->phi[1], name + " FSC");
            expect_close(r.FCT, ref->phi[2], name + " FCT");
        }
        EXPECT_EQ(r.total.df, ref->df[levels]) << name;
        expect_close(r.total.ssd, ref->ssd[levels], name + " total Sum Sq");
        expect_close(r.total.ssd / r.total.df, ref->msd[levels], name + " total Mean Sq");
        // The total variance is the sum of the components, which differs from the total mean
        // square: in three_samples_pop_fst 0.39079 + 0.40317 = 0.79396, against 11.5 / 17 =
        // 0.67647.
        expect_close(r.total.component, ref->sigma[levels], name + " total variance");
    }
}

// Genotypes, individuals as ade4's samples (two gene copies each) with their population (and group) as its
// structure; without the individual level, the populations as its samples. Sum Sq from the top, then the total;
// the components, then the total variance; ade4's Phi in its order.
struct Ade4Genotypes {
    const char* fixture;
    std::vector<double> ssd;
    std::vector<double> sigma;
    std::vector<double> phi;
};

// The two rows named "alone" have no run of their own; they serve as the reference for the FIS of
// each population in micro_one_group. Components may be negative and are kept so: in
// lower_valley_alone -0.27083 / 0.85417 gives the index -0.31707.
const Ade4Genotypes kAde4Genotypes[] = {
    {"micro_one_sample",
     { 6.75, 3, 9.75 },
     { 0.425, 0.5, 0.925 },
     { 0.459459459459459 }},
    {"micro_one_group",
     { 7.98333333333333, 6.85, 7, 21.8333333333333 },
     { 0.41241134751773, 0.0888888888888889, 0.583333333333333, 1.08463356973995 },
     { 0.4621839581517, 0.132231404958678, 0.380231037489102 }},
    {"upper_valley_alone",
     { 5.1, 2.5, 7.6 },
     { 0.3875, 0.5, 0.8875 },
     { 0.436619718309859 }},
    {"lower_valley_alone",
     { 1.75, 4.5, 6.25 },
     { -0.270833333333333, 1.125, 0.854166666666667 },
     { -0.317073170731707 }},
    {"std_two_groups",
     { 5.26429738562092, 0.718055555555556, 5.4, 8, 19.3823529411765 },
     { 0.289578061740891, -0.00667383603238862, -0.0276018099547513, 0.470588235294118, 0.725890651047869 },
     { 0.351709193919505, -0.0623084780388156, -0.0152959969433591, 0.398927939522112 }},
    {"micro_unphased",
     { 7.98333333333333, 13.85, 21.8333333333333 },
     { 0.425379939209726, 0.65952380952381, 1.08490374873354 },
     { 0.392090026148674 }},
    {"std_unphased",
     { 5.26429738562092, 0.718055555555556, 13.4, 19.3823529411765 },
     { 0.289595211988304, -0.0103782894736842, 0.446666666666667, 0.725883589181287 },
     { 0.384657990173803, -0.023787682680104, 0.398955447270732 }},
};

TEST(AmovaAde4, DesignsWithIndividualsAndOfUnknownPhaseAgreeWithAde4)
{
    const std::string data = KAVR_TEST_DATA;
    // PopSpecificFIS=1 asks for the values by population that are compared at the end of the loop
    // for codes 2 and 6.
    const std::string base = "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nKeepNullDistrib=0\n"
                             "ComputeDistanceMatrixAMOVA=1\nPopSpecificFIS=1\n";
    const std::string individuals = base + "IncludeIndividualLevel=1\n";
    struct Case {
        const char* fixture;
        std::string project;
        std::string settings;
        int code;
    };
    // The last member is the results code the run must report; it also selects below which rows
    // and indices of the record are read.
    const Case cases[] = {{"micro_one_sample", "micro_one_sample.kzp", individuals, 6},
                          {"micro_one_group", "micro_one_group.kzp", individuals, 2},
                          {"std_two_groups", "std_two_groups.kzp", individuals, 4},
                          {"micro_unphased", "micro_unphased.kzp", base, 7},
                          {"std_unphased", "std_unphased.kzp", base, 5}};
    // Returns a pointer into the static table. The null result needs its cast because both returns
    // of the lambda must deduce the same pointer type; a bare nullptr would not compile.
    auto reference = [](const std::string& name) {
        for (const Ade4Genotypes& v : kAde4Genotypes)
            if (name == v.fixture) return &v;
        return static_cast<const Ade4Genotypes*>(nullptr);
    };
    for (const Case& c : cases) {
        const Ade4Genotypes* ref = reference(c.fixture);
        SCOPED_TRACE(c.project);
        ASSERT_NE(ref, nullptr) << c.fixture;
        kavr_test::AmovaRunOptions options;
        options.project = data + "/amova/" + c.project;
        options.settings_text = c.settings;
        options.batch_summary = false;
        amova_results r;
        kavr_test::run_amova(options, r);
        ASSERT_EQ(r.results_code, c.code) << c.fixture;
        std::vector<double> ssd, sigma, phi;
        // Each design fills the rows and indices of the record in its own way, so the figures are
        // first gathered in ade4's order and then compared by one common piece of code.
        switch (c.code) {
        case 6:  // among and within individuals; the SSDs sit in rows 3 and 4
            ssd = {r.rows[2].ssd, r.rows[3].ssd};
            sigma = {r.rows[0].component, r.rows[1].component};
            phi = {r.FIS};
            break;
        // The sums of squares sit one row below the components of the same level. The indices
        // follow ade4's order: FIT = (0.41241 + 0.08889) / 1.08463 = 0.46218, FIS = 0.08889 /
        // (0.08889 + 0.58333) = 0.13223, FST = 0.41241 / 1.08463 = 0.38023.
        case 2:
            ssd = {r.rows[1].ssd, r.rows[2].ssd, r.rows[3].ssd};
            sigma = {r.rows[0].component, r.rows[1].component, r.rows[2].component};
            phi = {r.FIT, r.FIS, r.FST};
            break;
        // Here SSD and component share a row on all four levels. FSC leaves out the group
        // component: -0.00667 / (0.72589 - 0.28958) = -0.01530.
        case 4:
            ssd = {r.rows[0].ssd, r.rows[1].ssd, r.rows[2].ssd, r.rows[3].ssd};
            sigma = {r.rows[0].component, r.rows[1].component, r.rows[2].component, r.rows[3].component};
            phi = {r.FIT, r.FIS, r.FSC, r.FCT};
            break;
        case 7:  // as with haplotypes in one group: the SSDs in rows 2 and 3
            ssd = {r.rows[1].ssd, r.rows[2].ssd};
            sigma = {r.rows[0].component, r.rows[1].component};
            phi = {r.FST};
            break;
        // Reached with code 5 alone, since the code was asserted above and the other four values
        // in `cases` have their own labels.
        default:
            ssd = {r.rows[0].ssd, r.rows[1].ssd, r.rows[2].ssd};
            sigma = {r.rows[0].component, r.rows[1].component, r.rows[2].component};
            phi = {r.FST, r.FSC, r.FCT};
        }
        // The total goes last, where the reference vectors have it.
        ssd.push_back(r.total.ssd);
        sigma.push_back(r.total.component);
        // The lengths must agree before the loops index the reference by the positions of the
        // gathered values.
        ASSERT_EQ(ssd.size(), ref->ssd.size()) << c.fixture;
        for (std::size_t k = 0; k < ssd.size(); ++k) expect_close(ssd[k], ref->ssd[k], std::string(c.fixture) + " Sum Sq");
        for (std::size_t k = 0; k < sigma.size(); ++k)
            expect_close(sigma[k], ref->sigma[k], std::string(c.fixture) + " Sigma");
        ASSERT_EQ(phi.size(), ref->phi.size()) << c.fixture;
        for (std::size_t k = 0; k < phi.size(); ++k) expect_close(phi[k], ref->phi[k], std::string(c.fixture) + " Phi");
        // The FIS of each population is the one-population analysis of its individuals.
        if (c.code == 2) {
            // With code 2 the two populations are read from slots 1 and 2, whereas the only
            // population under code 6 is read from slot 0.
            expect_close(r.pop_specific_FIS.slots[1], reference("upper_valley_alone")->phi[0], "Upper valley FIS");
            expect_close(r.pop_specific_FIS.slots[2], reference("lower_valley_alone")->phi[0], "Lower valley FIS");
        }
        // With a single population, its own FIS and the FIS of the whole analysis are the same
        // figure.
        if (c.code == 6) expect_close(r.pop_specific_FIS.slots[0], ref->phi[0], "Valley FIS");
    }
}

}  // namespace
