// The AMOVA of the fixture projects against ade4's amova() (r-cran-ade4): degrees of freedom, sums of squares,
// mean squares, variance components and fixation indices. The reference values come from
// oracle/ade4_amova.R, run once; its output is pasted below.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/amova_run.h"

namespace {

struct Ade4Values {
    const char* fixture;
    std::vector<int> df;        // levels from the top, then the total
    std::vector<double> ssd;    // "Sum Sq"
    std::vector<double> msd;    // "Mean Sq"
    std::vector<double> sigma;  // components, then the total variance
    std::vector<double> phi;    // FST, then FSC and FCT with groups
};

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

struct Ade4Case {
    const char* fixture;
    std::string project;
    std::string settings;
};

void expect_close(double actual, double expected, const std::string& what)
{
    EXPECT_NEAR(actual, expected, 1e-9) << what;
}

TEST(AmovaAde4, ComponentsAndIndicesAgreeWithAde4)
{
    const std::string data = KAVR_TEST_DATA;
    const std::string base = "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nKeepNullDistrib=0\n";
    const std::string computed = base + "ComputeDistanceMatrixAMOVA=1\nComputeConventionalFST=0\n";
    const Ade4Case cases[] = {
        {"two_regions", data + "/../../examples/two_regions.kzp", computed},
        {"conventional_fst", data + "/../../examples/two_regions.kzp",
         base + "ComputeDistanceMatrixAMOVA=1\nComputeConventionalFST=1\n"},
        {"three_samples_pop_fst", data + "/amova/three_samples.kzp", computed},
        {"single_population_group", data + "/amova/single_population_group.kzp", computed},
        {"noninteger_matrix", data + "/amova/noninteger_matrix.kzp",
         base + "ComputeDistanceMatrixAMOVA=0\nComputeConventionalFST=0\n"},
    };
    for (const Ade4Case& c : cases) {
        const Ade4Values* ref = nullptr;
        for (const Ade4Values& v : kAde4)
            if (std::string(v.fixture) == c.fixture) ref = &v;
        ASSERT_NE(ref, nullptr) << c.fixture;
        kavr_test::AmovaRunOptions options;
        options.project = c.project;
        options.settings_text = c.settings;
        options.batch_summary = false;
        amova_results r;
        kavr_test::run_amova(options, r);
        const std::string name = c.fixture;
        const int levels = static_cast<int>(ref->df.size()) - 1;
        if (levels == 2) {
            ASSERT_EQ(r.results_code, 1) << name;
            // One group: the SSD among populations sits in row 2, beside the d.f. and component of row 1.
            const double ssd[2] = {r.rows[1].ssd, r.rows[2].ssd};
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(r.rows[k].df, ref->df[k]) << name;
                expect_close(ssd[k], ref->ssd[k], name + " Sum Sq");
                expect_close(ssd[k] / r.rows[k].df, ref->msd[k], name + " Mean Sq");
                expect_close(r.rows[k].component, ref->sigma[k], name + " Sigma");
            }
            expect_close(r.FST, ref->phi[0], name + " FST");
        } else {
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
        expect_close(r.total.component, ref->sigma[levels], name + " total variance");
    }
}

}  // namespace
