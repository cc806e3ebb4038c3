// The AMOVA designs with the individual level: one population of individuals (among and within individuals,
// FIS), one group of populations (among populations, among individuals within populations, within
// individuals; FST, FIS, FIT) and several groups (four levels; FIS, FSC, FCT, FIT), with the FIS of every
// population and its test inside the test that moves gene copies among the individuals of each population.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <string>

#include "amova/amova_tests.h"
#include "output/result_pages.h"
#include "output/sum_stat.h"
#include "project/dist_mat.h"
#include "project/population.h"
#include "project/structure.h"

// ---------------------------------------------------------------------------------------------------------------
// Population-specific FIS

void Amova::write_amova_anchor(int level, settings& s, const my_string& name, const my_string& text)
{
    // The suffix is a fixed prefix plus the name, so AMOVA_FIS becomes "_amova_AMOVA_FIS"; the
    // text is passed on separately.
    const std::string suffix = std::string("_amova_") + name.text;
    html_add_result_doc(s, level, suffix.c_str(), text.text);
}

// A small analysis of variance for one population. With 20 gene copies, ssd = 14 and 5 within
// individuals: m = 10, Vw = 0.5, the mean square among individuals is 9 / 9 = 1, Vb = 0.25 and FIS
// = 0.25 / 0.75 = 0.33. With guarded set, an undefined quotient comes back as kNoFIS; otherwise
// the plain division result is returned.
double Amova::population_FIS(double gene_copies, double ssd, double within_individual_ssd, bool guarded)
{
    const double m = gene_copies * 0.5;
    const double Vw = within_individual_ssd / m;
    double Vb = 0.0;
    // A single individual has no degree of freedom among individuals. Vb then stays 0, which
    // avoids the division by m - 1 and gives an FIS of 0 if the individual's two copies differ.
    if (m > 1) Vb = ((ssd - within_individual_ssd) / (m - 1) - Vw) * 0.5;
    const double S = Vb + Vw;
    // A population without variation has S = 0, and one without gene copies gives 0 / 0 in Vw;
    // both end here when guarded.
    if (guarded && (S == 0.0 || std::isnan(S))) return kNoFIS;
    return Vb / S;
}

// Reads sums stored in the populations, so the sums within individuals and within populations must
// have been computed on the observed data first. The positions are those of pops at this moment
// and are the ones used by the counts.
void Amova::compute_population_FIS()
{
    for (int i = 0; i < P; ++i) {
        const Population* p = pops[i];
        pop_specific_FIS[i] = population_FIS(p->sample_size, p->within_ssd, p->within_individual_ssd, true);
    }
}

// Adds one permutation to the counts. The populations must already hold the sums of the permuted
// data, and the observed FIS values must be in place. Equal values count, in line with the heading
// "P(Rand FIS>=Obs FIS)" of the table.
void Amova::count_population_FIS(bool guarded)
{
    for (int i = 0; i < P; ++i) {
        const Population* p = pops[i];
        // A quotient 0/0 is not a number and never reaches the observed value.
        if (population_FIS(p->sample_size, p->within_ssd, p->within_individual_ssd, guarded) >=
            pop_specific_FIS[i])
            pop_FIS_counts[i] += 1.0;
    }
}

// Zero permutations selects the short table without P-values. Otherwise pop_FIS_counts must
// already have been divided by the number of permutations, because it is printed as it stands.
void Amova::print_population_FIS_table(int permutations)
{
    settings& s = *run_settings;
    if (!s.ResultStream) return;
    std::ostream& out = *s.ResultStream;
    write_amova_anchor(2, s, "AMOVA_FIS", "FIS per pop");
    const int w = population_name_width(*this);
    // Beside the name, the columns take 6 + 10 = 16 characters, and 25 more with the P-value
    // column, which gives 41.
    const std::string rule(static_cast<std::size_t>(w + (permutations ? 41 : 16)), '-');
    if (permutations)
        out << "\n-------------------------------------------------------"
            << "\nPopulation specific FIS indices (" << permutations << " permutations)\n";
    else
        out << "\n-------------------------------"
            << "\nPopulation specific FIS indices\n";
    out << rule << "\n";
    out.setf(std::ios::right);
    out << std::setw(6) << "Pop#" << std::setw(w) << "Name";
    if (permutations)
        out << std::setw(10) << "FIS" << std::setw(25) << "P(Rand FIS>=Obs FIS)\n";
    else
        out << std::setw(10) << "FIS\n";
    out << rule << "\n";
    // Rows follow the structure's lists, whose running position is the position in `pops` at set-up (the
    // test of populations among groups has reordered `pops` since).
    int row = 0;
    for (int g = 0; g < G; ++g)
        for (int m = 0; m < group_sizes[g]; ++m, ++row) {
            out.setf(std::ios::right | std::ios::showpoint);
            add_fixed(out);
            out << std::setw(6) << row + 1;
            write_name_cell(out, structure->Groups[g][m]->name, w);
            out << std::setw(10) << std::setprecision(5) << pop_specific_FIS[row];
            if (permutations) out << std::setw(20) << std::setprecision(6) << pop_FIS_counts[row];
            out << "\n";
        }
    out << rule << "\n\n";
}

// Treats the copies at positions 2i and 2i + 1 as individual i and adds up one distance per
// individual. It reads the current vector and changes no member, so the sums kept in the
// populations stay as they were.
double Amova::adjacent_pair_SSD() const
{
    const int individuals = static_cast<int>(total_gene_copies * 0.5);
    const int* v = gene_copy_vector;
    double sum = 0.0;
    // The first distance source that is present is used, in this order, with dist_mat as the last
    // resort. The branches sit outside the loops, so the choice is made once per call.
    if (allele_counts) {
        for (int i = 0; i < individuals; ++i) sum += allele_counts->distance(v[2 * i], v[2 * i + 1]);
    } else if (!whole_distances.empty()) {
        for (int i = 0; i < individuals; ++i) sum += whole_distances(v[2 * i], v[2 * i + 1]);
    } else if (square_distances) {
        // The square table is stored row by row. The row is widened before multiplying because the
        // product can pass the int range: row 50000 of 50000 starts at 2.5e9.
        const int rows = haplotype_rows();
        const double* square = square_distances.get();
        for (int i = 0; i < individuals; ++i)
            sum += square[static_cast<std::size_t>(v[2 * i]) * rows + v[2 * i + 1]];
    } else {
        for (int i = 0; i < individuals; ++i) sum += (*dist_mat)(v[2 * i], v[2 * i + 1]);
    }
    // The sum of squares of two copies is their distance divided by 2, so individuals with
    // distances 1, 0 and 3 contribute 2 in total.
    return sum * 0.5;
}

// Works on the gene copies as they are currently arranged, which lets the tests call it after each
// permutation.
double Amova::sum_of_population_SSDs()
{
    double sum = 0.0;
    for (int i = 0; i < P; ++i) sum += population_SSD(*pops[i]);
    return sum;
}

// Serves both designs that have populations and individuals. df_upper belongs to the level among
// individuals and df_lower to the level within them. A run leaves the gene copy vector and
// SSD_within_indiv in a permuted state, so callers refill the vector and keep their own copy of
// the observed sum.
int Amova::test_among_individuals(TestBench& bench, NullTest& test, MY_TArrayAsVector<double>& values,
                                  int df_upper, int df_lower)
{
    const bool population_FIS_test = run_settings->PopSpecificFIS != 0;
    // Counts start from 0 and the vector from the observed order, whatever an earlier test left in
    // them.
    std::fill(pop_FIS_counts, pop_FIS_counts + P, 0.0);
    fill_gene_copy_vector();
    return run_test(
        *this, bench, test, values, [&] { permute_gene_copies_among_individuals(); },
        [&] {
            const double within_indiv = compute_within_individual_SSD();
            const double w = sum_of_population_SSDs();
            // Comes after the two sums because it reads what they store in each population.
            if (population_FIS_test) count_population_FIS(false);
            // Equals half the difference of the two mean squares; the 2 is the number of gene
            // copies per individual.
            return (w - within_indiv) / (2 * df_upper) - within_indiv / (2 * df_lower);
        },
        permutations_ahead());
}

namespace {

// After the design's last test: the P-values of the population FIS test and their table.
void finish_population_FIS(Amova& a, int permutations)
{
    // Counts become proportions: 37 of 1000 permutations give 0.037. The division changes the
    // array in place, so it may happen only once per analysis.
    if (!a.run_settings->PopSpecificFIS) return;
    if (permutations != 0)
        for (int i = 0; i < a.P; ++i) a.pop_FIS_counts[i] /= permutations;
    if (a.print_results) a.print_population_FIS_table(permutations);
}

// Each design passes true for the indices it has computed. Value and flag are set together, and
// the other indices keep what they held before.
void store_fixation_indices(bool fis, bool fst, bool fsc, bool fct, bool fit, const AmovaData& d)
{
    if (!summary_statistics.GLOBAL_FSTAT) return;
    TSumStat& c = summary_statistics;
    if (fis) c.FIS = d.FIS, c.has_FIS = true;
    if (fst) c.FST = d.FST, c.has_FST = true;
    if (fsc) c.FSC = d.FSC, c.has_FSC = true;
    if (fct) c.FCT = d.FCT, c.has_FCT = true;
    if (fit) c.FIT = d.FIT, c.has_FIT = true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// One population of individuals

int Amova::AMOVA_1G_1P_I()
{
    const char* const name = "Amova::AMOVA_1G_1P_I()";
    settings& s = *run_settings;
    // N counts individuals here. Ten of them carry 20 gene copies, giving 9 degrees of freedom
    // among and 10 within, 19 in all. A single individual leaves 0 among and is refused.
    const int N1 = static_cast<int>(N) - 1;
    const int N2 = static_cast<int>(N);
    if (N1 == 0 || N2 == 0) {
        message_log.print_message(ERROR, name, 2);
        return 0;
    }
    // Each factor joins the division by the degrees of freedom with the halving in Va, so the test
    // computes the component with two products.
    const double among_factor = 1.0 / (2 * N1);
    const double within_factor = 1.0 / (2 * N2);

    // The vector has to be filled before either sum is taken, since both work on the gene copies
    // in it. The call after it sets SSD_within_indiv, which is subtracted below.
    fill_gene_copy_vector();
    compute_within_individual_SSD();
    SSD_total = population_SSD(*pops[0]);
    // The SSD among individuals sits in the slot of the level below the populations.
    SSD_within_pops = SSD_total - SSD_within_indiv;
    df_a = N1;
    df_b = N2;
    MSD_a = SSD_within_pops / N1;
    MSD_b = SSD_within_indiv / N2;
    Vb = MSD_b;
    // Ten individuals that all carry the same two different alleles, at distance 1, have a total
    // of 100 / 20 = 5 and 5 within individuals. That leaves 0 among, so Vb = 0.5, Va = -0.25 and
    // FIS = -0.25 / 0.25 = -1.
    Va = (MSD_a - MSD_b) * 0.5;
    Vtotal = Va + Vb;
    const bool total_was_zero = Vtotal == 0.0;
    if (total_was_zero) Vtotal = 1e-18;
    // Uses the sum of the components again and not Vtotal, which may have been replaced by 1e-18
    // just before.
    FIS = std::fabs(Va + Vb) > 0 ? Va / (Va + Vb) : 0.0;
    if (s.PopSpecificFIS) compute_population_FIS();

    std::ostream* batch = amova_batch_stream();
    if (print_results) {
        if (s.ResultStream) {
            write_amova_table(*s.ResultStream,
                              {{" Among\n individuals", 7, N1, SSD_within_pops, Va, " Va", "\n"},
                               {" Within\n individuals", 7, N2, SSD_within_indiv, Vb, " Vb", "\n"}},
                              static_cast<int>(2 * N - 1), SSD_total, Vtotal, total_was_zero, false, nullptr,
                              {{" Fixation Index     FIS : ", FIS}});
        }
        if (batch) {
            write_batch_fields(*batch, {N1, N2, 0, 0}, {Va, Vb, 0, 0, FIS, 0, 0, 0});
            batch_row_open = true;
        }
        // Prints the table without P-values when no permutations will run. Otherwise it waits for
        // finish_population_FIS after the tests, so that it appears once, with P-values.
        if ((num_permutations <= 0 || too_many_permutations(num_permutations)) && s.PopSpecificFIS)
            print_population_FIS_table(0);
    }

    store_figures(nullptr, pop_specific_FIS);
    if (num_permutations <= 0 || amova_tests_refused(*this, name)) return end_batch_row(batch);

    TestBench bench(*this, name);
    const int n = bench.permutations;
    MY_TArrayAsVector<double> values(n, 100);
    bench.empty_record_nulls(*results, 1);
    std::fill(pop_FIS_counts, pop_FIS_counts + P, 0.0);

    NullTest test(0, true, Va, 3.0f, "Va and FIS : P(rand. value > obs. value)  = ", name, &results->P_FIS,
                  &results->null_Va);
    if (!run_test(
            *this, bench, test, values, [&] { permute_gene_copies_among_individuals(); },
            [&] {
                // Computed first because the sum among individuals is what remains of the
                // population's total after it is subtracted, and because the FIS counts read the
                // populations after both sums.
                const double within = compute_within_individual_SSD();
                const double among = population_SSD(*pops[0]) - within;
                if (s.PopSpecificFIS) count_population_FIS(true);
                return among * among_factor - within * within_factor;
            },
            permutations_ahead()))
        return 0;

    // The second number is the P-value of FIS, in the same first place that FIS has among the
    // indices of this row.
    if (batch) *batch << "\t" << n << "\t" << results->P_FIS << "\t0\t0\t0";
    end_batch_row(batch);
    if (s.KeepNullDistrib) {
        const int statistics[1] = {0};
        const double observed[1] = {Va};
        print_histograms(*this, bench, statistics, observed, 1, 12);
    }
    finish_population_FIS(*this, n);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// One group of populations of individuals

int Amova::AMOVA_1G_P_I()
{
    const char* const name = "Amova::AMOVA_1G_P_I()";
    settings& s = *run_settings;
    // A stop request ends the analysis before any figure is computed or printed.
    if (s.StopFlag) return 0;
    // Two units are in use from here on: nT counts gene copies and weights the sums, N counts
    // individuals and sets the degrees of freedom.
    const double nT = total_gene_copies;

    // Four populations with 40 individuals give 3, 36 and 40, which add up to 79, one less than
    // the 80 gene copies.
    df_a = P - 1;
    df_b = static_cast<int>(N) - P;
    df_c = static_cast<int>(N);
    if (df_a == 0 || df_b == 0 || df_c == 0) {
        message_log.print_message(ERROR, name, 2);
        return 0;
    }

    fill_gene_copy_vector();
    compute_within_individual_SSD();
    double S2 = 0.0, T = 0.0, W = 0.0;
    for (int i = 0; i < P; ++i) {
        Population* p = pops[i];
        S2 += p->sample_size * p->sample_size;
        // The call has to precede the next line, which reads the pair_distance_sum it leaves in
        // the population. T collects the pairs inside populations here and those between
        // populations in the inner loop.
        T += population_pair_sum(*p);
        W += p->pair_distance_sum / p->sample_size;
        for (int j = i + 1; j < P; ++j) T += cross_pair_sum(*p, *pops[j]);
    }
    // Each level is the difference between two nested sums, T / nT, W and SSD_within_indiv, so the
    // three parts add up to T / nT.
    SSD_among_pops = T / nT - W;
    SSD_within_pops = W - SSD_within_indiv;
    SSD_total = SSD_among_pops + SSD_within_pops + SSD_within_indiv;
    MSD_a = SSD_among_pops / df_a;
    MSD_b = SSD_within_pops / df_b;
    MSD_c = SSD_within_indiv / df_c;
    // Counted in gene copies: 4 populations of 10 individuals have 20 copies each and give (80 -
    // 1600 / 80) / 3 = 20.
    n_first = (nT - S2 / nT) / df_a;
    Vc = MSD_c;
    Vb = (MSD_b - MSD_c) * 0.5;
    // The reference is the mean square among individuals and not the one within them, because
    // individuals are the units drawn from each population. The FST test moves whole individuals
    // for the same reason.
    Va = (MSD_a - MSD_b) / n_first;
    Vtotal = (Va + Vb) + Vc;
    const bool total_was_zero = !(std::fabs(Vtotal) > 0);
    if (!total_was_zero) {
        FST = Va / Vtotal;
        // The indices are tied by 1 - FIT = (1 - FIS) * (1 - FST), which holds while Vtotal and Vb
        // + Vc are not 0 and can be used to check a change here.
        FIT = (Va + Vb) / Vtotal;
    } else {
        FST = FIT = 0.0;
        Vtotal = 1e-18;
    }
    FIS = std::fabs(Vb + Vc) > 0 ? Vb / (Vb + Vc) : 0.0;
    if (s.PopSpecificFIS) compute_population_FIS();

    std::ostream* batch = amova_batch_stream();
    if (print_results) {
        if (s.ResultStream) {
            write_amova_table(
                *s.ResultStream,
                {{" Among\n populations", 7, df_a, SSD_among_pops, Va, " Va", "\n\n"},
                 {" Among\n individuals\n within\n populations", 7, df_b, SSD_within_pops, Vb, " Vb", "\n\n"},
                 {" Within\n individuals", 7, df_c, SSD_within_indiv, Vc, " Vc", "\n"}},
                static_cast<int>(nT - 1), SSD_total, Vtotal, total_was_zero, false, " Fixation Indices\n",
                {{"      FIS : ", FIS}, {"      FST : ", FST}, {"      FIT : ", FIT}});
        }
        store_fixation_indices(true, true, false, false, true, *this);
        if (batch) {
            write_batch_fields(*batch, {df_a, df_b, df_c, 0}, {Va, Vb, Vc, 0, FIT, FST, FIS, 0});
            batch_row_open = true;
        }
        if ((num_permutations <= 0 || too_many_permutations(num_permutations)) && s.PopSpecificFIS)
            print_population_FIS_table(0);
    }

    store_figures(nullptr, pop_specific_FIS);
    if (num_permutations <= 0 || amova_tests_refused(*this, name)) return end_batch_row(batch);
    // Checked after the figures are printed and stored, so an analysis too large for the tests
    // still delivers its estimates.
    if (too_many_to_permute()) {
        message_log.print_message(ERROR, "AMOVA_1G_P_I()", 3);
        return 0;
    }

    TestBench bench(*this, name);
    const int n = bench.permutations;
    MY_TArrayAsVector<double> values_b(n, 100);
    MY_TArrayAsVector<double> values_a(n, 100);
    MY_TArrayAsVector<double> values_c(n, 100);
    bench.empty_record_nulls(*results, 3);
    // The first test overwrites the member with values of permuted data, and the FST test needs
    // the observed one, so it is copied before any test starts.
    const double observed_within_indiv = SSD_within_indiv;

    // Vb and FIS: gene copies among the individuals of each population, with the population FIS test.
    NullTest test_b(1, true, Vb, 1.0f, "Vb and FIS : P(rand. value > obs. value)  = ", name, &results->P_FIS,
                    &results->null_Vb);
    if (!test_among_individuals(bench, test_b, values_b, df_b, df_c)) return 0;

    // Va and FST: whole individuals among the populations. Gene copies only change populations, so the sum
    // over all pairs stays the observed one, and so does the within-individual SSD.
    fill_gene_copy_vector();
    NullTest test_a(0, true, Va, 1.0f, "Va and FST : P(rand. value > obs. value)  = ", name, &results->P_FST,
                    &results->null_Va);
    test_a.missing_severity = ERROR;
    test_a.log_line_end = true;
    // Population sizes do not change when individuals move, so the observed effective size applies
    // to all permutations.
    const double n_observed = n_first;
    if (!run_test(
            *this, bench, test_a, values_a, [&] { permute_individuals_within_groups(); },
            [&] {
                // The sum within populations is the one quantity that must be recomputed. With T
                // and the sum within individuals fixed, the two upper levels follow by
                // subtraction.
                const double w = sum_of_population_SSDs();
                const double ssd_a = T / nT - w;
                const double ssd_b = w - observed_within_indiv;
                return (ssd_a / df_a - ssd_b / df_b) / n_observed;
            },
            permutations_ahead()))
        return 0;

    // The row is closed before the FIT test runs, so it carries the P-values of FST and FIS
    // followed by two zeros; P_FIT goes to the results record.
    if (batch) *batch << "\t" << n << "\t" << results->P_FST << "\t" << results->P_FIS << "\t0\t0";
    end_batch_row(batch);

    // Vc and FIT: gene copies among all populations; one distance per individual.
    fill_gene_copy_vector();
    NullTest test_c(2, false, Vc, 1.0f, "Vc and FIT : P(rand. value < obs. value)  = ", name, &results->P_FIT,
                    &results->null_Vc);
    // This form of run_test takes one function that permutes and returns the statistic. Vc depends
    // on nothing but the distance inside each individual, so no sums over populations are needed.
    if (!run_test(*this, bench, test_c, values_c,
            [&] {
                permute_gene_copies_within_groups();
                return adjacent_pair_SSD() / df_c;
            }))
        return 0;

    if (s.KeepNullDistrib) {
        const int statistics[3] = {0, 1, 2};
        const double observed[3] = {Va, Vb, Vc};
        print_histograms(*this, bench, statistics, observed, 3);
    }
    // The counts come from the first test. Neither of the later ones touches them, so they are
    // still intact at this point.
    finish_population_FIS(*this, n);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Groups of populations of individuals

int Amova::AMOVA_G_P_I()
{
    const char* const name = "Amova::AMOVA_G_P_I()";
    settings& s = *run_settings;
    const double nT = total_gene_copies;

    // With 2 groups, 6 populations and 60 individuals these are 1, 4, 54 and 60, together 119, one
    // less than the 120 gene copies.
    df_a = G - 1;
    df_b = P - G;
    df_c = static_cast<int>(N) - P;
    df_d = static_cast<int>(N);
    if (df_a == 0 || df_b == 0 || df_c == 0 || df_d == 0) {
        message_log.print_message(ERROR, name, 2);
        return 0;
    }

    // The matrix and the overall sum feed the loop and SSD_T. The vector must be filled before the
    // sum within individuals is taken from it.
    fill_population_SSD_matrix();
    compute_total_pair_sum();
    fill_gene_copy_vector();
    compute_within_individual_SSD();
    double S1 = 0.0, S2 = 0.0, S3 = 0.0, SSD_W = 0.0, groups_sum = 0.0, second = 0.0;
    for (int g = 0; g < G; ++g) {
        const double ng = group_gene_copies[g];
        double pair_sums = 0.0, squares = 0.0;
        for (int m = 0; m < group_sizes[g]; ++m) {
            const Population* p = group_pops[g][m];
            const double np = p->sample_size;
            for (int q = m; q < group_sizes[g]; ++q) pair_sums += pop_pair_sums(p->number, group_pops[g][q]->number);
            squares += np * np;
            // Each term equals np * np / ng - np * np / nT, so the total is S1 - S2 / nT, the same
            // numerator as n_second has in the design without individuals.
            second += np * np * (nT - ng) / (nT * ng);
            SSD_W += p->within_ssd;
        }
        group_ssd[g] = pair_sums / ng;
        groups_sum += group_ssd[g];
        S1 += squares / ng;
        S2 += squares;
        S3 += ng * ng;
    }
    const double SSD_T = total_pair_sum / nT;
    // Four nested sums, SSD_T, groups_sum, SSD_W and SSD_within_indiv, give the levels by
    // successive subtraction. A change to one of them therefore moves two neighbouring rows in
    // opposite directions.
    SSD_among_groups = SSD_T - groups_sum;
    SSD_among_pops = groups_sum - SSD_W;
    SSD_within_pops = SSD_W - SSD_within_indiv;
    SSD_total = SSD_among_groups + SSD_among_pops + SSD_within_pops + SSD_within_indiv;

    MSD_a = SSD_among_groups / df_a;
    MSD_b = SSD_among_pops / df_b;
    MSD_c = SSD_within_pops / df_c;
    MSD_d = SSD_within_indiv / df_d;
    // Balanced data show the meaning: 2 groups of 3 populations with 20 gene copies each give 20,
    // 20 and 60, the population size twice and then the group size.
    n_first = (nT - S1) / df_b;
    n_second = second / df_a;
    n_third = (nT - S3 / nT) / df_a;
    // Solved upwards from the lowest level. The halving reflects the two gene copies of an
    // individual, and Va removes the part of MSD_a due to the levels below, weighting Vb with
    // n_second because unequal sizes make it differ from n_first.
    Vd = MSD_d;
    Vc = (MSD_c - MSD_d) * 0.5;
    Vb = (MSD_b - MSD_c) / n_first;
    Va = (MSD_a - MSD_c - n_second * Vb) / n_third;
    Vtotal = Va + Vb + Vc + Vd;
    const bool total_was_zero = Vtotal == 0.0;
    if (!total_was_zero) {
        FCT = Va / Vtotal;
        // Va alone not 0 leaves nothing below the groups: FSC 0 then.
        const double below = Vb + Vc + Vd;
        FSC = below != 0.0 ? Vb / below : 0.0;
        FIT = (Va + Vb + Vc) / Vtotal;
    } else {
        FCT = FSC = FIT = 0.0;
        Vtotal = 1e-18;
    }
    FIS = std::fabs(Vc + Vd) > 0 ? Vc / (Vc + Vd) : 0.0;
    if (s.PopSpecificFIS) compute_population_FIS();

    std::ostream* batch = amova_batch_stream();
    if (print_results) {
        if (s.ResultStream) {
            // No blank line between the last two rows.
            write_amova_table(
                *s.ResultStream,
                {{" Among\n groups", 12, df_a, SSD_among_groups, Va, " Va", "\n\n"},
                 {" Among\n populations\n within\n groups", 12, df_b, SSD_among_pops, Vb, " Vb", "\n\n"},
                 {" Among\n individuals\n within\n populations", 7, df_c, SSD_within_pops, Vc, " Vc", "\n"},
                 {" Within\n individuals", 7, df_d, SSD_within_indiv, Vd, " Vd", "\n"}},
                static_cast<int>(nT - 1), SSD_total, Vtotal, total_was_zero, false, " Fixation Indices\n",
                {{"      FIS : ", FIS}, {"      FSC : ", FSC}, {"      FCT : ", FCT}, {"      FIT : ", FIT}});
        }
        // FST is not computed in this design, so its flag is false and an earlier value is left
        // alone.
        store_fixation_indices(true, false, true, true, true, *this);
        if (batch) {
            write_batch_fields(*batch, {df_a, df_b, df_c, df_d}, {Va, Vb, Vc, Vd, FIT, FCT, FSC, FIS});
            batch_row_open = true;
        }
        if ((num_permutations <= 0 || too_many_permutations(num_permutations)) && s.PopSpecificFIS)
            print_population_FIS_table(0);
    }

    store_figures(nullptr, pop_specific_FIS);
    if (num_permutations <= 0 || amova_tests_refused(*this, name)) return end_batch_row(batch);

    TestBench bench(*this, name);
    const int n = bench.permutations;
    MY_TArrayAsVector<double> values_d(n, 100);
    MY_TArrayAsVector<double> values_c(n, 100);
    MY_TArrayAsVector<double> values_b(n, 100);
    bench.empty_record_nulls(*results, 4);
    // The FIS test below replaces the member by permuted values, while the FSC test subtracts the
    // observed one.
    const double observed_within_indiv = SSD_within_indiv;

    // Vd and FIT: gene copies among all populations, from the observed vector; one distance per individual.
    NullTest test_d(3, false, Vd, 1.0f, "Vd and FIT : P(rand. value < obs. value)  = ", name, &results->P_FIT,
                    &results->null_Vd);
    // Runs first, while the vector still has the order given by the set-up; the later tests refill
    // it because each one leaves it shuffled.
    if (!run_test(*this, bench, test_d, values_d,
            [&] {
                permute_gene_copies_among_populations();
                return adjacent_pair_SSD() / df_d;
            }))
        return 0;
    if (log_stream) *log_stream << "\t\tPermuting Haplotypes among Individuals Within Populations. ... \n";

    // Vc and FIS: gene copies among the individuals of each population, with the population FIS test.
    NullTest test_c(2, true, Vc, 1.0f, "Vc and FIS : P(rand. value > obs. value)  = ", name, &results->P_FIS,
                    &results->null_Vc);
    if (!test_among_individuals(bench, test_c, values_c, df_c, df_d)) return 0;

    // Vb and FSC: whole individuals among the populations of each group; the groups' sums and the
    // within-individual SSD do not change.
    fill_gene_copy_vector();
    NullTest test_b(1, true, Vb, 1.0f, "Vb and FSC : P(rand. value > obs. value)  = ", name, &results->P_FSC,
                    &results->null_Vb);
    // Individuals move inside their group between populations of fixed size, so this coefficient
    // stays valid. The local copy keeps the statistic independent of the member, which the last
    // test overwrites.
    const double n_observed = n_first;
    if (!run_test(
            *this, bench, test_b, values_b, [&] { permute_individuals_within_groups(); },
            [&] {
                const double w = sum_of_population_SSDs();
                // The same as (MSD_b - MSD_c) / n_first, with groups_sum - w among populations and
                // w less the observed sum within individuals below them.
                return (groups_sum - w) / (df_b * n_observed) - (w - observed_within_indiv) / (df_c * n_observed);
            },
            permutations_ahead()))
        return 0;

    // Va and FCT: whole populations among groups, on the pair sums of the observed data.
    fill_gene_copy_vector();
    fill_population_SSD_matrix();
    NullTest test_a(0, true, Va, 1.0f, "Va and FCT : P(rand. value > obs. value)  = ", name, &results->P_FCT,
                    &results->null_Va);
    // Unlike in the design without individuals, the fixed part and the lower level differ: SSD_W
    // is everything within populations, SSD_within_pops just the share among individuals. Sizes
    // are in gene copies, so the units are nT and not N.
    const GroupingFigures figures{nT, SSD_T, SSD_W, SSD_within_pops, df_c, S2, true};
    // Placed last because it reorders pops and the group lists and overwrites n_first, n_second
    // and n_third.
    if (!test_populations_among_groups(*this, bench, test_a, figures)) return 0;

    // The order is FCT, FSC, FIS, FIT, whereas the indices earlier in the row start with FIT, so
    // the columns do not pair up by position.
    if (batch)
        *batch << "\t" << n << "\t" << results->P_FCT << "\t" << results->P_FSC << "\t" << results->P_FIS << "\t"
               << results->P_FIT;
    end_batch_row(batch);
    if (s.KeepNullDistrib) {
        const int statistics[4] = {0, 1, 2, 3};
        const double observed[4] = {Va, Vb, Vc, Vd};
        print_histograms(*this, bench, statistics, observed, 4);
    }
    // Works by position in the count array and not through pops, so the reordering by the last
    // test does not mix up the populations.
    finish_population_FIS(*this, n);
    return 1;
}
