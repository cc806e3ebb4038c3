// Tests of the sample record: construction, reset and clear, copy by assignment, release of everything a sample
// owns (the sanitizer build checks for leaks), the short label and the number of loci.
#include "project/population.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/alloc_failure.h"

namespace {

// Definitions with a given number of loci, owned by the test as the project's haplotype list owns them.
struct Definitions {
    // The list of definitions is destroyed before the allele and the allele database, since
    // members go in reverse order of declaration.
    TAllele allele;
    TAlleleDB db{10, 100};
    std::vector<std::unique_ptr<HaploDef>> list;

    // Returns a plain pointer that stays valid as more definitions are made: when the vector grows
    // it moves the unique_ptr objects, not the definitions they own. The same allele stands at
    // each locus, as only the locus count matters here.
    HaploDef* make(const char* id, int loci)
    {
        auto def = std::make_unique<HaploDef>();
        def->id = id;
        for (int k = 0; k < loci; ++k) def->append_allele(&allele);
        list.push_back(std::move(def));
        return list.back().get();
    }
};

// A sample holding something in every owned part.
void fill(Population& p, Definitions& defs)
{
    // The values below agree with each other and later tests compare against them: counts of 3 and
    // 2 give 5 entries, a size of 5.0 and an inverse of 0.2.
    p.name = "Valley";
    p.number = 3;
    p.entry_count = 5;
    p.sample_size = 5.0;
    p.inverse_sample_size = 0.2;
    p.haplotypes.Add(new PHaploDef(defs.make("h1", 12), 3));
    p.haplotypes.Add(new PHaploDef(defs.make("h2", 12), 2));
    // A second entry over the same definition as the first haplotype. Each list frees its own
    // entry, and neither may free the definition they share.
    p.gene_copy_list.Add(new PHaploDef(p.haplotypes[0]->definition, 1));
    p.polymorphic_loci = new int[12];
    // Alternating 0 and 1 makes a shifted or truncated copy visible, which equal flags would not.
    for (int k = 0; k < 12; ++k) p.polymorphic_loci[k] = k % 2;
    TPopHaplotype hapl;
    hapl.alleles.Add(&defs.allele);
    auto* phen = new TPhenotype(&hapl, &hapl, 1);
    phen->text1 = "1 2";
    phen->text2 = "3 4";
    p.phenotypes.phenotypes.Add(phen);
    p.haplotype_freqs.add_frequency(hapl, 0.5);
    p.haplotype_freqs.poly_loci = new int[1]{1};
    // The reference has to be a heap copy, because the local haplotype ends with this function
    // while the sample keeps the reference and frees it later.
    p.haplotype_freqs.reference = new TPopHaplotype(hapl);
    p.haplotype_counts = new double[4]();
    p.present_haplotypes = new int[4]();
    p.present_count = 4;
    p.vector_size = 4;
    // The database is borrowed, not owned. The tests declare their definitions before the sample,
    // so the database outlives it.
    p.allele_db = &defs.db;
}

// Covers what construction, clear and reset have in common. Name, number, sizes and the allele
// database are left out because clear keeps them and reset does not.
void expect_content_released(const Population& p)
{
    EXPECT_EQ(p.haplotypes.item_count, 0);
    EXPECT_EQ(p.gene_copy_list.item_count, 0);
    EXPECT_EQ(p.phenotypes.phenotypes.item_count, 0);
    EXPECT_EQ(p.haplotype_freqs.haplotypes.item_count, 0);
    EXPECT_EQ(p.haplotype_freqs.poly_loci, nullptr);
    EXPECT_EQ(p.haplotype_freqs.reference, nullptr);
    EXPECT_EQ(p.polymorphic_loci, nullptr);
    EXPECT_EQ(p.haplotype_counts, nullptr);
    EXPECT_EQ(p.present_haplotypes, nullptr);
    EXPECT_EQ(p.present_count, 0);
}

TEST(Population, ConstructedEmptyAndUnnumbered)
{
    Population p;
    EXPECT_STREQ(p.name.text, "");
    EXPECT_EQ(p.number, -1);
    // The default target is the sample's own haplotype list, so the pointer is specific to each
    // object and cannot simply be copied between samples.
    EXPECT_EQ(p.amova_list, &p.haplotypes);
    EXPECT_EQ(p.allele_db, nullptr);
    EXPECT_EQ(p.haplotypes.limit, 10);
    EXPECT_EQ(p.haplotypes.delta, 100);
    EXPECT_EQ(p.gene_copy_list.limit, 10);
    EXPECT_EQ(p.gene_copy_list.delta, 100);
    EXPECT_TRUE(p.haplotypes.owns_items && p.gene_copy_list.owns_items);
    // Past their first step the entry lists double: reading a sample stays linear in its entries.
    EXPECT_TRUE(p.haplotypes.grows_by_doubling && p.gene_copy_list.grows_by_doubling);
    EXPECT_EQ(p.profile.DataType, 3);
    EXPECT_EQ(p.profile.MissingData, '?');
    expect_content_released(p);
    EXPECT_EQ(p.entry_count, 0);
    EXPECT_EQ(p.sample_size, 0.0);
    EXPECT_EQ(p.pair_distance_sum, 0.0);
    EXPECT_EQ(p.within_ssd, 0.0);
    EXPECT_EQ(p.within_individual_ssd, 0.0);
    EXPECT_EQ(p.vector_size, 0);
    EXPECT_EQ(p.ld_degrees_of_freedom, 0);
    EXPECT_EQ(p.gametic_list_from_genotypes, 0);
    // Left to the readers, but never read undefined.
    EXPECT_EQ(p.unmerged_entry_count, 0);
    // This starts at 1.0 although the sample size starts at 0.0, so the two are not reciprocals
    // until a reader has set them.
    EXPECT_EQ(p.inverse_sample_size, 1.0);
    EXPECT_EQ(p.recessive_alleles_em, 0);
}

TEST(Population, ClearReleasesContentAndKeepsIdentity)
{
    Definitions defs;
    Population p;
    fill(p, defs);
    p.clear();
    expect_content_released(p);
    EXPECT_STREQ(p.name.text, "Valley");
    EXPECT_EQ(p.number, 3);
    // The size and the entry count still describe the released entries: both say 5 while the lists
    // are empty. After a clear they must not be used as bounds for walking the lists.
    EXPECT_EQ(p.sample_size, 5.0);
    EXPECT_EQ(p.entry_count, 5);
    EXPECT_EQ(p.allele_db, &defs.db);
    // The definitions belong to the haplotype list, not to the sample.
    EXPECT_STREQ(defs.list[0]->id.text, "h1");
    EXPECT_EQ(defs.list[0]->locus_count(), 12);
}

TEST(Population, ResetEmptiesAndUnnumbers)
{
    Definitions defs;
    Population p;
    fill(p, defs);
    // The filled sample still has the start values in these fields, so they are changed first.
    // Otherwise a field that reset keeps could not be told from one it sets back.
    p.ld_degrees_of_freedom = 4;
    p.gametic_list_from_genotypes = 1;
    p.amova_list = &p.gene_copy_list;
    p.unmerged_entry_count = 7;
    p.recessive_alleles_em = 1;
    p.reset();
    expect_content_released(p);
    EXPECT_STREQ(p.name.text, "");
    EXPECT_EQ(p.number, -1);
    EXPECT_EQ(p.sample_size, 0.0);
    EXPECT_EQ(p.entry_count, 0);
    EXPECT_EQ(p.ld_degrees_of_freedom, 0);
    EXPECT_EQ(p.gametic_list_from_genotypes, 0);
    EXPECT_EQ(p.allele_db, nullptr);
    // Kept by a reset.
    EXPECT_EQ(p.amova_list, &p.gene_copy_list);
    EXPECT_EQ(p.unmerged_entry_count, 7);
    // Remains the inverse of the former size of 5, although the size itself is now 0.0.
    EXPECT_EQ(p.inverse_sample_size, 0.2);
    EXPECT_EQ(p.recessive_alleles_em, 1);
}

// Destroying a full sample must free all of it: the sanitizer build reports any leak.
TEST(Population, DestructionReleasesEverything)
{
    Definitions defs;
    {
        // The inner block ends the sample's life before that of its definitions, so the check
        // after it can show that a definition survived.
        Population p;
        fill(p, defs);
    }
    EXPECT_EQ(defs.list[1]->locus_count(), 12);
}

TEST(Population, AssignmentCopiesDeepAndIndependently)
{
    Definitions defs;
    auto source = std::make_unique<Population>();
    fill(*source, defs);
    source->recessive_alleles_em = 1;
    source->pair_distance_sum = 1.5;
    source->within_ssd = 0.3;
    source->within_individual_ssd = 0.1;
    source->location_x = 1.25;
    source->location_y = -3.5;
    source->ld_degrees_of_freedom = 2;
    source->unmerged_entry_count = 9;
    source->gametic_list_from_genotypes = 1;
    // Pointing the source at its other list makes the check below meaningful: the copy must select
    // its own haplotype list whatever the source had selected.
    source->amova_list = &source->gene_copy_list;
    source->profile.DataType = 0;
    source->profile.Title = "Lakes";

    Population target;
    // The target is declared first so that this runs the assignment operator; an initialisation in
    // the declaration would call a copy constructor.
    target = *source;

    EXPECT_STREQ(target.name.text, "Valley");
    EXPECT_EQ(target.number, 3);
    EXPECT_EQ(target.entry_count, 5);
    EXPECT_EQ(target.sample_size, 5.0);
    EXPECT_EQ(target.inverse_sample_size, 0.2);
    EXPECT_EQ(target.recessive_alleles_em, 1);
    EXPECT_EQ(target.pair_distance_sum, 1.5);
    EXPECT_EQ(target.within_ssd, 0.3);
    EXPECT_EQ(target.within_individual_ssd, 0.1);
    EXPECT_EQ(target.location_x, 1.25);
    EXPECT_EQ(target.location_y, -3.5);
    EXPECT_EQ(target.ld_degrees_of_freedom, 2);
    EXPECT_EQ(target.profile.DataType, 0);
    // Not copied.
    EXPECT_EQ(target.allele_db, nullptr);
    EXPECT_EQ(target.gene_copy_list.item_count, 0);
    EXPECT_EQ(target.amova_list, &target.haplotypes);
    EXPECT_EQ(target.haplotype_counts, nullptr);
    EXPECT_EQ(target.present_haplotypes, nullptr);
    EXPECT_EQ(target.present_count, 0);
    EXPECT_EQ(target.unmerged_entry_count, 0);
    EXPECT_EQ(target.gametic_list_from_genotypes, 0);

    ASSERT_EQ(target.haplotypes.item_count, 2);
    for (int k = 0; k < 2; ++k) {
        // A different entry address with the same definition address shows how deep the copy goes:
        // entries are duplicated, definitions are shared.
        EXPECT_NE(target.haplotypes[k], source->haplotypes[k]);
        EXPECT_EQ(target.haplotypes[k]->definition, defs.list[k].get());
        EXPECT_EQ(target.haplotypes[k]->count, source->haplotypes[k]->count);
    }
    ASSERT_NE(target.polymorphic_loci, nullptr);
    ASSERT_NE(target.polymorphic_loci, source->polymorphic_loci);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(target.polymorphic_loci[k], k % 2);
    ASSERT_EQ(target.phenotypes.phenotypes.item_count, 1);
    EXPECT_NE(target.phenotypes.phenotypes[0], source->phenotypes.phenotypes[0]);
    ASSERT_EQ(target.haplotype_freqs.haplotypes.item_count, 1);
    EXPECT_EQ(target.haplotype_freqs.haplotypes[0]->frequency, 0.5);

    // Changing and then destroying the source leaves the copy whole.
    source->name = "Other";
    // The new values differ from what the copy should hold, 99 against 3 here and 7 against 1 for
    // the flag, so shared storage would show up even before the source is destroyed.
    source->haplotypes[0]->count = 99;
    source->polymorphic_loci[1] = 7;
    source->phenotypes.phenotypes[0]->text1 = "9 9";
    source->profile.Title = "Changed";
    source.reset();
    EXPECT_STREQ(target.name.text, "Valley");
    EXPECT_EQ(target.haplotypes[0]->count, 3);
    EXPECT_EQ(target.polymorphic_loci[1], 1);
    EXPECT_STREQ(target.phenotypes.phenotypes[0]->text1.text, "1 2");
    EXPECT_STREQ(target.profile.Title.text, "Lakes");
}

TEST(Population, SelfAssignmentChangesNothing)
{
    Definitions defs;
    Population p;
    fill(p, defs);
    // The addresses are noted because content alone would look the same if the sample were rebuilt
    // from itself.
    int* flags = p.polymorphic_loci;
    PHaploDef* first = p.haplotypes[0];
    // Going through a reference avoids the warning some compilers give for a plain
    // self-assignment.
    Population& alias = p;
    p = alias;
    EXPECT_STREQ(p.name.text, "Valley");
    EXPECT_EQ(p.allele_db, &defs.db);
    EXPECT_EQ(p.polymorphic_loci, flags);
    EXPECT_EQ(p.haplotypes[0], first);
    // Assigning from another sample does not copy the gene copies, the counts or the allele
    // database, so finding them still in place shows that the operator left the object untouched.
    EXPECT_EQ(p.gene_copy_list.item_count, 1);
    EXPECT_NE(p.haplotype_counts, nullptr);
}

// The copy's flag array follows the source's entries: sized by the first definition's loci, absent when the
// source has entries but no array, released when the source has no entry.
TEST(Population, AssignmentFlagArrayCases)
{
    Definitions defs;
    struct Case {
        int source_entries;
        bool source_array;
        bool expect_array;
    };
    // Only the first case, with both an entry and an array, gives the copy an array. In the third
    // the source has flags but no definition to tell their length, so the copy ends with none.
    for (Case c : std::vector<Case>{{1, true, true}, {1, false, false}, {0, true, false}, {0, false, false}}) {
        SCOPED_TRACE(std::to_string(c.source_entries) + (c.source_array ? " with array" : " without array"));
        Population source;
        if (c.source_entries) source.haplotypes.Add(new PHaploDef(defs.make("h", 3), 1));
        if (c.source_array) source.polymorphic_loci = new int[3]{4, 5, 6};
        Population target;
        // The target starts with an array of another length and content. Keeping it would fail
        // each case: two ones are neither null nor the three values 4, 5, 6.
        target.polymorphic_loci = new int[2]{1, 1};
        target = source;
        ASSERT_EQ(target.polymorphic_loci != nullptr, c.expect_array);
        if (c.expect_array) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(target.polymorphic_loci[k], 4 + k);
        }
    }
}

TEST(Population, AssignmentWithoutMemoryForFlagsReports)
{
    Definitions defs;
    Population source;
    source.haplotypes.Add(new PHaploDef(defs.make("h", 4), 1));
    source.polymorphic_loci = new int[4]();
    Population target;
    // The source has an entry of four loci and a flag array, so the assignment has to allocate
    // flags. The helper runs it with a failing allocation and returns what was logged.
    const std::string log = kavr_test::log_of_failed_allocation([&] { target = source; });
    EXPECT_NE(log.find("Population::operator=()"), std::string::npos) << log;
    EXPECT_NE(log.find("not enough memory"), std::string::npos) << log;
    // After the failure the pointer must be null, so that later code sees a sample without flags
    // and not a pointer to unusable memory.
    EXPECT_EQ(target.polymorphic_loci, nullptr);
}

TEST(Population, ShortLabel)
{
    struct Case {
        const char* name;
        const char* label;
    };
    // As the rows show, a label is the first six characters followed by up to three taken
    // backwards from the end, and the ending is added only to names longer than eight.
    // "Sample_0123" gives "Sample", then 3, 2, 1. In "Valley A  B" the backward walk takes B,
    // skips two blanks, takes A and finds nothing more before the first six.
    const Case cases[] = {
        {"", ""},
        {"Pop1", "Pop1"},
        {"Sample12", "Sample"},         // eight characters: nothing from the end
        {"Sample_12", "Sample21_"},
        {"Sample_0123", "Sample321"},
        {"Valley A  B", "ValleyBA"},    // blanks skipped, not counted
        {"Valley\tA  B", "ValleyBA\t"}, // a tab is no blank
        {"Abcdef      ", "Abcdef"},     // blanks only after the first six
        {"LongSampleName", "LongSaema"},
    };
    for (const Case& c : cases) {
        Population p;
        p.name = c.name;
        // The quotes around the name keep trailing blanks visible in a failure message.
        EXPECT_STREQ(make_short_label(p).text, c.label) << '"' << c.name << '"';
    }
}

TEST(Population, NumberOfLoci)
{
    Definitions defs;
    struct Case {
        const char* what;
        int genotypic;
        const char* first_text;  // null: no phenotype
        char separator;
        int haplotype_loci;  // -1: no haplotype entry
        int expected;
    };
    // Genotypic samples count the non-empty pieces of the first phenotype's text, so "1 2  3"
    // split at blanks gives 3 and the double blank adds no locus. With separator 0 each character
    // counts, blanks included, which gives 6. Haplotypic samples take the locus count of the first
    // definition, and an empty list gives 0.
    const Case cases[] = {
        {"genotypes split at blanks", 1, "1 2  3", ' ', -1, 3},
        {"genotypes without separator", 1, "1 2  3", 0, -1, 6},
        {"genotypes with leading and trailing separators", 1, "/A//B/", '/', -1, 2},
        {"genotypes of separators only", 1, "  ", ' ', -1, 0},
        {"no phenotype", 1, nullptr, ' ', -1, 0},
        {"haplotypes", 0, nullptr, ' ', 40, 40},
        {"no haplotype entry", 0, nullptr, ' ', -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Population p;
        p.profile.GenotypicData = c.genotypic;
        p.profile.LocusSeparator = c.separator;
        if (c.first_text) {
            auto* phen = new TPhenotype();
            phen->text1 = c.first_text;
            // The second text has a single piece, and no row with a phenotype expects 1, so
            // counting the wrong text would fail.
            phen->text2 = "x";
            p.phenotypes.phenotypes.Add(phen);
        }
        if (c.haplotype_loci >= 0) p.haplotypes.Add(new PHaploDef(defs.make("h", c.haplotype_loci), 1));
        EXPECT_EQ(p.num_loci(), c.expected);
        if (c.first_text) {
            // Counting must leave the stored text as it was; splitting it in place, as strtok
            // does, would cut it at the first separator.
            EXPECT_STREQ(p.phenotypes.phenotypes[0]->text1.text, c.first_text);
        }
    }
}

}  // namespace
