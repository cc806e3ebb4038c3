// The phase fixtures read and prepared as a run prepares them: what the estimation tests rely on.
#include <gtest/gtest.h>

#include <string>

#include "support/phase_fixtures.h"

namespace {

TEST(PhaseFixtures, PreparedAsARunPreparesThem)
{
    const struct {
        const char* name;
        int recessive;
        int samples, loci;
        int phenotypes[2];
        double gene_copies[2];
    } cases[] = {
        {"microsat_unphased", 0, 2, 4, {12, 25}, {30.0, 56.0}},
        {"standard_recessive", 1, 1, 3, {9, 0}, {24.0, 0.0}},
    };
    for (const auto& c : cases) {
        Project project;
        project.calc_settings.TaskNumber = HAPLOTYPE_FREQ_TASK;
        project.calc_settings.RecessiveAllelesEM = c.recessive;
        project.calc_settings.ComputeAllHaplotypesEM = 1;
        ASSERT_EQ(kavr_test::prepare_phase_fixture(project, c.name), 1) << c.name;
        ASSERT_EQ(project.samples.populations.item_count, c.samples);
        EXPECT_EQ(project.allele_db.item_count, c.loci);
        // Allele 0 of every locus is the recessive-allele name, the allele the genotype builders fall back on.
        for (int i = 0; i < project.allele_db.item_count; ++i)
            EXPECT_STREQ((*project.allele_db[i])[0]->name.text, "null");
        for (int s = 0; s < c.samples; ++s) {
            PopGenetics& sample = kavr_test::phase_sample(project, s);
            EXPECT_EQ(sample.phenotypes.phenotypes.item_count, c.phenotypes[s]) << c.name << s;
            EXPECT_EQ(sample.phenotypes.num_loci(), c.loci);
            EXPECT_EQ(sample.sample_size, c.gene_copies[s]);
            EXPECT_EQ(sample.recessive_alleles_em, c.recessive);
            EXPECT_EQ(sample.allele_db, &project.allele_db);
        }
        EXPECT_GT(WorkTotal.load(), 0.0);
        project.clean_up();
    }
}

}  // namespace
