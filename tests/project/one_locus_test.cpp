// Tests of the one-locus copies of the grouped samples: small hand-made
// genotypic and haplotypic samples for each rule (missing gene copies, whole
// individuals, merging, shared definitions, samples outside the groups, the
// two ways a copy stops), and every locus of two fixture projects copied with
// its rebuilt structure against golden texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/fixture_projects.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;

namespace {

// Golden texts live under the test data folder, whose path comes in through the KAVR_TEST_DATA
// macro.
const fs::path prep_dir = fs::path(KAVR_TEST_DATA) / "prep";
// Compared with the whole captured log, so the tabs, the newline and the fact that it is reported
// once all count.
const char* const too_large = "\t\tSamples::build_one_loci_sample(..): ERROR the selected loci is too large\n";

// The copy's lists, counters first: "size 4 entries 4 unmerged 4 vector 2 | h0:A x2, h1:B x2 | h0 h1 h0 h1".
std::string describe_copy(const Population& q)
{
    std::ostringstream out;
    out << "size " << q.sample_size << " entries " << q.entry_count << " unmerged " << q.unmerged_entry_count
        << " vector " << q.vector_size << " |";
    // Entries are written in list order as id, allele text and count, so an expected text also
    // fixes the order in which the copy met its alleles.
    for (int k = 0; k < q.haplotypes.item_count; ++k) {
        const HaploDef& d = *q.haplotypes[k]->definition;
        out << (k ? ", " : " ") << d.id << ':' << d.data << " x" << q.haplotypes[k]->count;
    }
    out << " |";
    // This list has one id per gene copy. It stays empty for the haplotypic samples tested here,
    // whose expected texts therefore end right after the second bar.
    for (int k = 0; k < q.gene_copy_list.item_count; ++k) out << ' ' << q.gene_copy_list[k]->definition->id;
    return out.str();
}

// Groups of the given samples, as the structure reader leaves them.
void set_groups(Structure& structure, const std::vector<std::vector<Population*>>& groups)
{
    // NbSamplesInGroups is only added to below, so the structure has to start from an emptied
    // state.
    structure.clear();
    structure.NbGroups = static_cast<int>(groups.size());
    // Both arrays are handed to the structure and are not freed here. They run in parallel:
    // GroupSizes[g] must match the number of samples added to Groups[g].
    structure.Groups = new TGroup[groups.size()];
    structure.GroupSizes = new int[groups.size()];
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (Population* sample : groups[g]) structure.Groups[g].Add(sample);
        structure.GroupSizes[g] = static_cast<int>(groups[g].size());
        structure.NbSamplesInGroups += structure.GroupSizes[g];
    }
}

// Hand-made samples whose alleles live in one database.
class Builder {
public:
    // The alleles are used by address from definitions, samples and copies. Each test declares its
    // Builder before its Samples, so the database is destroyed after the objects that point into
    // it.
    TAlleleDB db{10, 100};
    // Held through unique_ptr because entries keep the address of their definition. The vector may
    // grow and move its elements, but the definitions themselves stay where they are.
    std::vector<std::unique_ptr<HaploDef>> definitions;

    TAllele* allele(int locus, const char* name)
    {
        // A name already known at this locus gives the same position again, so two individuals
        // carrying "A" at locus 0 share one TAllele.
        const int position = db.add_allele_count(locus, name, 1.0);
        return db[locus]->slots[position];
    }

    // One individual: its count and, per locus, the names of its two gene copies.
    struct Individual {
        double count;
        // The index in this vector is the locus. Each pair holds the first and the second gene
        // copy, and "?" is the missing name in these tests.
        std::vector<std::pair<const char*, const char*>> loci;
    };

    Population* genotypic(Samples& samples, const char* name, const std::vector<Individual>& individuals,
                          int individual_level = 0)
    {
        Population* sample = add(samples, name);
        sample->profile.GenotypicData = 1;
        sample->profile.IndividualLevel = individual_level;
        for (const Individual& person : individuals) {
            // The two haplotypes are locals of one loop turn. That is enough because the
            // TPhenotype constructor makes its own copies of them.
            TPopHaplotype first, second;
            for (std::size_t l = 0; l < person.loci.size(); ++l) {
                first.alleles.Add(allele(static_cast<int>(l), person.loci[l].first));
                second.alleles.Add(allele(static_cast<int>(l), person.loci[l].second));
            }
            auto* phenotype = new TPhenotype(&first, &second, 0);
            // The constructor sets the count to 1, so the wanted count has to be stored
            // afterwards.
            phenotype->count = person.count;
            sample->phenotypes.phenotypes.Add(phenotype);
        }
        return sample;
    }

    // One entry per definition made of the given allele names, with its count.
    Population* haplotypic(Samples& samples, const char* name,
                           const std::vector<std::pair<std::vector<const char*>, int>>& entries)
    {
        Population* sample = add(samples, name);
        for (const auto& [names, count] : entries) {
            // A new definition is made for each entry, even when another entry has the same
            // alleles. Merging by allele is thus left to the code under test.
            definitions.push_back(std::make_unique<HaploDef>());
            HaploDef& d = *definitions.back();
            for (std::size_t l = 0; l < names.size(); ++l) d.append_allele(allele(static_cast<int>(l), names[l]));
            sample->haplotypes.Add(new PHaploDef(&d, count));
        }
        return sample;
    }

private:
    Population* add(Samples& samples, const char* name)
    {
        auto* sample = new Population;
        sample->name = name;
        // Taken before the sample is added, so it equals the sample's position in the source: 0
        // for the first, 2 for the third. Copies are expected to keep this number.
        sample->number = samples.populations.item_count;
        sample->allele_db = &db;
        // A value that none of the small samples reaches. A copy showing 99 would have taken over
        // the source's counter instead of counting its own entries.
        sample->unmerged_entry_count = 99;
        samples.populations.Add(sample);
        return sample;
    }
};

struct GenotypeCase {
    const char* title;
    std::vector<Builder::Individual> individuals;
    int individual_level;  // the sample's own, from a profile key
    int run_level;         // the run's IncludeIndividualLevel
    int locus;
    // 1 when all grouped samples were copied, 0 when the work stopped early.
    int result;
    const char* copy;
};

TEST(OneLocusCopies, GenotypicGeneCopiesOfOneLocus)
{
    // Count 1.5 is taken as two individuals, so C/D gives 2 x 2 = 4 gene copies, C twice and D
    // twice. With either individual level set, one missing copy drops the whole person: of ?/A and
    // B/A only the second is left, giving B and A.
    const GenotypeCase cases[] = {
        {"one copy missing", {{1, {{"A", "?"}}}}, 0, 0, 0, 1, "size 1 entries 1 unmerged 1 vector 1 | h0:A x1 | h0"},
        {"one copy missing, whole individuals", {{1, {{"A", "?"}}}}, 1, 0, 0, 0,
         "size 0 entries 0 unmerged 0 vector 0 | |"},
        {"one copy missing, the run's individual level", {{1, {{"?", "A"}}}, {1, {{"B", "A"}}}}, 0, 1, 0, 1,
         "size 2 entries 2 unmerged 2 vector 2 | h0:B x1, h1:A x1 | h0 h1"},
        {"count 2 heterozygote", {{2, {{"A", "B"}}}}, 0, 0, 0, 1,
         "size 4 entries 4 unmerged 4 vector 2 | h0:A x2, h1:B x2 | h0 h1 h0 h1"},
        {"second locus, both copies missing then a homozygote",
         {{1, {{"A", "B"}, {"?", "?"}}}, {1, {{"A", "A"}, {"7", "7"}}}},
         0,
         0,
         1,
         1, "size 2 entries 2 unmerged 2 vector 1 | h0:7 x2 | h0 h0"},
        {"a two-character name of missing characters is an allele", {{1, {{"??", "?"}}}}, 0, 0, 0, 1,
         "size 1 entries 1 unmerged 1 vector 1 | h0:?? x1 | h0"},
        {"count 1.5 stands for two individuals", {{1.5, {{"C", "D"}}}}, 1, 0, 0, 1,
         "size 4 entries 4 unmerged 4 vector 2 | h0:C x2, h1:D x2 | h0 h1 h0 h1"},
    };
    for (const GenotypeCase& c : cases) {
        SCOPED_TRACE(c.title);
        Builder b;
        Samples source;
        source.profile.MissingData = '?';
        Population* sample = b.genotypic(source, "Pop", c.individuals, c.individual_level);
        Structure structure;
        set_groups(structure, {{sample}});

        Samples copies;
        Haplo_DB list;
        EXPECT_EQ(copies.build_one_loci_sample(c.locus, source, structure, list, c.run_level), c.result);
        // Holds for the case with result 0 too: a copy that ends up without gene copies is still
        // left in the list.
        ASSERT_EQ(copies.populations.item_count, 1);
        const Population& q = *copies.populations[0];
        EXPECT_EQ(describe_copy(q), c.copy);
        EXPECT_STREQ(q.name.text, "Pop");
        EXPECT_EQ(q.number, 0);
        // The copy points at the same database object as its source and does not get one of its
        // own.
        EXPECT_EQ(q.allele_db, &b.db);
        EXPECT_EQ(typeid(q), typeid(Population));
        // The definitions point at the project's alleles.
        for (int k = 0; k < list.definitions.item_count; ++k) {
            // Each definition has one locus, its text is the name of that allele, and its label
            // index is its position in the shared list.
            const HaploDef& d = *list.definitions[k];
            ASSERT_EQ(d.locus_count(), 1);
            EXPECT_STREQ(d.allele(0)->name.text, d.data.text);
            EXPECT_EQ(d.label_index, k);
        }
    }
}

TEST(OneLocusCopies, HaplotypicEntriesMergeAndSkipMissing)
{
    Builder b;
    Samples source;
    source.profile.MissingData = '?';
    Population* sample =
        b.haplotypic(source, "Hap", {{{"x", "A"}, 3}, {{"y", "?"}, 4}, {{"z", "A"}, 2}, {{"x", "T"}, 1}});
    Structure structure;
    set_groups(structure, {{sample}});
    Samples copies;
    Haplo_DB list;
    ASSERT_EQ(copies.build_one_loci_sample(1, source, structure, list, 0), 1);
    EXPECT_EQ(describe_copy(*copies.populations[0]), "size 6 entries 6 unmerged 6 vector 2 | h0:A x5, h1:T x1 |");
}

TEST(OneLocusCopies, SamplesShareTheOneLocusList)
{
    Builder b;
    Samples source;
    Population* first = b.genotypic(source, "First", {{1, {{"A", "B"}}}});
    Population* outside = b.genotypic(source, "Outside", {{1, {{"Z", "Z"}}}});
    Population* second = b.haplotypic(source, "Second", {{{"C"}, 1}, {{"A"}, 2}});
    Structure structure;
    // The groups name the samples in the reverse of their source order, so that a copy made in
    // group order would be noticed.
    set_groups(structure, {{second}, {first}});

    Samples copies;
    Haplo_DB list;
    ASSERT_EQ(copies.build_one_loci_sample(0, source, structure, list, 0), 1);
    // Copies in the order of the source; the sample of no group is not copied.
    ASSERT_EQ(copies.populations.item_count, 2);
    EXPECT_STREQ(copies.populations[0]->name.text, "First");
    EXPECT_STREQ(copies.populations[1]->name.text, "Second");
    // The number comes from the source sample, not from the copy's position, which is 1 here
    // because the ungrouped sample was left out.
    EXPECT_EQ(copies.populations[1]->number, 2);
    // A was defined as h0 while First was copied and is reused here. C is new to the list and gets
    // h2, yet it stands first because this sample's entries keep their own order.
    EXPECT_EQ(describe_copy(*copies.populations[1]), "size 3 entries 3 unmerged 3 vector 2 | h2:C x1, h0:A x2 |");
    std::string ids;
    for (int k = 0; k < list.definitions.item_count; ++k) ids += std::string(list.definitions[k]->id.text) + " ";
    // The Z of the ungrouped sample must not leave a definition in the list; otherwise there would
    // be a fourth id.
    EXPECT_EQ(ids, "h0 h1 h2 ");
    EXPECT_EQ(structure.contains_population(outside), 0);

    // The structure rebuilt on the copies.
    Structure rebuilt;
    // The new structure takes its groups from the old one but fills them with the copies, so group
    // 0 holds the copy of Second, which is at position 1 among the copies.
    ASSERT_EQ(rebuilt.build_one_loci_str(copies, structure), 1);
    EXPECT_EQ(rebuilt.Groups[0][0], copies.populations[1]);
    EXPECT_EQ(rebuilt.Groups[1][0], copies.populations[0]);
    EXPECT_EQ(structure.contains_population(copies.populations[0]), 0);
}

TEST(OneLocusCopies, LocusBeyondTheDataStopsAtTheSampleBeingCopied)
{
    // Locus 1 is there in the first two samples only.
    const struct {
        int locus;
        int copies_kept;
    } cases[] = {{2, 0}, {-1, 0}, {1, 2}};
    // Locus 2 and locus -1 are refused at the first sample, so no copy is kept. Locus 1 exists in
    // A and G and fails at Short, which leaves the two finished copies and nothing for Short.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locus);
        Builder b;
        Samples source;
        Population* a = b.haplotypic(source, "A", {{{"1", "2"}, 1}});
        Population* g = b.genotypic(source, "G", {{1, {{"1", "1"}, {"2", "2"}}}});
        Population* short_one = b.haplotypic(source, "Short", {{{"1"}, 1}});
        Structure structure;
        set_groups(structure, {{a, g, short_one}});
        Samples copies;
        Haplo_DB list;
        LogCapture log;
        EXPECT_EQ(copies.build_one_loci_sample(c.locus, source, structure, list, 0), 0);
        EXPECT_EQ(log.text(), too_large);
        ASSERT_EQ(copies.populations.item_count, c.copies_kept);
        // Without this check the index would be -1 in the cases that keep no copy.
        if (c.copies_kept) {
            EXPECT_STREQ(copies.populations[c.copies_kept - 1]->name.text, "G");
        }
    }
}

TEST(OneLocusCopies, CopyWithoutGeneCopiesEndsTheWork)
{
    Builder b;
    Samples source;
    // Its only entry is missing at the locus asked for, so its copy gets no gene copies at all.
    Population* empty = b.haplotypic(source, "Empty", {{{"?"}, 3}});
    Population* later = b.haplotypic(source, "Later", {{{"A"}, 3}});
    Structure structure;
    set_groups(structure, {{empty, later}});
    Samples copies;
    Haplo_DB list;
    LogCapture log;
    EXPECT_EQ(copies.build_one_loci_sample(0, source, structure, list, 0), 0);
    EXPECT_EQ(log.text(), "");
    // The empty copy stays in the list and Later is never reached. Unlike a locus beyond the data,
    // this stop writes nothing to the log.
    ASSERT_EQ(copies.populations.item_count, 1);
    EXPECT_EQ(describe_copy(*copies.populations[0]), "size 0 entries 0 unmerged 0 vector 0 | |");
}

// Every locus of a fixture project, prepared as the run's checks do, copied
// and given the rebuilt structure.
std::string copy_every_locus(Project& project)
{
    std::ostringstream out;
    Samples& samples = project.samples;
    const int loci = samples.populations[0]->num_loci();
    LogCapture log;
    // The loop runs one step past the last locus on purpose, so the golden text also records how
    // the copy stops at a locus that does not exist.
    for (int locus = 0; locus <= loci; ++locus) {
        // Copies and list are new for each locus, so the ids start again at h0 every time.
        Samples copies;
        Haplo_DB list;
        const int result = copies.build_one_loci_sample(locus, samples, project.structure, list, 0);
        out << "locus " << locus << ": result " << result << '\n' << log.text();
        // Emptied after each locus so that a report is written only under the locus that caused
        // it.
        log.clear();
        out << "  list:";
        for (int k = 0; k < list.definitions.item_count; ++k) {
            const HaploDef& d = *list.definitions[k];
            out << ' ' << d.id << '=' << d.data << '@' << d.label_index;
        }
        out << '\n';
        for (int s = 0; s < copies.populations.item_count; ++s) {
            const Population& q = *copies.populations[s];
            out << "  #" << q.number << " \"" << q.name << "\" " << describe_copy(q) << '\n';
        }
        // A structure is rebuilt only on a complete set of copies. After an early stop some
        // grouped samples may have no copy.
        if (result != 1) continue;
        Structure rebuilt;
        // EXPECT is used because a fatal ASSERT returns without a value and cannot stand in a
        // function that returns a string.
        EXPECT_EQ(rebuilt.build_one_loci_str(copies, project.structure), 1);
        out << rebuilt;
        // The groups point at the copies, so they are emptied before the copies themselves are
        // flushed.
        rebuilt.clear();
        copies.flush_populations();
    }
    return out.str();
}

TEST(OneLocusCopies, EveryLocusOfHaplotypicFixture)
{
    Project project;
    ASSERT_EQ(kavr_test::read_fixture_project(project, "dna_haplotypes"), 1);
    const char no_separator[1] = {'\0'};
    // The one-locus copy reads alleles, not the haplotype text, so each definition must have its
    // alleles in the project's database before anything is copied.
    for (int k = 0; k < project.haplotype_list.definitions.item_count; ++k)
        project.haplotype_list.definitions[k]->build_alleles(project.allele_db, no_separator, 0, 0.1);
    project.samples.set_allele_db(&project.allele_db);
    EXPECT_EQ(copy_every_locus(project), kavr_test::read_whole_file(prep_dir / "one_locus_dna_haplotypes.txt"));
}

TEST(OneLocusCopies, EveryLocusOfGenotypicFixture)
{
    Project project;
    ASSERT_EQ(kavr_test::read_fixture_project(project, "microsat_genotypes"), 1);
    Samples& samples = project.samples;
    // Keeps reports of the preparation steps out of the test output. copy_every_locus opens a
    // capture of its own inside this one for the text it compares.
    LogCapture quiet;
    samples.set_allele_db(&project.allele_db);
    samples.populations[0]->make_all_blanks(&project.profile.LocusSeparator);
    samples.genotypes_to_haplotypes(&project.profile.LocusSeparator);
    // The copies are only meaningful on data that passed the checks, so the test ends here if the
    // prepared fixture is refused.
    ASSERT_EQ(samples.verify_data(), 1);
    EXPECT_EQ(copy_every_locus(project), kavr_test::read_whole_file(prep_dir / "one_locus_microsat_genotypes.txt"));
}

}  // namespace
