// The AMOVA designs whose units are gene copies: one group of populations (components among and within
// populations, FST) and several groups (among groups, among populations within groups, within populations;
// FSC, FST, FCT), each with its table, summary statistics, batch row, results record and permutation tests.
// The designs with individuals and with genotypes of unknown phase have their entry points here too.
#include <algorithm>
#include <iomanip>
#include <memory>
#include <string>

#include "amova/amova_tests.h"
#include "foundation/markup_escape.h"
#include "output/citations.h"
#include "output/sum_stat.h"
#include "project/dist_mat.h"
#include "project/population.h"

namespace {

const std::string kRule(70, '-');

void write_heading_and_references(std::ostream& out)
{
    out << "\n--------------------------\n"
        << "AMOVA design and results :\n"
        << "--------------------------\n\n";
    References references;
    out << "Reference: <i>" << references.reference_text_of_citation_key("Excoffier_et_al_1992") << "</i>"
        << std::endl;
    out << "           <i>" << references.reference_text_of_citation_key("Weir_Cockerham_1984") << "</i>"
        << std::endl;
    out << "           <i>" << references.reference_text_of_citation_key("Weir_1996") << "</i>" << std::endl;
    out << kRule << "\n"
        << " Source of                  Sum of      Variance         Percentage\n"
        << " variation      d.f.        squares     components       of variation\n"
        << kRule << "\n";
    out.setf(std::ios::showpoint | std::ios::right);
    add_fixed(out);
}

// A percentage cell. A total variance of exactly 0 stands as 1e-18 in the figures; a component that is not 0
// then has no percentage to show.
void write_percentage(std::ostream& out, double percentage, double component, bool total_was_zero)
{
    if (total_was_zero && component != 0.0)
        out << std::setw(17) << "N.A.";
    else
        out << std::setw(17) << std::setprecision(2) << percentage;
}

void write_component_row(std::ostream& out, int df_width, int df, double ssd, double component,
                         const char* name)
{
    out << std::setw(df_width) << df << std::setw(15) << std::setprecision(3) << ssd << std::setw(15)
        << std::setprecision(5) << component << name;
}

// Empties a record's null distribution with room for the test's values.
void prepare_record_null(MY_TArrayAsVector<double>& values, int n) { values.Reallocate(n); }

}  // namespace

int Amova::AMOVA_1G_P_H()
{
    const char* const name = "Amova::AMOVA_1G_P_H()";
    settings& s = *run_settings;
    const TriMat& d = *dist_mat;

    df_a = P - G;
    df_b = static_cast<int>(N) - P;
    if (df_a == 0 || df_b == 0) {
        message_log.print_message(ERROR, name, 2);
        return 0;
    }

    double T = 0.0;
    double S2 = 0.0;
    SSD_within_pops = 0.0;
    for (int i = 0; i < P; ++i) {
        Population* p = pops[i];
        p->ComputePairDistanceSum(d);
        T += p->pair_distance_sum;
        SSD_within_pops += p->within_ssd;
        S2 += p->sample_size * p->sample_size;
        for (int j = i + 1; j < P; ++j) T += p->ComputeCrossSSD(*pops[j], d);
    }
    SSD_among_pops = T / N - SSD_within_pops;
    SSD_total = SSD_among_pops + SSD_within_pops;
    MSD_a = SSD_among_pops / df_a;
    MSD_b = SSD_within_pops / df_b;
    n_first = (N - S2 / N) / df_a;
    Vb = MSD_b;
    Va = (MSD_a - MSD_b) / n_first;
    Vtotal = Va + Vb;

    const bool total_was_zero = Vtotal == 0.0;
    if (total_was_zero) {
        Vtotal = 1e-18;
        FST = 0.0;
        std::fill(pop_specific_FST, pop_specific_FST + P, 0.0);
    } else {
        FST = Va / Vtotal;
        if (s.PopSpecificFST)
            for (int i = 0; i < P; ++i) {
                const Population* p = pops[i];
                pop_specific_FST[i] =
                    ((MSD_a - (p->within_ssd * N / df_b) / p->sample_size) / n_first) / Vtotal;
            }
    }

    std::ostream* batch = amova_batch_stream();
    if (print_results) {
        if (s.ResultStream) {
            std::ostream& out = *s.ResultStream;
            write_heading_and_references(out);
            out << " Among\n populations";
            write_component_row(out, 7, df_a, SSD_among_pops, Va, " Va");
            write_percentage(out, Va / Vtotal * 100, Va, total_was_zero);
            out << "\n\n Within\n populations";
            write_component_row(out, 7, df_b, SSD_within_pops, Vb, " Vb");
            write_percentage(out, Vb / Vtotal * 100, Vb, total_was_zero);
            out << "\n" << kRule << "\n";
            out << " Total" << std::setw(13) << static_cast<int>(N - 1) << std::setw(15) << std::setprecision(3)
                << SSD_total << std::setw(15) << std::setprecision(5) << Vtotal << "\n";
            out << kRule << "\n";
            out << " Fixation Index      FST : " << std::setw(12) << std::setprecision(5) << FST << "\n";
            out << kRule << std::endl;
        }
        if (summary_statistics.GLOBAL_FSTAT) {
            summary_statistics.has_FST = true;
            summary_statistics.FST = FST;
        }
        if (batch) {
            *batch << df_a << "\t" << df_b << "\t0\t0\t" << Va << "\t" << Vb << "\t0\t0\t" << FST << "\t0\t0\t0";
            batch_row_open = true;
        }
        if (s.PopSpecificFST && s.ResultStream) {
            std::ostream& out = *s.ResultStream;
            int longest = 0;
            for (int i = 0; i < P; ++i) longest = std::max(longest, pops[i]->name.length);
            const int w = std::max(longest + 2, 10);
            const std::string rule(static_cast<std::size_t>(w + 16), '-');
            out << "\n-------------------------------"
                << "\nPopulation specific FST indices\n"
                << rule << "\n";
            out.setf(std::ios::right);
            out << std::setw(6) << "Pop#" << std::setw(w) << "Name" << std::setw(10) << "FST\n";
            out << rule << "\n";
            out.setf(std::ios::showpoint);
            add_fixed(out);
            for (int i = 0; i < P; ++i) {
                // Padded by the name as shown, so that an escaped character keeps the column in place.
                const my_string& shown = pops[i]->name;
                const std::string padding(static_cast<std::size_t>(std::max(w - shown.length, 0)), ' ');
                out << std::setw(6) << i + 1 << padding << html_escape(shown.text) << std::setw(10) << std::setprecision(5) << pop_specific_FST[i] << "\n";
            }
            out << rule << "\n\n";
        }
    }

    const amova_row rows[4] = {{df_a, SSD_among_groups, Va},
                               {df_b, SSD_among_pops, Vb},
                               {df_c, SSD_within_pops, Vc},
                               {df_d, SSD_within_indiv, Vd}};
    const double indices[5] = {FST, FSC, FCT, FIT, FIS};
    const double no_p_values[5] = {};
    results->store(rows, {static_cast<int>(N - 1), SSD_total, Vtotal}, indices, no_p_values, pop_specific_FST,
                   nullptr, nullptr, P);

    if (num_permutations <= 0) return end_batch_row(batch);

    TestBench bench(*this, name);
    make_square_distances();
    const int n = bench.permutations;
    MY_TArrayAsVector<double> values(n, 100);
    prepare_record_null(results->null_Va, n);

    NullTest test(0, true, Va, 3.0f, "Va and FST : P(rand. value > obs. value)  = ",
                 name, &results->P_FST, &results->null_Va);
    const double scale_a = df_a * n_first;
    const double scale_b = df_b * n_first;
    const int done = run_permutations(
        *this, bench, test,
        [&] {
            permute_gene_copies_within_groups();
            double within = 0.0;
            for (int i = 0; i < P; ++i) within += population_SSD(*pops[i]);
            const double among = SSD_total - within;
            return among / scale_a - within / scale_b;
        },
        [&](double x) { return append_value(values, x) && append_value(results->null_Va, x); });
    if (!done) return 0;
    values.Sort();
    if (!finish_test(*this, bench, test, &values, nullptr)) return 0;

    if (batch) *batch << "\t" << n << "\t" << results->P_FST << "\t0\t0\t0";
    end_batch_row(batch);
    if (s.KeepNullDistrib) {
        const int statistics[1] = {0};
        const double observed[1] = {Va};
        print_histograms(*this, bench, statistics, observed, 1);
    }
    return 1;
}

int Amova::AMOVA_G_P_H()
{
    const char* const name = "Amova::AMOVA_G_P_H()";
    settings& s = *run_settings;

    df_a = G - 1;
    df_b = P - G;
    df_c = static_cast<int>(N) - P;
    if (df_a == 0 || df_b == 0 || df_c == 0) {
        message_log.print_message(ERROR, name, 2);
        return 0;
    }

    fill_population_SSD_matrix();
    compute_total_pair_sum();
    const double T = total_pair_sum;
    double S1 = 0.0, S2 = 0.0, S3 = 0.0;
    SSD_within_pops = 0.0;
    for (int g = 0; g < G; ++g) {
        const double ng = group_gene_copies[g];
        double pair_sums = 0.0;
        double squares = 0.0;
        for (int m = 0; m < group_sizes[g]; ++m) {
            const Population* p = group_pops[g][m];
            for (int q = m; q < group_sizes[g]; ++q) pair_sums += pop_pair_sums(p->number, group_pops[g][q]->number);
            squares += p->sample_size * p->sample_size;
            SSD_within_pops += p->pair_distance_sum / p->sample_size;
        }
        group_ssd[g] = pair_sums / ng;
        S1 += squares / ng;
        S2 += squares;
        S3 += ng * ng;
    }
    double W = 0.0;
    for (int g = 0; g < G; ++g) W += group_ssd[g];
    SSD_among_groups = T / N - W;
    SSD_among_pops = W - SSD_within_pops;
    SSD_total = SSD_among_groups + SSD_among_pops + SSD_within_pops;

    MSD_a = SSD_among_groups / df_a;
    MSD_b = SSD_among_pops / df_b;
    MSD_c = SSD_within_pops / df_c;
    n_first = (N - S1) / df_b;
    n_second = (S1 - S2 / N) / df_a;
    n_third = (N - S3 / N) / df_a;
    Vc = MSD_c;
    Vb = (MSD_b - Vc) / n_first;
    Va = (MSD_a - Vc - n_second * Vb) / n_third;
    Vtotal = Va + Vb + Vc;

    const bool total_was_zero = !(std::fabs(Vtotal) > 0);
    if (!total_was_zero) {
        FST = (Va + Vb) / Vtotal;
        FCT = Va / Vtotal;
    } else {
        FST = 0.0;
        FCT = 0.0;
        Vtotal = 1e-18;
    }
    FSC = std::fabs(Vb + Vc) > 0 ? Vb / (Vb + Vc) : 0.0;

    std::ostream* batch = amova_batch_stream();
    if (print_results) {
        if (s.ResultStream) {
            std::ostream& out = *s.ResultStream;
            write_heading_and_references(out);
            out << " Among\n groups";
            write_component_row(out, 12, df_a, SSD_among_groups, Va, " Va");
            write_percentage(out, 100 * Va / Vtotal, Va, total_was_zero);
            out << "\n\n Among\n populations\n within\n groups";
            write_component_row(out, 12, df_b, SSD_among_pops, Vb, " Vb");
            write_percentage(out, 100 * Vb / Vtotal, Vb, total_was_zero);
            out << "\n\n Within\n populations";
            write_component_row(out, 7, df_c, SSD_within_pops, Vc, " Vc");
            write_percentage(out, 100 * Vc / Vtotal, Vc, total_was_zero);
            out << "\n" << kRule << "\n";
            out << " Total" << std::setw(13) << static_cast<int>(N - 1) << std::setw(15) << std::setprecision(3)
                << SSD_total << std::setw(15) << std::setprecision(5) << Vtotal << "\n"
                << kRule << "\n";
            out << " Fixation Indices\n"
                << "      FSC : " << std::setw(12) << FSC << "\n"
                << "      FST : " << std::setw(12) << FST << "\n"
                << "      FCT : " << std::setw(12) << FCT << "\n";
            out << kRule << std::endl;
        }
        if (summary_statistics.GLOBAL_FSTAT) {
            summary_statistics.FSC = FSC;
            summary_statistics.has_FSC = true;
            summary_statistics.FST = FST;
            summary_statistics.has_FST = true;
            summary_statistics.FCT = FCT;
            summary_statistics.has_FCT = true;
        }
        if (batch) {
            *batch << df_a << "\t" << df_b << "\t" << df_c << "\t0\t" << Va << "\t" << Vb << "\t" << Vc << "\t0\t"
                   << FCT << "\t" << FSC << "\t" << FST << "\t0";
            batch_row_open = true;
        }
    }

    const amova_row rows[4] = {{df_a, SSD_among_groups, Va}, {df_b, SSD_among_pops, Vb}, {df_c, SSD_within_pops, Vc},
                               {}};
    const double indices[5] = {FST, FSC, FCT, 0.0, 0.0};
    const double no_p_values[5] = {};
    results->store(rows, {static_cast<int>(N - 1), SSD_total, Vtotal}, indices, no_p_values, nullptr, nullptr,
                   nullptr, P);

    if (num_permutations <= 0) return end_batch_row(batch);

    TestBench bench(*this, name);
    make_square_distances();
    const int n = bench.permutations;
    MY_TArrayAsVector<double> values_c(n, 100);
    MY_TArrayAsVector<double> values_b(n, 100);
    prepare_record_null(results->null_Va, n);
    prepare_record_null(results->null_Vb, n);
    prepare_record_null(results->null_Vc, n);
    auto within_sum = [&] {
        double sum = 0.0;
        for (int i = 0; i < P; ++i) sum += population_SSD(*pops[i]);
        return sum;
    };

    // Vc and FST: gene copies among all populations, from the observed vector left by the set-up.
    NullTest test_c(2, false, Vc, 1.0f, "Vc and FST : P(rand. value < obs. value)  = ",
                 name, &results->P_FST, &results->null_Vc);
    if (!run_permutations(
            *this, bench, test_c,
            [&] {
                permute_gene_copies_among_populations();
                return within_sum() / df_c;
            },
            [&](double x) { return append_value(values_c, x) && append_value(results->null_Vc, x); }))
        return 0;
    values_c.Sort();
    if (!finish_test(*this, bench, test_c, &values_c, nullptr)) return 0;

    // Vb and FSC: gene copies among the populations of each group; W does not change.
    fill_gene_copy_vector();
    NullTest test_b(1, true, Vb, 1.0f, "Vb and FSC : P(rand. value > obs. value)  = ",
                 name, &results->P_FSC, &results->null_Vb);
    const double n_observed = n_first;
    if (!run_permutations(
            *this, bench, test_b,
            [&] {
                permute_gene_copies_within_groups();
                const double S = within_sum();
                return (W - S) / (df_b * n_observed) - S / (df_c * n_observed);
            },
            [&](double x) { return append_value(values_b, x) && append_value(results->null_Vb, x); }))
        return 0;
    values_b.Sort();
    if (!finish_test(*this, bench, test_b, &values_b, nullptr)) return 0;

    // Va and FCT: whole populations among groups. The pair sums M stay those of the observed data; one block
    // holds every configuration met.
    fill_gene_copy_vector();
    std::unique_ptr<FloatsAndPops[]> records(new (std::nothrow) FloatsAndPops[static_cast<std::size_t>(n)]);
    std::unique_ptr<int[]> orders(new (std::nothrow) int[static_cast<std::size_t>(n) * static_cast<std::size_t>(P)]);
    MY_TIArrayAsVector<FloatsAndPops> configurations(n, 100);
    configurations.owns_items = 0;
    if (!records || !orders) {
        message_log.print_message(ERROR, "AMOVA::..__PERMUTE", 0);
        return 0;
    }
    NullTest test_a(0, true, Va, 1.0f, "Va and FCT : P(rand. value > obs. value)  = ",
                 name, &results->P_FCT, &results->null_Va);
    const double SSD_within = SSD_within_pops;
    int recorded = 0;
    if (!run_permutations(
            *this, bench, test_a,
            [&] {
                shuffle_populations();
                rebuild_group_lists();
                double S1g = 0.0, S3g = 0.0, Wg = 0.0;
                for (int g = 0; g < G; ++g) {
                    double ng = 0.0, squares = 0.0, pair_sums = 0.0;
                    for (int m = 0; m < group_sizes[g]; ++m) {
                        const Population* p = group_pops[g][m];
                        ng += p->sample_size;
                        squares += p->sample_size * p->sample_size;
                        for (int q = m; q < group_sizes[g]; ++q)
                            pair_sums += pop_pair_sums(p->number, group_pops[g][q]->number);
                    }
                    group_gene_copies[g] = ng;
                    Wg += pair_sums / ng;
                    S1g += squares / ng;
                    S3g += ng * ng;
                }
                n_first = (N - S1g) / df_b;
                n_second = (S1g - S2 / N) / df_a;
                n_third = (N - S3g / N) / df_a;
                const double ssd_a = SSD_total - Wg;
                const double ssd_b = Wg - SSD_within;
                return ssd_a / (df_a * n_third) - n_second * ssd_b / (n_first * n_third * df_b) +
                       (n_second - n_first) * SSD_within / (n_first * n_third * df_c);
            },
            [&](double x) {
                FloatsAndPops& record = records[recorded];
                record.set(x, P, pops, orders.get() + static_cast<std::size_t>(recorded) * P);
                ++recorded;
                return configurations.Add(&record) != 0 && append_value(results->null_Va, x);
            }))
        return 0;
    configurations.Sort();
    if (!finish_test(*this, bench, test_a, nullptr, &configurations)) return 0;

    if (batch)
        *batch << "\t" << n << "\t" << results->P_FCT << "\t" << results->P_FSC << "\t" << results->P_FST
               << "\t0";
    end_batch_row(batch);
    if (s.KeepNullDistrib) {
        const int statistics[3] = {0, 1, 2};
        const double observed[3] = {Va, Vb, Vc};
        print_histograms(*this, bench, statistics, observed, 3);
    }
    return 1;
}

// Designs with individuals and with genotypes of unknown phase: not built yet; they compute nothing.
int Amova::AMOVA_1G_1P_I() { return 0; }
int Amova::AMOVA_1G_P_I() { return 0; }
int Amova::AMOVA_G_P_I() { return 0; }
int Amova::AMOVA_1G_P_H_unphased() { return 0; }
int Amova::AMOVA_G_P_H_unphased() { return 0; }

// Haplotypes estimated by EM are not analysed: the record keeps its zeros.
int Amova::AMOVA_1G_P_H_EM() { return 1; }
int Amova::AMOVA_G_P_H_EM() { return 1; }
