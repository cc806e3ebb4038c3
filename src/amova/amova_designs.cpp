// The AMOVA designs whose units are gene copies: one group of populations (components among and within
// populations, FST) and several groups (among groups, among populations within groups, within populations;
// FSC, FST, FCT), each with its table, summary statistics, batch row, results record and permutation tests.
// Genotypes of unknown phase take the same designs with tests that move whole individuals. The result text,
// batch fields and the test of populations among groups shared with the designs with individuals are here.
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
#include "project/structure.h"

// Seventy dashes cover a table row: the last label line with its degrees of freedom takes 19
// columns, then come 15 for the sum of squares, 15 for the component, 3 for its name and 17 for
// the percentage, 69 in all.
const std::string kTableRule(70, '-');

namespace {

// The heading, the three references and the head of the table; leaves fixed, show-point and right set.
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
    out << kTableRule << "\n"
        << " Source of                  Sum of      Variance         Percentage\n"
        << " variation      d.f.        squares     components       of variation\n"
        << kTableRule << "\n";
    // Stream flags persist after the call, so the rows and index lines that follow depend on this
    // state and set nothing but width and precision themselves.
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

// The width passed for the degrees of freedom completes the last line of the label to 19 columns:
// " populations" has 12 characters and takes 7, " groups" has 7 and takes 12. A new label needs a
// width chosen the same way, or its columns shift.
void write_component_row(std::ostream& out, int df_width, int df, double ssd, double component, const char* name)
{
    out << std::setw(df_width) << df << std::setw(15) << std::setprecision(3) << ssd << std::setw(15)
        << std::setprecision(5) << component << name;
}

}  // namespace

// Prints the complete table from figures already computed. The caller passes the total after
// replacing a zero by 1e-18, together with the flag that records the replacement, since the zero
// can no longer be recognised from the value.
void write_amova_table(std::ostream& out, std::initializer_list<TableRow> rows, int total_df, double ssd_total,
                       double total, bool total_was_zero, bool percent_last, const char* heading,
                       std::initializer_list<IndexLine> indices)
{
    write_heading_and_references(out);
    for (const TableRow& r : rows) {
        out << r.label;
        write_component_row(out, r.df_width, r.df, r.ssd, r.component, r.name);
        // Both expressions give the same percentage in exact arithmetic but round differently, so
        // the flag can decide a last printed digit. Merging them could change results that now
        // print identically.
        write_percentage(out, percent_last ? r.component / total * 100 : 100 * r.component / total, r.component,
                         total_was_zero);
        out << r.after;
    }
    out << kTableRule << "\n";
    // The 6 characters of the label plus 13 reach the same column 19 at which the degrees of
    // freedom end in the rows above.
    out << " Total" << std::setw(13) << total_df << std::setw(15) << std::setprecision(3) << ssd_total
        << std::setw(15) << std::setprecision(5) << total << "\n";
    out << kTableRule << "\n";
    // A design with a single index passes null here and puts the whole wording into the label of
    // its index line.
    if (heading) out << heading;
    for (const IndexLine& line : indices) out << line.label << std::setw(12) << std::setprecision(5) << line.value << "\n";
    out << kTableRule << std::endl;
}

// Starts a batch row without ending it, so that the P-values can follow on the same line. The
// separator is empty before the first integer and a tab afterwards; the values always start with a
// tab and therefore rely on at least one integer before them.
void write_batch_fields(std::ostream& batch, std::initializer_list<int> dfs, std::initializer_list<double> values)
{
    const char* separator = "";
    for (int df : dfs) {
        batch << separator << df;
        separator = "\t";
    }
    for (double value : values) batch << "\t" << value;
}

// Padding is counted from the raw name, because escaping can turn one displayed character into
// several written ones and setw would count those. A name longer than the width gets no padding
// and pushes the rest of its row to the right.
void write_name_cell(std::ostream& out, const my_string& name, int width)
{
    const std::string padding(static_cast<std::size_t>(std::max(width - name.length, 0)), ' ');
    out << padding << html_escape(name.text);
}

// Two columns separate the longest name from the column before it, with a minimum of 10: a longest
// name of 5 gives 10, one of 14 gives 16.
int population_name_width(const Amova& amova)
{
    int longest = 0;
    for (int g = 0; g < amova.G; ++g)
        for (int m = 0; m < amova.group_sizes[g]; ++m)
            longest = std::max(longest, amova.structure->Groups[g][m]->name.length);
    return std::max(longest + 2, 10);
}

// Copies the observed figures into the results record. The designs call it before any test,
// because the tests recompute members such as SSD_within_indiv on permuted data; the P-values
// start at 0 and are written into the record later, through the pointers held by the tests.
void Amova::store_figures(const double* fst_values, const double* fis_values)
{
    const amova_row rows[4] = {{df_a, SSD_among_groups, Va},
                               {df_b, SSD_among_pops, Vb},
                               {df_c, SSD_within_pops, Vc},
                               {df_d, SSD_within_indiv, Vd}};
    const double indices[5] = {FST, FSC, FCT, FIT, FIS};
    const double no_p_values[5] = {};
    results->store(rows, {static_cast<int>(total_gene_copies - 1), SSD_total, Vtotal}, indices, no_p_values,
                   fst_values, fis_values, nullptr, P);
}

// The limit is the largest 32-bit int. N is a double and can hold a larger count, so it is
// compared before anything is narrowed to an int.
bool Amova::too_many_to_permute() const
{
    return N >= 2147483647.0 || haplotype_rows() >= 2147483647;
}

// The four entry points differ in the design and in the flag for unknown phase, which selects the
// units moved by the tests. They return 0 after a failure such as an undefined design or a failed
// test, and 1 once all tests are done.
int Amova::AMOVA_1G_P_H() { return one_group_of_gene_copies(false); }
int Amova::AMOVA_1G_P_H_unphased() { return one_group_of_gene_copies(true); }
int Amova::AMOVA_G_P_H() { return groups_of_gene_copies(false); }
int Amova::AMOVA_G_P_H_unphased() { return groups_of_gene_copies(true); }

// Haplotypes estimated by EM are not analysed: the record keeps its zeros.
int Amova::AMOVA_1G_P_H_EM() { return 1; }
int Amova::AMOVA_G_P_H_EM() { return 1; }

// Genotypes of unknown phase have the figures of haplotypes, but their tests move whole individuals and no
// collector value is stored.
int Amova::one_group_of_gene_copies(bool unphased)
{
    const char* const name = "Amova::AMOVA_1G_P_H()";
    settings& s = *run_settings;

    // N counts gene copies in this design, while in the designs with individuals it counts
    // individuals. With 3 populations and 30 gene copies the degrees of freedom are 2 and 27.
    df_a = P - G;
    df_b = static_cast<int>(N) - P;
    // Both values are divisors below. A single population makes the first 0, and one gene copy per
    // population makes the second 0.
    if (df_a == 0 || df_b == 0) {
        message_log.print_message(ERROR, name, 2);
        return 0;
    }

    double T = 0.0;
    double S2 = 0.0;
    SSD_within_pops = 0.0;
    for (int i = 0; i < P; ++i) {
        Population* p = pops[i];
        // Called for the fields it fills: pair_distance_sum and within_ssd are read in the next
        // two statements, so the call has to come first.
        population_pair_sum(*p);
        T += p->pair_distance_sum;
        SSD_within_pops += p->within_ssd;
        S2 += p->sample_size * p->sample_size;
        // Starting at i + 1 takes each pair of populations once. T then covers all pairs of gene
        // copies, and T / N is the total sum of squares.
        for (int j = i + 1; j < P; ++j) T += cross_pair_sum(*p, *pops[j]);
    }
    // Take two populations of 2 copies, distance 0 inside and 1 between them: T = 4 and N = 4 give
    // 1 among and 0 within. With S2 = 8, n_first is 2, so Va = 0.5, Vb = 0 and FST = 1.
    SSD_among_pops = T / N - SSD_within_pops;
    SSD_total = SSD_among_pops + SSD_within_pops;
    MSD_a = SSD_among_pops / df_a;
    MSD_b = SSD_within_pops / df_b;
    // The effective population size, equal to the common size when all are alike: three
    // populations of 10 give (30 - 300 / 30) / 2 = 10. Sizes 10 and 20 give (30 - 500 / 30) / 1 =
    // 13.33, below their mean of 15.
    n_first = (N - S2 / N) / df_a;
    Vb = MSD_b;
    // Negative whenever the populations differ less than their own gene copies do; the value is
    // kept as it is and not cut at 0.
    Va = (MSD_a - MSD_b) / n_first;
    Vtotal = Va + Vb;

    // The flag must be taken before the total is replaced. The replacement keeps the percentage
    // division defined, while the indices are set to 0 directly and never computed from it.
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
                // The population's own sum of squares takes the place of the common MSD_b,
                // rescaled by N / (df_b * sample_size). The rescaling makes the mean of these
                // values, weighted by sample size, equal to the global FST.
                pop_specific_FST[i] =
                    ((MSD_a - (p->within_ssd * N / df_b) / p->sample_size) / n_first) / Vtotal;
            }
    }

    std::ostream* batch = amova_batch_stream();
    if (print_results) {
        if (s.ResultStream) {
            write_amova_table(*s.ResultStream,
                              {{" Among\n populations", 7, df_a, SSD_among_pops, Va, " Va", "\n\n"},
                               {" Within\n populations", 7, df_b, SSD_within_pops, Vb, " Vb", "\n"}},
                              static_cast<int>(N - 1), SSD_total, Vtotal, total_was_zero, true, nullptr,
                              {{" Fixation Index      FST : ", FST}});
        }
        if (!unphased && summary_statistics.GLOBAL_FSTAT) {
            summary_statistics.has_FST = true;
            summary_statistics.FST = FST;
        }
        if (batch) {
            // Unused places are filled with 0 so that every design writes 4 degrees of freedom, 4
            // components and 4 indices, and the P-values begin in the same column. Which index
            // stands in which place depends on the design.
            write_batch_fields(*batch, {df_a, df_b, 0, 0}, {Va, Vb, 0, 0, FST, 0, 0, 0});
            batch_row_open = true;
        }
        if (s.PopSpecificFST && s.ResultStream) {
            std::ostream& out = *s.ResultStream;
            const int w = population_name_width(*this);
            const std::string rule(static_cast<std::size_t>(w + 16), '-');
            out << "\n-------------------------------"
                << "\nPopulation specific FST indices\n"
                << rule << "\n";
            out.setf(std::ios::right);
            // The newline counts as one of the 10 characters, so the heading ends one column to
            // the left of the numbers under it.
            out << std::setw(6) << "Pop#" << std::setw(w) << "Name" << std::setw(10) << "FST\n";
            out << rule << "\n";
            out.setf(std::ios::showpoint);
            add_fixed(out);
            for (int i = 0; i < P; ++i) {
                out << std::setw(6) << i + 1;
                write_name_cell(out, pops[i]->name, w);
                out << std::setw(10) << std::setprecision(5) << pop_specific_FST[i] << "\n";
            }
            out << rule << "\n\n";
        }
    }

    store_figures(pop_specific_FST, nullptr);

    // Without tests the batch row begun above still has to be ended, hence the return through
    // end_batch_row.
    if (num_permutations <= 0 || amova_tests_refused(*this, name)) return end_batch_row(batch);
    if (unphased && too_many_to_permute()) {
        message_log.print_message(ERROR, name, 3);
        return 0;
    }

    TestBench bench(*this, name);
    const int n = bench.permutations;
    MY_TArrayAsVector<double> values(n, 100);
    // The number equals the count of tests the design runs, here one for Va; a design that gains a
    // test has to raise it.
    bench.empty_record_nulls(*results, 1);

    // The leading number identifies the component, 0 for Va up to 3 for Vd, and returns in the
    // list given to print_histograms. The flag is true where random values above the observed one
    // are counted, and false for the lowest component of a design with several tests, where those
    // below are counted.
    NullTest test(0, true, Va, 3.0f, "Va and FST : P(rand. value > obs. value)  = ",
                 name, &results->P_FST, &results->null_Va);
    // Permuting keeps every population's size, so n_first and the degrees of freedom are constants
    // of the test and these divisors can be prepared once. The statistic is then MSD_a / n_first -
    // MSD_b / n_first, which is Va.
    const double scale_a = df_a * n_first;
    const double scale_b = df_b * n_first;
    if (!run_test(
            *this, bench, test, values,
            // With one group both schemes move units among all populations.
            [&] { permute_within_groups(unphased); },
            [&] {
                // Moving units leaves the total sum of squares unchanged. Only the sums within
                // populations are recomputed and the part among them follows by subtraction, which
                // spares all cross sums between populations.
                const double within = sum_of_population_SSDs();
                const double among = SSD_total - within;
                return among / scale_a - within / scale_b;
            },
            permutations_ahead()))
        return 0;

    if (batch) *batch << "\t" << n << "\t" << results->P_FST << "\t0\t0\t0";
    end_batch_row(batch);
    if (s.KeepNullDistrib) {
        const int statistics[1] = {0};
        const double observed[1] = {Va};
        print_histograms(*this, bench, statistics, observed, 1);
    }
    return 1;
}

// Moves whole populations between groups and recomputes Va for each arrangement from the matrix of
// pair sums, without going back to single distances. The matrix must hold the observed data on
// entry. Afterwards the order of pops and the three n members are those of the last arrangement,
// so callers run this test last.
int test_populations_among_groups(Amova& a, TestBench& bench, NullTest& test, const GroupingFigures& f)
{
    const int n = bench.permutations;
    const int P = a.P;
    std::unique_ptr<FloatsAndPops[]> records(new (std::nothrow) FloatsAndPops[static_cast<std::size_t>(n)]);
    // One block holds the population order of every permutation, P entries each. The factors are
    // widened before multiplying because the product can pass the int range: 100000 permutations
    // of 30000 populations need 3e9 entries.
    std::unique_ptr<int[]> orders(new (std::nothrow) int[static_cast<std::size_t>(n) * static_cast<std::size_t>(P)]);
    MY_TIArrayAsVector<FloatsAndPops> configurations(n, 100);
    // The records are elements of an array owned by the pointer above, so the collector must not
    // delete them one by one.
    configurations.owns_items = 0;
    if (!records || !orders) {
        message_log.print_message(ERROR, "AMOVA::..__PERMUTE", 0);
        return 0;
    }
    const double units = f.units;
    const int df_a = a.df_a, df_b = a.df_b;
    int recorded = 0;
    if (!run_permutations(
            a, bench, test,
            [&] {
                // The shuffle changes the order of pops, and the group lists are then rebuilt from
                // it; the sums below read those lists, so the order of the two calls matters.
                a.shuffle_populations();
                a.rebuild_group_lists();
                double S1g = 0.0, S3g = 0.0, Wg = 0.0;
                for (int g = 0; g < a.G; ++g) {
                    double ng = 0.0, squares = 0.0, pair_sums = 0.0;
                    const int size = a.group_sizes[g];
                    for (int m = 0; m < size; ++m) {
                        const Population* p = a.group_pops[g][m];
                        ng += p->sample_size;
                        squares += p->sample_size * p->sample_size;
                        // Starting at q = m includes the pairs inside population m itself and
                        // counts each pair of different populations once. The index is the
                        // population's number and not its position, which is why the shuffle
                        // leaves the matrix valid.
                        for (int q = m; q < size; ++q)
                            pair_sums += a.pop_pair_sums(p->number, a.group_pops[g][q]->number);
                    }
                    a.group_gene_copies[g] = ng;
                    Wg += pair_sums / ng;
                    S1g += squares / ng;
                    S3g += ng * ng;
                }
                // Groups keep their number of populations but not of gene copies, so the
                // coefficients change too. With populations of 10, 20, 30 and 40, the groups {10,
                // 20} and {30, 40} give S1g = 52.38 and n1 = 23.81, while {10, 40} and {20, 30}
                // give 60 and 20.
                const double n1 = (units - S1g) / df_b;
                const double n2 = (S1g - f.squares / units) / df_a;
                const double n3 = (units - S3g / units) / df_a;
                a.n_first = n1;
                a.n_second = n2;
                a.n_third = n3;
                // The total and the sum within populations are fixed because populations move
                // whole; only Wg differs between arrangements.
                const double ssd_a = f.top - Wg;
                const double ssd_b = Wg - f.within;
                // This term is what remains of the level below the populations once Vb is
                // substituted into Va = (MSD_a - MSD_lower - n2 * Vb) / n3. The two forms are
                // equal algebraically, since (n2 / n1 - 1) / n3 = (n2 - n1) / (n1 * n3), but they
                // round differently, so each design keeps its own.
                const double lower = f.ratio_form ? (n2 / n1 - 1) * f.lower_ssd / (f.lower_df * n3)
                                                  : (n2 - n1) * f.lower_ssd / (n1 * n3 * f.lower_df);
                return ssd_a / (df_a * n3) - n2 * ssd_b / (n1 * n3 * df_b) + lower;
            },
            [&](double x) {
                FloatsAndPops& record = records[recorded];
                // Stores the statistic with the arrangement that produced it, in the slice of the
                // block that belongs to this record. The arrays have room for n records, so this
                // may run at most once per permutation.
                record.set(x, P, a.pops, orders.get() + static_cast<std::size_t>(recorded) * P);
                ++recorded;
                return configurations.Add(&record) != 0 && append_value(*test.record_null, x);
            }))
        return 0;
    // Done after the last record is added, and before finish_test receives the arrangements in
    // place of a plain list of values.
    configurations.Sort();
    return finish_test(a, bench, test, nullptr, &configurations);
}

int Amova::groups_of_gene_copies(bool unphased)
{
    const char* const name = "Amova::AMOVA_G_P_H()";
    settings& s = *run_settings;

    // With 2 groups, 5 populations and 50 gene copies these are 1, 3 and 45. The second is 0 when
    // each group holds a single population, and a 0 in any of them would be divided by below.
    df_a = G - 1;
    df_b = P - G;
    df_c = static_cast<int>(N) - P;
    if (df_a == 0 || df_b == 0 || df_c == 0) {
        message_log.print_message(ERROR, name, 2);
        return 0;
    }

    // These two calls supply the pair sums of populations and the overall sum read in the loop and
    // after it, so they must precede both.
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
    // In a balanced design the first two are the population size and the third is the group size:
    // 2 groups of 3 populations of 10 give 10, 10 and 30.
    n_first = (N - S1) / df_b;
    n_second = (S1 - S2 / N) / df_a;
    n_third = (N - S3 / N) / df_a;
    // Solved from the lowest level upwards, because each mean square contains the components below
    // it: Vb needs Vc, and Va needs both.
    Vc = MSD_c;
    Vb = (MSD_b - Vc) / n_first;
    Va = (MSD_a - Vc - n_second * Vb) / n_third;
    Vtotal = Va + Vb + Vc;

    // Written as a negation so that a total that is not a number takes the zero branch as well.
    const bool total_was_zero = !(std::fabs(Vtotal) > 0);
    if (!total_was_zero) {
        FST = (Va + Vb) / Vtotal;
        FCT = Va / Vtotal;
    } else {
        FST = 0.0;
        FCT = 0.0;
        Vtotal = 1e-18;
    }
    // Has its own divisor and its own test, since Vb + Vc can be other than 0 when the total is 0,
    // and the reverse.
    FSC = std::fabs(Vb + Vc) > 0 ? Vb / (Vb + Vc) : 0.0;

    std::ostream* batch = amova_batch_stream();
    if (print_results) {
        if (s.ResultStream) {
            const IndexLine fsc{"      FSC : ", FSC}, fst{"      FST : ", FST}, fct{"      FCT : ", FCT};
            // The named list keeps its rows alive for both calls below, which differ in nothing
            // but the order of the index lines.
            const std::initializer_list<TableRow> rows = {
                {" Among\n groups", 12, df_a, SSD_among_groups, Va, " Va", "\n\n"},
                {" Among\n populations\n within\n groups", 12, df_b, SSD_among_pops, Vb, " Vb", "\n\n"},
                {" Within\n populations", 7, df_c, SSD_within_pops, Vc, " Vc", "\n"}};
            if (unphased)
                write_amova_table(*s.ResultStream, rows, static_cast<int>(N - 1), SSD_total, Vtotal, total_was_zero,
                                  false, " Fixation Indices\n", {fst, fsc, fct});
            else
                write_amova_table(*s.ResultStream, rows, static_cast<int>(N - 1), SSD_total, Vtotal, total_was_zero,
                                  false, " Fixation Indices\n", {fsc, fst, fct});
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
            write_batch_fields(*batch, {df_a, df_b, df_c, 0}, {Va, Vb, Vc, 0, FCT, FSC, FST, 0});
            batch_row_open = true;
        }
    }

    store_figures(nullptr, nullptr);

    if (num_permutations <= 0 || amova_tests_refused(*this, name)) return end_batch_row(batch);
    // Here the excess leaves by an exception, whereas the design with one group returns 0, so a
    // caller has to be ready for both.
    if (unphased && too_many_to_permute()) {
        message_log.print_message(MEMORY, name, 0);
        throw OUT_OF_MEMORY;
    }

    TestBench bench(*this, name);
    const int n = bench.permutations;
    MY_TArrayAsVector<double> values_c(n, 100);
    MY_TArrayAsVector<double> values_b(n, 100);
    bench.empty_record_nulls(*results, 3);

    // Vc and FST: units among all populations, from the observed vector left by the set-up.
    NullTest test_c(2, false, Vc, 1.0f, "Vc and FST : P(rand. value < obs. value)  = ",
                 name, &results->P_FST, &results->null_Vc);
    // Differences between populations make the observed Vc small, hence the lower tail. Vc is the
    // within sum over df_c, so this test needs no effective size.
    if (!run_test(
            *this, bench, test_c, values_c,
            [&] {
                if (unphased)
                    permute_individuals_among_populations();
                else
                    permute_gene_copies_among_populations();
            },
            [&] { return sum_of_population_SSDs() / df_c; }, permutations_ahead()))
        return 0;

    // Vb and FSC: units among the populations of each group; W does not change.
    fill_gene_copy_vector();
    NullTest test_b(1, true, Vb, 1.0f, "Vb and FSC : P(rand. value > obs. value)  = ",
                 name, &results->P_FSC, &results->null_Vb);
    const double n_observed = n_first;
    if (!run_test(
            *this, bench, test_b, values_b,
            [&] { permute_within_groups(unphased); },
            [&] {
                // W comes from the observed data, since units stay inside their group. The
                // expression is (MSD_b - MSD_c) / n_first with both mean squares written out.
                const double S = sum_of_population_SSDs();
                return (W - S) / (df_b * n_observed) - S / (df_c * n_observed);
            },
            permutations_ahead()))
        return 0;

    // Va and FCT: whole populations among groups.
    fill_gene_copy_vector();
    NullTest test_a(0, true, Va, 1.0f, "Va and FCT : P(rand. value > obs. value)  = ",
                 name, &results->P_FCT, &results->null_Va);
    // Gene copies are the level directly below the populations here, so the sum within populations
    // serves both as the fixed part of ssd_b and as the lower level.
    const GroupingFigures figures{N, SSD_total, SSD_within_pops, SSD_within_pops, df_c, S2, false};
    if (!test_populations_among_groups(*this, bench, test_a, figures)) return 0;

    // The P-values follow the order of the indices written earlier: FCT, FSC, FST, then an unused
    // place.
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
