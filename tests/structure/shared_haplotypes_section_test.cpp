// Haplotype classes at distance 0 and their frequency tables, and the merge of a class within each sample:
// classes against the connected components of a matrix whose zeros are transitive, entries counted once where
// zeros are not transitive, the report showing the merge's classes, every pattern of zeros among five
// definitions, and two samples that list a pair of a class in opposite orders.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "project/samples.h"
#include "support/golden.h"

namespace {

const std::string kGolden = std::string(KAVR_TEST_DATA) + "/structure/";

// Definitions h1.. with their matrix (rows in list order, zeros where `same` says) and samples of counts.
struct Classes {
    Haplo_DB list;
    DistMat matrix;
    Samples samples;
    std::ostringstream out;

    Classes(int n, const std::function<bool(int, int)>& same, const std::vector<std::vector<int>>& counts)
    {
        matrix.set_label_count(n);
        for (int i = 0; i < n; ++i) {
            auto* d = new HaploDef;
            d->id = ("h" + std::to_string(i + 1)).c_str();
            d->data = std::string(6, static_cast<char>('A' + i % 4)).c_str();
            d->label_index = i;
            list.definitions.Add(d);
            for (int j = 0; j < i; ++j) matrix(i, j) = same(i, j) ? 0.0 : 1.0;
        }
        for (std::size_t s = 0; s < counts.size(); ++s) {
            auto* p = new Population;
            p->name = ("sample " + std::to_string(s + 1)).c_str();
            double size = 0.0;
            for (std::size_t k = 0; k + 1 < counts[s].size(); k += 2) {
                p->haplotypes.Add(new PHaploDef(list.definitions[counts[s][k]], counts[s][k + 1]));
                size += counts[s][k + 1];
            }
            p->sample_size = size;
            samples.populations.Add(p);
        }
    }

    // The report of the classes the merge uses.
    std::vector<int> print()
    {
        const std::vector<int> classes = Samples::haplotype_classes(matrix, list);
        samples.print_out_haplo_cl(out, matrix, list, classes.data());
        return classes;
    }
};

TEST(SharedHaplotypeClasses, ClassesOfTransitiveZerosAreComponents)
{
    const std::vector<std::vector<int>> partitions = {
        {0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 2, 2}, {3, 1, 3, 0, 1, 3}};
    for (const auto& group : partitions) {
        Classes c(6, [&](int i, int j) { return group[i] == group[j]; }, {{0, 1}});
        c.print();
        // Components by union-find over the zero elements.
        std::vector<int> parent(6);
        std::iota(parent.begin(), parent.end(), 0);
        std::function<int(int)> root = [&](int x) { return parent[x] == x ? x : parent[x] = root(parent[x]); };
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < i; ++j)
                if (c.matrix(i, j) == 0.0) parent[root(i)] = root(j);
        int components = 0;
        for (int i = 0; i < 6; ++i) components += root(i) == i;
        EXPECT_EQ(c.samples.num_distinct_haplotypes, components);
    }
}

// h1 = h2 and h2 = h3 but h1 != h3: h3 opens a class of its own and each entry counts once, in its own class, so
// every column adds up to its sample size. Long and short names, a sample without entries.
TEST(SharedHaplotypeClasses, TablesCountEachEntryOnce)
{
    Classes c(4, [](int i, int j) { return (i == 1 && j == 0) || (i == 2 && j == 1); },
              {{0, 3, 1, 1, 2, 2}, {2, 4, 3, 1}, {}});
    c.list.definitions[3]->id = "a_rather_long_haplotype_name";
    c.print();
    EXPECT_EQ(c.samples.num_distinct_haplotypes, 3);
    EXPECT_EQ(c.out.str(), kavr_test::golden_text(kGolden + "shared_classes.txt", c.out.str()));
}

// h3 = h1 and h3 = h2 but h1 != h2: h3 is reported in the class the merge puts it in, h2's, and the report's
// counts are those the merged samples hold.
TEST(SharedHaplotypeClasses, ReportShowsTheMergedClasses)
{
    Classes c(3, [](int i, int) { return i == 2; }, {{0, 1, 1, 2, 2, 4}, {2, 3}});
    const std::vector<int> classes = c.print();
    EXPECT_EQ(classes, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(c.samples.num_distinct_haplotypes, 2);
    EXPECT_EQ(c.out.str(), kavr_test::golden_text(kGolden + "shared_classes_intransitive.txt", c.out.str()));
    c.samples.merge_identical_haplotypes(c.out, c.matrix, c.list, classes.data());
    const Population& first = *c.samples.populations[0];
    ASSERT_EQ(first.haplotypes.item_count, 2);
    EXPECT_EQ(first.haplotypes[0]->count, 1);
    EXPECT_EQ(first.haplotypes[1]->definition, c.list.definitions[1]);
    EXPECT_EQ(first.haplotypes[1]->count, 6);
}

// Every pattern of zeros among five definitions: no class holds two definitions that differ, and a sample holding
// each definition once keeps after the merge one entry per reported class.
TEST(SharedHaplotypeClasses, NoClassHoldsDefinitionsThatDiffer)
{
    const int n = 5;
    std::vector<std::pair<int, int>> pairs;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) pairs.emplace_back(i, j);
    for (unsigned pattern = 0; pattern < (1U << pairs.size()); ++pattern) {
        auto same = [&](int i, int j) {
            for (std::size_t p = 0; p < pairs.size(); ++p)
                if (pairs[p] == std::make_pair(i, j)) return ((pattern >> p) & 1U) != 0;
            return false;
        };
        Classes c(n, same, {{0, 1, 1, 1, 2, 1, 3, 1, 4, 1}});
        const std::vector<int> classes = c.print();
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (classes[i] == classes[j]) {
                    ASSERT_TRUE(same(i, j)) << pattern << ": " << i << " " << j;
                }
        c.samples.merge_identical_haplotypes(c.out, c.matrix, c.list, classes.data());
        ASSERT_EQ(c.samples.populations[0]->haplotypes.item_count, c.samples.num_distinct_haplotypes) << pattern;
    }
}

// The pair h1 = h2 listed in opposite orders by two samples: both keep one entry of h1, the class's own
// definition; the totals come from the samples.
TEST(SharedHaplotypeClasses, MergeKeepsTheClassDefinition)
{
    Classes c(3, [](int i, int j) { return i == 1 && j == 0; }, {{1, 2, 0, 1}, {0, 4, 1, 3, 2, 5}});
    const int classes[3] = {0, 0, 2};
    c.samples.merge_identical_haplotypes(c.out, c.matrix, c.list, classes);
    const Population& first = *c.samples.populations[0];
    const Population& second = *c.samples.populations[1];
    ASSERT_EQ(first.haplotypes.item_count, 1);
    EXPECT_EQ(first.haplotypes[0]->definition, c.list.definitions[0]);
    EXPECT_EQ(first.haplotypes[0]->count, 3);
    EXPECT_EQ(first.unmerged_entry_count, 2);
    EXPECT_EQ(first.entry_count, 1);
    ASSERT_EQ(second.haplotypes.item_count, 2);
    EXPECT_EQ(second.haplotypes[0]->definition, c.list.definitions[0]);
    EXPECT_EQ(second.haplotypes[0]->count, 7);
    EXPECT_EQ(second.haplotypes[1]->definition, c.list.definitions[2]);
    EXPECT_EQ(c.list.definitions[0]->total_count, 10);
    EXPECT_EQ(c.list.definitions[1]->total_count, 0);
    EXPECT_EQ(c.list.definitions[2]->total_count, 5);
    EXPECT_EQ(c.out.str(), "");
}

}  // namespace
