// The first section of the within-samples summary: basic properties of every sample and its locus-by-locus
// values (expected heterozygosity, theta(H), number of alleles and, for microsatellites, allelic range and
// Garza-Williamson index), with the totals of all samples pooled in GlobalAlleleDB. Also the allele-frequency
// files of the result folder.
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/num_format.h"
#include "output/sum_stat.h"
#include "project/section_io.h"
#include "summary/summary_layout.h"

// Writes the per-sample and per-locus tables of basic indices, keeps their means in
// summary_statistics for later output, and writes allele-frequency files on request.
// write_basic_indices_summary decides which tables apply and runs them in order; the order matters
// because the allele totals from number_of_alleles are needed by allelic_range. The locus tables
// share one course: open the table, set the number notation, print a row per locus through
// locus_cells, then close with summary rows. Columns of totals come from the alleles pooled in
// GlobalAlleleDB, except the total range, which is taken from the samples' own extremes.
double gene_diversity(const TLocus& locus)
{
    double N = 0.0;
    for (int a = 0; a < locus.item_count; ++a) N += locus[a]->count;
    // One gene copy or none has no diversity, and the return also keeps N - 1 below from being 0.
    if (N <= 1.0) return 0.0;
    double squares = 0.0;
    for (int a = 0; a < locus.item_count; ++a) {
        const double p = locus[a]->count / N;
        squares += p * p;
    }
    // The factor N / (N - 1) corrects for sample size. Counts 6 and 4 give N = 10, squares = 0.36
    // + 0.16 = 0.52 and a result of 10 / 9 * 0.48 = 0.533.
    return N / (N - 1.0) * (1.0 - squares);
}

namespace {

// Theta from a heterozygosity: infinite-allele model for standard data, stepwise mutation model for
// microsatellites. Infinite where H reaches 1.
double theta_of_heterozygosity(double H, bool stepwise)
{
    // For H = 0.5 the stepwise form gives 0.5 * (1 / 0.25 - 1) = 1.5, and the other gives 1 / 0.5
    // - 1 = 1.
    if (stepwise) return 0.5 * (1.0 / ((1.0 - H) * (1.0 - H)) - 1.0);
    return 1.0 / (1.0 - H) - 1.0;
}

// Locus l of the pooled alleles, or null when the pool has fewer loci.
const TLocus* pooled_locus(int l) { return l < GlobalAlleleDB.item_count ? GlobalAlleleDB[l] : nullptr; }

// Alleles of a pooled locus met with a count (missing data and other uncounted names are registered with 0).
int counted_alleles(const TLocus* locus)
{
    // A null locus gives 0, so callers can pass the result of pooled_locus unchecked.
    int k = 0;
    if (locus)
        for (int a = 0; a < locus->item_count; ++a)
            if ((*locus)[a]->count > 0.0) ++k;
    return k;
}

// A row of per-locus values: a sample without entry l (a pass stopped before it) shows "N.A." and stays out
// of the mean and s.d., as does a value that `defined` refuses.
template <class Array, class Defined, class Shown>
void locus_cells(const SummaryTable& table, const SummaryFrame& f, int l, Array PopGenetics::*values,
                 Defined defined, int precision_each, Shown shown)
{
    RowSums sums;
    for (int i = 0; i < f.n; ++i) {
        const auto& array = f.sample(i).*values;
        // A precision of 0 means that the stream's current setting is kept.
        if (precision_each > 0) f.out << std::setprecision(precision_each);
        // The length is tested first, so that `defined` never receives an element past the end of
        // a short array.
        if (l >= array.item_count || !defined(array[l])) {
            table.missing_cell();
            continue;
        }
        const auto x = shown(array[l]);
        table.cell(x);
        sums.add(static_cast<double>(x));
    }
    if (precision_each > 0) f.out << std::setprecision(precision_each);
    // With no value in the row there is no mean to show, so the two closing columns get "N.A." and
    // 0, each 12 wide like the rest.
    if (sums.count == 0)
        f.out << std::setw(12) << "N.A." << std::setw(12) << 0.0;
    else
        table.mean_sd(sums.mean(), sums.sd());
}

// A row of one real per sample (a summary over loci); `collected`, when given, is emptied and gets each value.
template <class Value>
RowSums sample_cells(const SummaryTable& table, const SummaryFrame& f, Value value,
                     MY_TArrayAsVector<double>* collected = nullptr)
{
    RowSums sums;
    // Emptied before filling, so values from an earlier call do not pile up. Every sample then
    // adds one entry, which keeps entry i tied to sample i.
    if (collected) collected->Flush();
    for (int i = 0; i < f.n; ++i) {
        const double x = value(f.sample(i));
        table.cell(x);
        sums.add(x);
        if (collected) collected->Add(x);
    }
    table.mean_sd(sums.mean(), sums.sd());
    return sums;
}

// Each table calls this right after opening, so its numbers do not depend on the format the
// previous table left on the stream.
void set_table_notation(std::ostream& out)
{
    out << std::right << kavr::flags_added(std::ios::fixed | std::ios::showpoint) << std::setprecision(5);
}

void basic_properties(const SummaryFrame& f)
{
    SummaryTable table(f, 20);
    table.open("Basic", "Basic indices", "Basic properties", "Statistics");
    set_table_notation(f.out);
    auto row = [&](const char* label, auto value) {
        const RowSums sums = count_row(table, f, label, 3, value);
        f.out << "\n";
        return sums;
    };
    row("No. of gene copies", [](const PopGenetics& p) { return p.sample_size; });
    row("No. of loci", [](PopGenetics& p) {
        // Filled in on first use and stored in the sample, which is why this function takes a
        // non-const sample. The count comes from the first haplotype's definition and stays 0
        // without one.
        if (p.NumLoci == 0)
            p.NumLoci = p.haplotypes.item_count > 0 && p.haplotypes[0]->definition
                            ? p.haplotypes[0]->definition->locus_count()
                            : 0;
        return static_cast<double>(p.NumLoci);
    });
    row("No. of usable loci", [](const PopGenetics& p) { return static_cast<double>(p.NumUsableSites); });
    TSumStat& c = summary_statistics;
    c.S.Flush();
    c.Ssd.Flush();
    // The function given to the row has a side effect: each call also adds the value to c.S, so
    // the entries of S follow the order in which count_row visits the samples.
    const RowSums polymorphic = row("No. of polym. loci", [&](const PopGenetics& p) {
        const double x = polymorphic_sites_of(p);
        c.S.Add(x);
        return x;
    });
    // The MEAN_ and SD_ switches decide only whether the figure is stored in summary_statistics.
    // The table shows it either way.
    if (c.MEAN_S) c.mean_S = polymorphic.mean();
    if (c.SD_S) c.sd_S = polymorphic.sd();
    table.dash_line();
}

// Mean and s.d. over loci of the locus totals (the sum itself below 2 loci, and s.d. 0).
RowSums over_loci(const std::vector<double>& totals)
{
    RowSums sums;
    for (double t : totals) sums.add(t);
    return sums;
}

void expected_heterozygosity(const SummaryFrame& f, int L)
{
    SummaryTable table(f, 6, "Tot. Het.");
    table.open("het", "Heterozygosity", "Expected heterozygosity", "Locus#");
    set_table_notation(f.out);
    std::vector<double> totals(static_cast<std::size_t>(L));
    for (int l = 0; l < L; ++l) {
        table.label(l + 1);
        // Every heterozygosity present is accepted, 0 included. Only a sample without an entry for
        // this locus shows "N.A.".
        locus_cells(table, f, l, &PopGenetics::LocusExpHet, [](double) { return true; }, 0, [](double x) { return x; });
        const TLocus* pooled = pooled_locus(l);
        totals[l] = pooled ? gene_diversity(*pooled) : 0.0;
        table.total(totals[l]);
        f.out << "\n";
    }
    if (L > 0) table.dash_line();
    const RowSums tot = over_loci(totals);
    TSumStat& c = summary_statistics;
    c.Hsd.Flush();
    table.label("Mean");
    // Without loci the row falls back to the sample's GeneDiversity. The values go to c.H only
    // when phase is unknown; with known phase, c.H is filled below from another quantity.
    const RowSums shown = sample_cells(
        table, f, [&](const PopGenetics& p) { return L > 0 ? p.MeanExpHet : p.GeneDiversity; },
        f.phase_known() ? nullptr : &c.H);
    table.total(tot.mean());
    f.out << "\n";
    // With known phase the stored H, its mean and its s.d. describe GeneDiversity, while the
    // printed row still shows the mean over loci. The two can differ, so the stored figures must
    // not be taken from `shown` here.
    if (f.phase_known()) {
        c.H.Flush();
        RowSums diversity;
        for (int i = 0; i < f.n; ++i) {
            c.H.Add(f.sample(i).GeneDiversity);
            diversity.add(f.sample(i).GeneDiversity);
        }
        if (c.MEAN_H) c.mean_H = diversity.mean();
        if (c.SD_H) c.sd_H = diversity.sd();
    } else {
        if (c.MEAN_H) c.mean_H = shown.mean();
        if (c.SD_H) c.sd_H = shown.sd();
    }
    if (c.TOT_H) c.tot_H = tot.mean();
    // Without loci this row is left out, and c.Hsd stays empty from the Flush above.
    if (L > 0) {
        table.label("s.d.");
        sample_cells(table, f, [](const PopGenetics& p) { return p.MeanExpHetSD; }, &c.Hsd);
        table.total(tot.sd());
        f.out << "\n";
    }
    table.dash_line();
}

void theta_H_table(const SummaryFrame& f, int L, bool stepwise)
{
    SummaryTable table(f, 6);
    table.open("thetaH", "Theta(H)",
               stepwise ? "Theta(H) under the stepwise mutation model" : "Theta(H) under the infinite-allele model",
               "Locus#");
    set_table_notation(f.out);
    // A cell without a finite value shows "N.A." and stays out of the row's mean and s.d.
    auto theta = [stepwise](double H) { return theta_of_heterozygosity(H, stepwise); };
    // The models differ at H = 0: the stepwise table shows "N.A." there, while the infinite-allele
    // table shows theta 0. H = 1 is refused by both, since the formulas divide by 1 - H.
    auto defined = [stepwise](double H) { return stepwise ? H > 0.0 && H < 1.0 : H != 1.0; };
    for (int l = 0; l < L; ++l) {
        table.label(l + 1);
        locus_cells(table, f, l, &PopGenetics::LocusExpHet, defined, 0, theta);
        f.out << "\n";
    }
    table.dash_line();
    table.label("Mean");
    RowSums sums;
    for (int i = 0; i < f.n; ++i) {
        // Theta of the mean heterozygosity, not the mean of the thetas above. Under the
        // infinite-allele model, loci with H = 0.2 and 0.8 have thetas 0.25 and 4, which average
        // 2.125, but the mean H of 0.5 gives 1.
        const double t = theta_of_heterozygosity(f.sample(i).MeanExpHet, stepwise);
        // A mean heterozygosity of 1 makes theta infinite. One such sample would spoil the row's
        // mean and s.d., so it is shown as missing and not added.
        if (!std::isfinite(t)) {
            table.missing_cell();
            continue;
        }
        table.cell(t);
        sums.add(t);
    }
    if (sums.count == 0)
        f.out << std::setw(12) << "N.A." << std::setw(12) << 0.0;
    else
        table.mean_sd(sums.mean(), sums.sd());
    f.out << "\n";
    table.dash_line();
}

void number_of_alleles(const SummaryFrame& f, int L, std::vector<double>& T)
{
    SummaryTable table(f, 6, "Tot. number");
    table.open("numAll", "No. of alleles", "Number of alleles", "Locus#");
    set_table_notation(f.out);
    // T is handed back to the caller with one total per locus. It is sized anew here, so anything
    // it held before is dropped.
    T.assign(static_cast<std::size_t>(L), 0.0);
    for (int l = 0; l < L; ++l) {
        table.label(l + 1);
        locus_cells(table, f, l, &PopGenetics::LocusNumAlleles, [](int) { return true; }, 3, [](int x) { return x; });
        const int total = counted_alleles(pooled_locus(l));
        T[l] = total;
        table.total(total);
        f.out << "\n";
    }
    if (L > 0) table.dash_line();
    const RowSums tot = over_loci(T);
    TSumStat& c = summary_statistics;
    c.Ksd.Flush();
    f.out << std::setprecision(3);
    table.label("Mean");
    const RowSums shown = sample_cells(table, f, [](const PopGenetics& p) { return p.MeanNumAlleles; },
                                       f.phase_known() ? nullptr : &c.K);
    table.total(tot.mean());
    f.out << "\n";
    // With known phase, K counts the haplotype entries of each sample and its total is the number
    // of distinct haplotypes over all samples. Otherwise both are means over loci of allele
    // numbers.
    if (f.phase_known()) {
        c.K.Flush();
        RowSums haplotypes;
        for (int i = 0; i < f.n; ++i) {
            c.K.Add(f.sample(i).entry_count);
            haplotypes.add(f.sample(i).entry_count);
        }
        if (c.MEAN_K) c.mean_K = haplotypes.mean();
        if (c.SD_K) c.sd_K = haplotypes.sd();
        if (c.TOT_K) c.tot_K = f.samples.num_distinct_haplotypes;
    } else {
        if (c.MEAN_K) c.mean_K = shown.mean();
        if (c.SD_K) c.sd_K = shown.sd();
        if (c.TOT_K) c.tot_K = tot.mean();
    }
    if (L > 0) {
        f.out << std::setprecision(3);
        table.label("s.d.");
        sample_cells(table, f, [](const PopGenetics& p) { return p.MeanNumAllelesSD; }, &c.Ksd);
        table.total(tot.sd());
        f.out << "\n";
    }
    table.dash_line();
}

void allelic_range(const SummaryFrame& f, int L, const std::vector<double>& T)
{
    SummaryTable table(f, 6, "Tot. range");
    table.open("allRange", "Allelic range", "Allelic size range", "Locus#");
    set_table_notation(f.out);
    TSumStat& c = summary_statistics;
    // Used as a running sum in the loop below, so it must start from 0 for each summary.
    c.tot_GW = 0.0;
    std::vector<double> R(static_cast<std::size_t>(L));
    for (int l = 0; l < L; ++l) {
        table.label(l + 1);
        locus_cells(table, f, l, &PopGenetics::LocusRange, [](int) { return true; }, 3, [](int x) { return x; });
        // The extremes start crossed, so the first size met replaces both.
        double smallest = 2147483647.0, largest = -2147483647.0;
        // The total range spans all samples together and can exceed each sample's own. Sizes 10 to
        // 14 in one sample and 12 to 20 in another have ranges 4 and 8, but the total is 20 - 10 =
        // 10.
        for (int i = 0; i < f.n; ++i) {
            const PopGenetics& p = f.sample(i);
            if (l < p.LocusMinSize.item_count && p.LocusMinSize[l] < smallest) smallest = p.LocusMinSize[l];
            if (l < p.LocusMaxSize.item_count && p.LocusMaxSize[l] > largest) largest = p.LocusMaxSize[l];
        }
        // No counted allele in any sample leaves the extremes crossed: no range.
        R[l] = largest >= smallest ? static_cast<double>(static_cast<int>(largest - smallest)) : 0.0;
        table.total(static_cast<int>(R[l]));
        f.out << "\n";
        // Number of alleles over the number of possible sizes in the range: 6 alleles with range
        // 10 add 6 / 11 = 0.545. R is never negative, so the divisor is at least 1. T must hold an
        // entry for each of the L loci.
        c.tot_GW += T[l] / (R[l] + 1.0);
    }
    // Turns the sum into a mean over loci. With no loci it stays 0 instead of dividing by 0.
    if (L > 0) c.tot_GW /= L;
    table.dash_line();
    const RowSums tot = over_loci(R);
    c.Rsd.Flush();
    f.out << std::setprecision(3);
    table.label("Mean");
    const RowSums mean_row = sample_cells(table, f, [](const PopGenetics& p) { return p.MeanRange; }, &c.R);
    table.total(tot.mean());
    f.out << "\n";
    // These three are stored without a switch, unlike the means of the other tables.
    c.mean_R = mean_row.mean();
    c.sd_R = mean_row.sd();
    c.tot_R = tot.mean();
    f.out << std::setprecision(3);
    table.label("s.d.");
    sample_cells(table, f, [](const PopGenetics& p) { return p.MeanRangeSD; }, &c.Rsd);
    table.total(tot.sd());
    f.out << "\n";
    table.dash_line();
}

void garza_williamson(const SummaryFrame& f, int L)
{
    SummaryTable table(f, 6);
    table.open("GW", "Garza-Williamson index", "Garza-Williamson index", "Locus#");
    set_table_notation(f.out);
    for (int l = 0; l < L; ++l) {
        table.label(l + 1);
        // The cells and their mean keep 5 decimals here, where allele numbers and ranges use 3.
        locus_cells(table, f, l, &PopGenetics::LocusGW, [](double) { return true; }, 5, [](double x) { return x; });
        f.out << "\n";
    }
    table.dash_line();
    TSumStat& c = summary_statistics;
    c.GWsd.Flush();
    table.label("Mean");
    const RowSums mean_row = sample_cells(table, f, [](const PopGenetics& p) { return p.MeanGW; }, &c.GW);
    f.out << "\n";
    if (c.MEAN_GW) c.mean_GW = mean_row.mean();
    if (c.SD_GW) c.sd_GW = mean_row.sd();
    table.label("s.d.");
    sample_cells(table, f, [](const PopGenetics& p) { return p.MeanGWSD; }, &c.GWsd);
    f.out << "\n";
    table.dash_line();
}

}  // namespace

// Does nothing unless the standard indices were asked for and RecessiveAllelesEM is 0. The
// frequency files come first and do not depend on the tables.
void write_basic_indices_summary(const SummaryFrame& f)
{
    const settings& s = f.run_settings;
    if (!(s.TaskNumber & STANDARD_INDICES_TASK) || s.RecessiveAllelesEM != 0) return;
    if (s.ComputeAllAlleleFreqs) f.samples.write_allele_freq_files(f.run_settings);
    // The first sample sets the number of rows for every locus table, so there must be at least
    // one sample. Another sample with fewer entries shows "N.A." in the rows it lacks.
    const int L = f.sample(0).LocusExpHet.item_count;
    basic_properties(f);
    expected_heterozygosity(f, L);
    if (s.DataType == MICROSAT_DATA || s.DataType == STANDARD_DATA) theta_H_table(f, L, s.DataType == MICROSAT_DATA);
    // Carries the allele totals from number_of_alleles to allelic_range, which divides them by the
    // size ranges.
    std::vector<double> T;
    number_of_alleles(f, L, T);
    if (s.DataType == MICROSAT_DATA) {
        allelic_range(f, L, T);
        garza_williamson(f, L);
    }
}

// --- Allele-frequency files.

void sort_allele_names(TLocus& locus) { locus.sort_by_name(); }

// Writes one file per pooled locus, with alleles as rows and samples as columns. A file that
// cannot be opened is logged and skipped, and the others are still written.
void Samples::write_allele_freq_files(settings& run_settings)
{
    const my_string folder(path_folder(run_settings.ResultFileName).c_str());
    const int n = populations.item_count;
    {
        // The frequency files head their columns Pop_1, Pop_2 and so on; this file links those
        // labels to the sample names. It is rewritten on each call, even when results are
        // appended.
        const my_string path = folder + my_string("PopNames.txt");
        std::ofstream names;
        open_output(names, path.text, std::ios::out | std::ios::trunc);
        if (!names) log_line(std::string("\tUnable to write the sample-name file \"") + path.text + "\"");
        for (int i = 0; i < n && names; ++i) names << "Pop_" << i + 1 << "\t" << populations[i]->name << "\n";
    }
    const TAlleleDB* project_db = run_settings.AlleleDB;
    const std::string missing(1, profile.MissingData);
    const int loci = GlobalAlleleDB.item_count;
    for (int l = 0; l < loci; ++l) {
        TLocus& pooled = *GlobalAlleleDB[l];
        // Sorts the pooled locus itself, not a copy, so allele positions in GlobalAlleleDB change
        // for any code that runs afterwards.
        sort_allele_names(pooled);
        const std::string path = std::string(folder.text) + "AllFreqLocus_" + std::to_string(l + 1) + ".txt";
        std::ofstream file;
        open_output(file, path, run_settings.AppendResults ? std::ios::out | std::ios::app
                                                           : std::ios::out | std::ios::trunc);
        if (!file) {
            log_line("\tUnable to write the allele-frequency file \"" + path + "\"");
            continue;
        }
        file << kavr::flags_added(std::ios::fixed) << std::showpoint << std::right << std::setw(12) << "Allele";
        for (int i = 1; i <= n; ++i) file << std::setw(12) << ("Pop_" + std::to_string(i));
        file << "\n";
        // Null when the project has no allele database or fewer loci than the pool. The file then
        // gets its header line and no alleles.
        const TLocus* own = project_db && l < project_db->item_count ? (*project_db)[l] : nullptr;
        for (int a = 0; a < pooled.item_count; ++a) {
            // Looked up by name, because the pool is sorted and may hold alleles the project
            // lacks, so positions in the two lists need not agree.
            const TAllele* allele = own ? own->get_allele(pooled[a]->name) : nullptr;
            // An allele that an earlier project of the run brought into the pool has no frequencies here; the
            // missing-data symbol is no allele.
            if (!allele || missing == pooled[a]->name.text) continue;
            file << std::setw(12) << pooled[a]->name;
            // An allele without a frequency array prints 0 for every sample. Otherwise the array
            // must have an entry for each population, in the order of the columns.
            for (int j = 0; j < n; ++j)
                file << std::setw(12) << std::setprecision(5) << (allele->pop_freqs ? allele->pop_freqs[j] : 0.0);
            file << "\n";
        }
    }
}
