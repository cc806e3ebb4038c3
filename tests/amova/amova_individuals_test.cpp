// The AMOVA designs with individuals and for genotypes of unknown phase on tiny data built in memory: the
// figures against a brute-force nested analysis over gene-copy pairs with the general coefficients of unequal
// sizes, the permutation P-values against exact enumeration, the population-specific FIS, and the edge cases
// of the designs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "amova/amova_tests.h"
#include "foundation/random.h"
#include "output/batch_streams.h"
#include "output/sum_stat.h"
#include "support/amova_world.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::AmovaWorld;
using Distance = std::vector<std::vector<double>>;
using Individuals = std::vector<std::pair<int, int>>;

// ---------------------------------------------------------------------------------------------------------------
// Brute force: the sums of squares from every pair of gene copies of every unit, the coefficient of each
// component in each mean square from the unit sizes, and the components solved from the bottom up.

struct Copy {
    // Index of the copy's haplotype in the distance matrix; copies with the same row are told
    // apart only by their units.
    int row;
    int unit[4];  // group, population, individual, the gene copy itself
};

// Result of the brute force. All vectors run from the top level down, and k is upper triangular: a
// mean square contains its own component and those below it, so entries with y < x stay 0.
struct Nested {
    std::vector<double> ssd;    // per component, topmost first; the last is within the lowest level
    std::vector<int> df;
    std::vector<double> sigma;
    std::vector<std::vector<double>> k;  // k[x][y]: coefficient of component y in mean square x
};

// `levels`: the levels of the design below the total (0 groups, 1 populations, 2 individuals), ending with 3.
Nested brute_nested(const std::vector<Copy>& copies, const std::vector<int>& levels, const Distance& d)
{
    // Level -1 stands for the total: every copy falls in the single unit 0, so the total needs no
    // case of its own below.
    auto unit_of = [](const Copy& c, int level) { return level < 0 ? 0 : c.unit[level]; };
    auto sizes = [&](int level) {
        std::map<int, double> n;
        for (const Copy& c : copies) n[unit_of(c, level)] += 1;
        return n;
    };
    // Sum of squares inside the units of a level: the distances of the unordered pairs sharing a
    // unit, divided by the unit's number of copies. Two copies at distance 1.5 give 1.5 / 2 =
    // 0.75. A unit of one copy has no pair and adds nothing, so level 3 yields 0.
    auto within = [&](int level) {
        std::map<int, double> n = sizes(level), sum;
        for (std::size_t i = 0; i < copies.size(); ++i)
            for (std::size_t j = i + 1; j < copies.size(); ++j)
                if (unit_of(copies[i], level) == unit_of(copies[j], level))
                    sum[unit_of(copies[i], level)] += d[copies[i].row][copies[j].row];
        double w = 0;
        for (const auto& [u, s] : sum) w += s / n[u];
        return w;
    };
    // The total is put above the given levels, so that row x always compares chain[x] with chain[x
    // + 1]. Levels {1, 2, 3} become {-1, 1, 2, 3} and give m = 3 components.
    std::vector<int> chain = {-1};
    chain.insert(chain.end(), levels.begin(), levels.end());
    const int m = static_cast<int>(chain.size()) - 1;
    Nested r;
    r.k.assign(m, std::vector<double>(m, 0.0));
    for (int x = 0; x < m; ++x) {
        // What the finer level no longer holds within its units is the variation among them. Since
        // level 3 has nothing within, the last entry is the whole sum of squares within the level
        // before it.
        r.ssd.push_back(within(chain[x]) - within(chain[x + 1]));
        // Degrees of freedom are the units gained by going one level down. With 2 groups, 4
        // populations, 14 individuals and 28 copies they are 1, 2, 10 and 14, which add up to 27.
        r.df.push_back(static_cast<int>(sizes(chain[x + 1]).size() - sizes(chain[x]).size()));
    }
    for (int x = 0; x < m; ++x)
        for (int y = x; y < m; ++y) {
            // Sum over the units v of component y of n_v^2 / n(unit of x + 1 holding v) - n_v^2 / n(unit of x).
            std::map<int, double> nv = sizes(chain[y + 1]), lower = sizes(chain[x + 1]), upper = sizes(chain[x]);
            // One copy stands for each unit of component y. Any will do, because the levels are
            // nested and all copies of a unit lie in the same larger units.
            std::map<int, const Copy*> any;
            for (const Copy& c : copies) any[unit_of(c, chain[y + 1])] = &c;
            double sum = 0;
            for (const auto& [v, n] : nv)
                sum += n * n / lower[unit_of(*any[v], chain[x + 1])] - n * n / upper[unit_of(*any[v], chain[x])];
            // Each level must split at least one unit of the level above, since its degrees of
            // freedom are the divisor here. For individuals of two copies the last coefficient is
            // 1: each copy adds 1 - 1/2, so N individuals add N, over N degrees of freedom.
            r.k[x][y] = sum / r.df[x];
        }
    r.sigma.assign(m, 0.0);
    // Back substitution: the lowest mean square depends on its own component alone, so it is
    // solved first, and each level above subtracts the components already found. Going downwards
    // would read components that are still 0. Negative components are kept as they are.
    for (int x = m - 1; x >= 0; --x) {
        double ms = r.ssd[x] / r.df[x];
        for (int y = x + 1; y < m; ++y) ms -= r.k[x][y] * r.sigma[y];
        r.sigma[x] = ms / r.k[x][x];
    }
    return r;
}

// Populations of individuals in groups (population indices per group), as gene copies with their units.
std::vector<Copy> copies_of(const std::vector<Individuals>& pops, const std::vector<std::vector<int>>& groups)
{
    std::vector<Copy> copies;
    // Both counters run on across populations and groups. Restarting them would merge individuals
    // of different populations, as units are compared by number alone without their parents.
    int individual = 0, copy = 0;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (int p : groups[g])
            for (const auto& [a, b] : pops[p]) {
                // The two copies of an individual share its number but get different copy numbers,
                // and the population keeps its index in `pops` whatever the order of the groups.
                copies.push_back({a, {static_cast<int>(g), p, individual, copy++}});
                copies.push_back({b, {static_cast<int>(g), p, individual, copy++}});
                ++individual;
            }
    return copies;
}

// Symmetric matrix with entries between 0.1 and 3. With `diagonal` set, a row is also at a
// positive distance from itself, so pairs of identical haplotypes contribute and the diagonal of
// the matrix is tested too.
Distance random_distance(std::mt19937& draw, int rows, bool diagonal)
{
    std::uniform_real_distribution<double> u(0.1, 3.0);
    Distance d(rows, std::vector<double>(rows, 0.0));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j <= i; ++j) d[i][j] = d[j][i] = (i == j && !diagonal) ? 0.0 : u(draw);
    return d;
}

// Loads the same data into the program's structures that copies_of turns into gene copies for the
// brute force. Populations are added group after group, so their numbers in the world can differ
// from their indices in `pops`: groups {1, 3} and {0, 2} store pop1, pop3, pop0, pop2 as 0 to 3.
void build_world(AmovaWorld& world, const std::vector<Individuals>& pops, const std::vector<std::vector<int>>& groups,
                 const Distance& d)
{
    const int rows = static_cast<int>(d.size());
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j <= i; ++j) world.set_distance(i, j, d[i][j]);
    std::vector<std::vector<int>> numbered;
    for (const auto& g : groups) {
        numbered.emplace_back();
        for (int p : g) {
            // The count before the addition is the number the next population will get, so it has
            // to be read first.
            numbered.back().push_back(world.samples.populations.item_count);
            world.add_individuals("pop" + std::to_string(p), pops[p]);
        }
    }
    world.set_groups(numbered);
}

// The tolerance is relative for expected values above 1 and absolute, 1e-12, below, so that
// components close to 0 do not demand an impossible precision.
void expect_relative(double actual, double expected, const std::string& what)
{
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

// Rows are drawn with replacement, so homozygotes and repeated haplotypes occur. The two draws of
// one individual may be evaluated in either order, which at most swaps its two copies and leaves
// the analysis the same.
std::vector<Individuals> random_individuals(std::mt19937& draw, const std::vector<int>& sizes, int rows)
{
    std::vector<Individuals> pops;
    for (int size : sizes) {
        pops.emplace_back();
        for (int i = 0; i < size; ++i)
            pops.back().emplace_back(static_cast<int>(draw() % rows), static_cast<int>(draw() % rows));
    }
    return pops;
}

// The FIS of one population alone: the brute force of one population of individuals.
double brute_population_FIS(const Individuals& individuals, const Distance& d)
{
    const Nested r = brute_nested(copies_of({individuals}, {{0}}), {2, 3}, d);
    // sigma[0] is the component among individuals and sigma[1] the one within them. At least two
    // individuals are needed, as the first has N - 1 degrees of freedom, and some variation, or
    // the ratio is 0 / 0.
    return r.sigma[0] / (r.sigma[0] + r.sigma[1]);
}

// The unequal sizes 3, 5, 2 and 4 make the coefficients non-integer, so a formula that holds only
// for balanced data would fail. The odd trials add distances of rows to themselves. Each design is
// built in a world of its own from the same populations.
TEST(AmovaIndividuals, FiguresAgreeWithABruteForceNestedAnalysisOnRandomNonIntegerMatrices)
{
    std::mt19937 draw(2718);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        const int rows = 5;
        const Distance d = random_distance(draw, rows, trial % 2 == 1);
        const std::vector<Individuals> pops = random_individuals(draw, {3, 5, 2, 4}, rows);

        // Design 2: the first population alone.
        {
            AmovaWorld world(rows);
            world.run_settings.PopSpecificFIS = 1;
            build_world(world, pops, {{0}}, d);
            amova_results record;
            const auto amova = world.run(record);
            // Only population 0 is named in the groups, so the brute force ignores the others just
            // as the world does, which never receives them.
            const Nested b = brute_nested(copies_of(pops, {{0}}), {2, 3}, d);
            ASSERT_EQ(amova->design, 2);
            EXPECT_EQ(amova->df_a, b.df[0]);
            EXPECT_EQ(amova->df_b, b.df[1]);
            // In this design the top level is the one among individuals, so the sum named within
            // populations is compared with the first brute-force entry.
            expect_relative(amova->SSD_within_pops, b.ssd[0], "SSD among individuals");
            expect_relative(amova->SSD_within_indiv, b.ssd[1], "SSD within individuals");
            expect_relative(amova->Va, b.sigma[0], "Va");
            expect_relative(amova->Vb, b.sigma[1], "Vb");
            expect_relative(amova->FIS, b.sigma[0] / (b.sigma[0] + b.sigma[1]), "FIS");
            expect_relative(record.pop_specific_FIS.slots[0], brute_population_FIS(pops[0], d), "population FIS");
            // Three individuals carry six gene copies, hence 5.
            EXPECT_EQ(record.total.df, 2 * 3 - 1);
        }
        // Design 4: one group of four populations.
        {
            AmovaWorld world(rows);
            world.run_settings.PopSpecificFIS = 1;
            build_world(world, pops, {{0, 1, 2, 3}}, d);
            amova_results record;
            const auto amova = world.run(record);
            const Nested b = brute_nested(copies_of(pops, {{0, 1, 2, 3}}), {1, 2, 3}, d);
            ASSERT_EQ(amova->design, 4);
            // With 4 populations, 14 individuals and 28 copies both sides should be {3, 10, 14}.
            EXPECT_EQ(std::vector<int>({amova->df_a, amova->df_b, amova->df_c}), b.df);
            expect_relative(amova->SSD_among_pops, b.ssd[0], "SSD among populations");
            expect_relative(amova->SSD_within_pops, b.ssd[1], "SSD among individuals");
            expect_relative(amova->SSD_within_indiv, b.ssd[2], "SSD within individuals");
            expect_relative(amova->n_first, b.k[0][0], "n");
            expect_relative(amova->Va, b.sigma[0], "Va");
            expect_relative(amova->Vb, b.sigma[1], "Vb");
            expect_relative(amova->Vc, b.sigma[2], "Vc");
            const double total = b.sigma[0] + b.sigma[1] + b.sigma[2];
            expect_relative(amova->FST, b.sigma[0] / total, "FST");
            expect_relative(amova->FIT, (b.sigma[0] + b.sigma[1]) / total, "FIT");
            // FIS leaves out the component among populations, while FIT and FST are shares of the
            // full total.
            expect_relative(amova->FIS, b.sigma[1] / (b.sigma[1] + b.sigma[2]), "FIS");
            for (int p = 0; p < 4; ++p)
                expect_relative(record.pop_specific_FIS.slots[p], brute_population_FIS(pops[p], d),
                                "population FIS " + std::to_string(p));
        }
        // Design 6: groups {1, 3} and {0, 2}, numbered group after group.
        {
            const std::vector<std::vector<int>> groups = {{1, 3}, {0, 2}};
            AmovaWorld world(rows);
            world.run_settings.PopSpecificFIS = 1;
            build_world(world, pops, groups, d);
            amova_results record;
            const auto amova = world.run(record);
            const Nested b = brute_nested(copies_of(pops, groups), {0, 1, 2, 3}, d);
            ASSERT_EQ(amova->design, 6);
            EXPECT_EQ(std::vector<int>({amova->df_a, amova->df_b, amova->df_c, amova->df_d}), b.df);
            // The figures are gathered from the top level down, the order of the brute force, so
            // that one loop can compare both.
            const double ssd[4] = {amova->SSD_among_groups, amova->SSD_among_pops, amova->SSD_within_pops,
                                   amova->SSD_within_indiv};
            const double v[4] = {amova->Va, amova->Vb, amova->Vc, amova->Vd};
            for (int x = 0; x < 4; ++x) {
                expect_relative(ssd[x], b.ssd[x], "SSD " + std::to_string(x));
                expect_relative(v[x], b.sigma[x], "component " + std::to_string(x));
            }
            // Only three coefficients need comparing, as those of the individuals are always 2 and
            // those of the gene copies 1. Here the populations hold 10 and 8 copies in one group,
            // 6 and 4 in the other, so n = (18 - 164/18 + 10 - 52/10) / 2, about 6.844, and n'' =
            // 28 - 424/28, about 12.857.
            expect_relative(amova->n_third, b.k[0][0], "n''");
            expect_relative(amova->n_second, b.k[0][1], "n'");
            expect_relative(amova->n_first, b.k[1][1], "n");
            const double total = b.sigma[0] + b.sigma[1] + b.sigma[2] + b.sigma[3];
            expect_relative(amova->FCT, b.sigma[0] / total, "FCT");
            expect_relative(amova->FSC, b.sigma[1] / (b.sigma[1] + b.sigma[2] + b.sigma[3]), "FSC");
            expect_relative(amova->FIT, (b.sigma[0] + b.sigma[1] + b.sigma[2]) / total, "FIT");
            expect_relative(amova->FIS, b.sigma[2] / (b.sigma[2] + b.sigma[3]), "FIS");
            expect_relative(record.rows[3].ssd, b.ssd[3], "record row 4");
            EXPECT_EQ(record.total.df, 2 * 14 - 1);
            // Rows of the FIS follow the structure: group {1, 3} first.
            expect_relative(record.pop_specific_FIS.slots[0], brute_population_FIS(pops[1], d), "FIS of pop1");
            // The structure order is 1, 3, 0, 2, so the last slot belongs to population 2.
            expect_relative(record.pop_specific_FIS.slots[3], brute_population_FIS(pops[2], d), "FIS of pop2");
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Permutation P-values against exact enumeration

void expect_within_four_se(double p, double exact, int n)
{
    // Standard error of a share estimated from n independent draws: for 1/3 and 100172 draws it is
    // about 0.0015, so 0.006 is allowed. The added 1e-12 covers an exact value of 0 or 1, where
    // the standard error vanishes.
    const double se = std::sqrt(exact * (1 - exact) / n);
    EXPECT_NEAR(p, exact, 4 * se + 1e-12) << "exact " << exact;
}

// The three pairings of four gene copies into two individuals.
std::vector<Individuals> pairings(const std::vector<int>& c)
{
    // The first copy is paired with each of the others in turn. Identical copies are still treated
    // as distinct, so {0, 0, 1, 2} gives the pairing (0,1), (0,2) twice, which keeps all three
    // equally likely.
    return {{{c[0], c[1]}, {c[2], c[3]}}, {{c[0], c[2]}, {c[1], c[3]}}, {{c[0], c[3]}, {c[1], c[2]}}};
}

// Gene copies are shuffled among the individuals of their own population, so each population takes
// one of 3 pairings independently of the other and the joint outcomes are 3 x 3 = 9. The share of
// them whose component among individuals reaches the observed one is the exact P-value for FIS.
TEST(AmovaIndividuals, GeneCopiesAmongIndividualsMatchTheir9PairingsAndEachPopulationItsFIS)
{
    const Distance d = {{0, 1.5, 2.25, 0.75}, {1.5, 0, 1.25, 2.5}, {2.25, 1.25, 0, 1.75}, {0.75, 2.5, 1.75, 0}};
    const std::vector<Individuals> pops = {{{0, 0}, {1, 2}}, {{3, 1}, {3, 2}}};
    const std::vector<std::vector<int>> one_group = {{0, 1}};
    const double observed = brute_nested(copies_of(pops, one_group), {1, 2, 3}, d).sigma[1];
    const double fis[2] = {brute_population_FIS(pops[0], d), brute_population_FIS(pops[1], d)};
    int at_least = 0, total = 0;
    int fis_at_least[2] = {0, 0};
    for (const Individuals& first : pairings({0, 0, 1, 2}))
        for (const Individuals& second : pairings({3, 1, 3, 2})) {
            const double vb = brute_nested(copies_of({first, second}, one_group), {1, 2, 3}, d).sigma[1];
            ++total;
            // Outcomes equal to the observed one count as reaching it, and the margin keeps
            // rounding from dropping such ties. With these distances 5 of the 9 do, giving 5/9.
            if (vb > observed || std::fabs(vb - observed) < 1e-10) ++at_least;
        }
    // Each population is judged on its own three pairings. In the first only the observed pairing,
    // with its homozygote {0, 0}, reaches the observed FIS, so the share is 1/3; in the second all
    // three do, so it is 1.
    for (int p = 0; p < 2; ++p)
        for (const Individuals& pairing : pairings(p == 0 ? std::vector<int>{0, 0, 1, 2} : std::vector<int>{3, 1, 3, 2}))
            if (brute_population_FIS(pairing, d) >= fis[p]) ++fis_at_least[p];
    ASSERT_EQ(total, 9);
    const double exact = static_cast<double>(at_least) / total;
    // An exact value close to 0 or 1 could be matched by a test that hardly permutes anything, so
    // the data must give both outcomes often enough.
    ASSERT_GT(exact, 0.05);
    ASSERT_LT(exact, 0.95);

    AmovaWorld world(4);
    build_world(world, pops, one_group, d);
    world.run_settings.NumPermutationsAMOVA = 100000;
    world.run_settings.PopSpecificFIS = 1;
    // Seeding just before the run fixes the sequence of permutations, so the comparison below
    // gives the same result at each execution.
    int seed = -41;
    kavr::ran3_seed(&seed);
    amova_results record;
    world.run(record);
    // For 100000 requested permutations the null distribution holds 100172 values, and this count,
    // not the request, sets the standard errors below.
    ASSERT_EQ(record.null_Vb.item_count, 100172);
    expect_within_four_se(record.P_FIS, exact, 100172);
    // The populations' P-values, from the table with tests: the share of their own three pairings.
    const std::string text = world.result.str();
    const std::size_t table = text.find("P(Rand FIS>=Obs FIS)");
    ASSERT_NE(table, std::string::npos) << text;
    // From the heading of the P-value column the search goes to the dashed rule below it and then
    // to the end of that rule, so that reading starts at the first population's row.
    std::istringstream rows(text.substr(text.find('\n', text.find("\n--", table + 1) + 1)));
    for (int p = 0; p < 2; ++p) {
        int number = 0;
        std::string name;
        double shown_fis = 0, p_value = 0;
        rows >> number >> name >> shown_fis >> p_value;
        EXPECT_EQ(number, p + 1);
        // The table shows five decimals, so the figure read back may be off by half a unit of the
        // last one.
        EXPECT_NEAR(shown_fis, fis[p], 5e-6);
        expect_within_four_se(p_value, fis_at_least[p] / 3.0, 100172);
    }
}

// Whole individuals are moved here, as their gene copies cannot be exchanged separately. Six
// individuals fill three populations of two in 6! / (2! 2! 2!) = 90 ways; if they may not leave
// their group, only the four of the first group move, in 4! / (2! 2!) = 6 ways.
TEST(AmovaUnphased, IndividualsAmongPopulationsMatchTheir90AndWithinGroupsTheir6Assignments)
{
    // Six individuals of unknown phase in three populations of two; groups {1, 2} and {3}.
    const Distance d = {{0, 1.5, 2.25, 0.75}, {1.5, 0, 1.25, 2.5}, {2.25, 1.25, 0, 1.75}, {0.75, 2.5, 1.75, 0}};
    const Individuals all = {{0, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 3}, {1, 3}};
    const std::vector<std::vector<int>> groups = {{0, 1}, {2}};
    // Turns an ordering into populations: positions 0 and 1 fill the first, 2 and 3 the second, 4
    // and 5 the third.
    auto split = [&](const std::vector<int>& order) {
        std::vector<Individuals> pops(3);
        for (int i = 0; i < 6; ++i) pops[i / 2].push_back(all[order[i]]);
        return pops;
    };
    // Without the individual level: populations of gene copies.
    auto components = [&](const std::vector<Individuals>& pops) {
        return brute_nested(copies_of(pops, groups), {0, 1, 3}, d).sigma;
    };
    const std::vector<double> observed = components(split({0, 1, 2, 3, 4, 5}));
    // The two tests look at opposite tails: FST is significant when the component within
    // populations is seldom as low as observed, FSC when the one among populations within groups
    // is seldom as high.
    int vc_at_most = 0, vc_total = 0, vb_at_least = 0, vb_total = 0;
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    do {
        // The order of two individuals inside a population does not matter, so only ascending
        // pairs are kept, which leaves 720 / 8 = 90 orderings. The `continue` still goes through
        // the loop condition and so advances to the next permutation.
        if (order[0] > order[1] || order[2] > order[3] || order[4] > order[5]) continue;
        const std::vector<double> v = components(split(order));
        ++vc_total;
        if (v[2] < observed[2] || std::fabs(v[2] - observed[2]) < 1e-10) ++vc_at_most;
        // Within groups: the last population keeps its two individuals.
        if (std::min(order[4], order[5]) == 4) {
            ++vb_total;
            if (v[1] > observed[1] || std::fabs(v[1] - observed[1]) < 1e-10) ++vb_at_least;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    ASSERT_EQ(vc_total, 90);
    ASSERT_EQ(vb_total, 6);

    AmovaWorld world(4);
    build_world(world, split({0, 1, 2, 3, 4, 5}), groups, d);
    // Unknown phase together with no individual level selects design 8, which is checked against
    // the brute force with levels {0, 1, 3}.
    world.samples.profile.GameticPhase = 0;
    world.run_settings.IncludeIndividualLevel = 0;
    world.run_settings.NumPermutationsAMOVA = 100000;
    int seed = -77;
    kavr::ran3_seed(&seed);
    amova_results record;
    const auto amova = world.run(record);
    ASSERT_EQ(amova->design, 8);
    expect_relative(amova->Vc, observed[2], "Vc");
    expect_relative(amova->Vb, observed[1], "Vb");
    expect_within_four_se(record.P_FST, vc_at_most / 90.0, 100172);
    expect_within_four_se(record.P_FSC, vb_at_least / 6.0, 100172);
    EXPECT_EQ(record.results_code, 5);
}

// ---------------------------------------------------------------------------------------------------------------
// Edge cases

// Individuals of two distinct rows alternating over the population, so that every level varies.
Individuals mixed(int count, int first, int second)
{
    Individuals out;
    // The first copy changes with period 2 and the second with period 3, so heterozygotes and
    // homozygotes both appear: mixed(4, 1, 2) gives {2, 1}, {1, 2}, {2, 2}, {1, 1}.
    for (int i = 0; i < count; ++i) out.emplace_back(i % 2 ? first : second, i % 3 ? second : first);
    return out;
}

// All different haplotypes are at distance 1 and a haplotype is at 0 from itself, so sums of
// squares merely count differing pairs.
const Distance kUnit = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}};

// Holds what the checks read after run_edge returns. The report and the log are copied out as text
// because the world and the log capture end with that function.
struct EdgeRun {
    std::unique_ptr<Amova> amova;
    amova_results record;
    std::string text;
    std::string log;
};

// Runs one design on the unit distances with the population FIS switched on. The optional names
// replace the default ones in world order and so have to be set after the populations exist.
std::unique_ptr<EdgeRun> run_edge(const std::vector<Individuals>& pops, const std::vector<std::vector<int>>& groups,
                                  int permutations, const std::vector<std::string>& names = {})
{
    auto run = std::make_unique<EdgeRun>();
    AmovaWorld world(3);
    build_world(world, pops, groups, kUnit);
    for (std::size_t i = 0; i < names.size(); ++i) world.samples.populations[static_cast<int>(i)]->name = names[i].c_str();
    world.run_settings.NumPermutationsAMOVA = permutations;
    world.run_settings.PopSpecificFIS = 1;
    int seed = -5;
    kavr::ran3_seed(&seed);
    // The capture must be in place before the run, or its messages would be missed.
    kavr_test::LogCapture log;
    run->amova = world.run(run->record);
    run->text = world.result.str();
    run->log = log.text();
    return run;
}

// The row of the population FIS table that begins with the population's number.
std::string fis_row(const std::string& text, int number)
{
    std::smatch m;
    const std::regex row("\n +" + std::to_string(number) + " +[^\n]*\n");
    // The search starts at the last heading of the FIS table, because other tables of the report
    // may also have rows that begin with the same number. A missing row gives an empty string,
    // which fails the comparison with the expected text.
    const std::size_t table = text.rfind("Population specific FIS indices");
    std::string rest = text.substr(table == std::string::npos ? 0 : table);
    return std::regex_search(rest, m, row) ? m.str().substr(1) : "";
}

TEST(AmovaIndividuals, EdgeCasesOfTheDesignsAndOfThePopulationFIS)
{
    {
        SCOPED_TRACE("two populations of 10 individuals");
        // Two populations, 20 individuals and 40 copies give 2 - 1, 20 - 2 and 40 - 20 degrees of
        // freedom, and 39 in all.
        const auto r = run_edge({mixed(10, 0, 1), mixed(10, 1, 2)}, {{0, 1}}, 0);
        EXPECT_EQ(r->amova->design, 4);
        EXPECT_EQ(std::vector<int>({r->record.rows[0].df, r->record.rows[1].df, r->record.rows[2].df}),
                  std::vector<int>({1, 18, 20}));
        EXPECT_EQ(r->record.total.df, 39);
        EXPECT_NE(r->text.find(" Total           39"), std::string::npos);
    }
    {
        SCOPED_TRACE("two groups of two populations of 5");
        // The same 20 individuals split over four populations in two groups: 2 - 1, 4 - 2, 20 - 4
        // and 40 - 20.
        const auto r = run_edge({mixed(5, 0, 1), mixed(5, 1, 2), mixed(5, 0, 2), mixed(5, 2, 1)}, {{0, 1}, {2, 3}}, 0);
        EXPECT_EQ(r->amova->design, 6);
        EXPECT_EQ(std::vector<int>({r->record.rows[0].df, r->record.rows[1].df, r->record.rows[2].df,
                                    r->record.rows[3].df}),
                  std::vector<int>({1, 2, 16, 20}));
        EXPECT_EQ(r->record.total.df, 39);
    }
    {
        SCOPED_TRACE("every individual homozygous");
        const auto r = run_edge({{{0, 0}, {1, 1}, {0, 0}}, {{2, 2}, {1, 1}, {2, 2}}}, {{0, 1}}, 20);
        EXPECT_EQ(r->record.rows[3].ssd, 0.0);
        // Without any difference inside individuals their component is 0, so the component among
        // individuals is the whole denominator. No permutation can bring the component within
        // individuals below 0, hence the P-value of 0 for FIT.
        EXPECT_EQ(r->record.FIS, 1.0);
        EXPECT_NE(r->text.find("Vc and FIT : P(rand. value < obs. value)  =  0.00000"), std::string::npos) << r->text;
    }
    {
        SCOPED_TRACE("one individual: design 2 refuses it");
        // A single individual leaves 1 - 1 = 0 degrees of freedom among individuals. The run must
        // log the refusal, print no table and record no population FIS, rather than divide by
        // zero.
        const auto r = run_edge({{{0, 1}}}, {{0}}, 20);
        EXPECT_EQ(r->amova->design, 2);
        EXPECT_NE(r->log.find("ill-defined genetic structure"), std::string::npos);
        EXPECT_EQ(r->text.find("AMOVA design and results"), std::string::npos);
        EXPECT_EQ(r->record.results_code, 6);
        EXPECT_EQ(r->record.pop_specific_FIS.item_count, 0);
    }
    {
        SCOPED_TRACE("populations of one individual and a monomorphic one in a group");
        // A population that cannot vary shows -9.99999 in place of an FIS, whether it has one
        // homozygote or several. The single heterozygote in pop0 does have a difference within it
        // and shows 0. The expected rows include their spacing and line end, so the layout is
        // checked as well.
        const auto r = run_edge({{{0, 1}}, {{2, 2}}, {{0, 0}, {0, 0}}, mixed(4, 1, 2)}, {{0, 1, 2, 3}}, 20);
        ASSERT_EQ(r->amova->design, 4);
        EXPECT_EQ(fis_row(r->text, 1), "     1      pop0   0.00000            1.000000\n");
        EXPECT_EQ(fis_row(r->text, 2), "     2      pop1  -9.99999            0.000000\n");
        EXPECT_EQ(fis_row(r->text, 3), "     3      pop2  -9.99999            0.000000\n");
        EXPECT_EQ(r->record.pop_specific_FIS.slots[1], -9.99999);
    }
    {
        SCOPED_TRACE("a monomorphic population alone: design 2 counts its -9.99999");
        const auto r = run_edge({{{1, 1}, {1, 1}, {1, 1}}}, {{0}}, 20);
        EXPECT_NE(r->text.find("             P(rand. value = obs. value)  =  1.00000"), std::string::npos);
        EXPECT_EQ(fis_row(r->text, 1), "     1      pop0  -9.99999            1.000000\n");
    }
    for (int permutations : {0, 20}) {
        SCOPED_TRACE("a name of 20 characters");
        const auto r = run_edge({mixed(3, 0, 1), mixed(3, 1, 2)}, {{0, 1}}, permutations, {"twenty characters!!!", "b"});
        // The rule under which the heading stands has to cover the P-value columns when there are
        // tests, so it is 63 characters wide with permutations and 38 without.
        const std::string rule(permutations ? 63 : 38, '-');
        EXPECT_NE(r->text.find("\n" + rule + "\n  Pop#"), std::string::npos) << r->text;
        EXPECT_NE(r->text.find("  Pop#                  Name"), std::string::npos);
    }
}

// The faults mended in the shared code hold for the designs with individuals and of unknown phase.
TEST(AmovaIndividuals, UnwritableFilesAndACancellingTotalInTheDesignsWithIndividualsAndOfUnknownPhase)
{
    struct Case {
        int phase, individual_level, design;
        const char* first_row;
        Distance d;
        std::vector<Individuals> pops;
        std::vector<std::vector<int>> groups;
    };
    // Distances of rows to themselves that make the components cancel to a total of exactly 0.
    const Case cases[] = {
        {1, 1, 4, " populations      1", {{3, 0, 0}, {0, 0, 0}, {0, 0, 4}}, {{{1, 1}, {2, 1}}, {{1, 0}, {0, 0}}},
         {{0, 1}}},
        {0, 0, 8, " groups           1", {{0, 0, 0}, {0, 3, 0}, {0, 0, 0}},
         {{{0, 2}, {2, 2}}, {{2, 2}, {0, 0}}, {{1, 1}, {1, 2}}, {{0, 0}, {0, 1}}}, {{0, 1}, {2, 3}}}};
    // Worked by hand, the first case has mean squares -1.125, 0.375 and 0.375, so Va = (-1.125 -
    // 0.375) / 4 = -0.375, Vb = 0 and Vc = 0.375. The second gives -0.140625, -0.046875 and
    // 0.1875. These are exact binary fractions, so both totals are 0 without any rounding residue.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        kavr_test::TempFolder folder;
        AmovaWorld world(3);
        build_world(world, c.pops, c.groups, c.d);
        world.samples.profile.GameticPhase = c.phase;
        world.run_settings.IncludeIndividualLevel = c.individual_level;
        world.run_settings.NumPermutationsAMOVA = 10;
        world.run_settings.KeepNullDistrib = 1;
        // The folder `missing` is never created, so files next to this result name cannot be
        // opened and the failure is real.
        std::snprintf(world.run_settings.ResultFileName, sizeof world.run_settings.ResultFileName, "%s",
                      folder.at("missing/result.htm").c_str());
        global_streams.AmovaResFlag = 1;
        std::ofstream* saved = global_streams.AmovaResStream;
        auto* stream = new std::ofstream(folder.at("amovares.sum"));
        // The batch stream is a global shared with the rest of the program, so the test lends it a
        // file of its own and keeps the former pointer.
        global_streams.AmovaResStream = stream;
        amova_results record;
        kavr_test::LogCapture log;
        const auto amova = world.run(record);
        // The former stream is put back before the first assertion, since a failing ASSERT leaves
        // the test at once and later tests would inherit a deleted stream.
        global_streams.AmovaResStream = saved;
        global_streams.AmovaResFlag = 0;
        // Deleting the stream flushes and closes the file, so the read further down sees all that
        // was written.
        delete stream;

        ASSERT_EQ(amova->design, c.design);
        // The zero total is recorded as 1e-18, and the table shows N.A. from the first row on
        // where shares of that total would stand.
        EXPECT_EQ(record.total.component, 1e-18);
        const std::size_t row = world.result.str().find(c.first_row);
        ASSERT_NE(row, std::string::npos) << world.result.str();
        EXPECT_NE(world.result.str().find("N.A.", row), std::string::npos);
        EXPECT_NE(log.text().find("\t\tThe null distribution could not be written to file : \"" +
                                  folder.at("missing/result.va") + "\"\n"),
                  std::string::npos)
            << log.text();
        EXPECT_EQ(log.text().find("Results in file"), std::string::npos);
        // Ten requested permutations give 12 values in the null distribution, and the same number
        // must appear as a field of the batch line.
        EXPECT_EQ(record.null_Va.item_count, 12);
        const std::string batch = kavr_test::TempFolder::read(folder.at("amovares.sum"));
        EXPECT_NE(batch.find("\t12\t"), std::string::npos) << batch;
        EXPECT_EQ(batch.back(), '\n');
    }
}

}  // namespace
