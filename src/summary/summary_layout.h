// Layout shared by the tables of the within-samples summary: one column per sample (as wide as the longest
// sample name plus 2, at least 12), then "Mean" and "s.d." over the samples (12 each) and, in some tables, a
// total column (12). Rows are written cell by cell straight into the result stream, whose format flags and
// precision carry over from table to table.
#pragma once

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "project/popgenetics.h"
#include "project/samples.h"
#include "settings/settings.h"

// count dashes and a line end; a count of 0 or less gives the line end only.
void print_dash_line(std::ostream& out, int count);

// Sums of the values that enter a row's mean and s.d.
struct RowSums {
    double sum = 0.0;
    double squares = 0.0;
    int count = 0;

    void add(double x)
    {
        sum += x;
        squares += x * x;
        ++count;
    }
    // sum / count (the sum itself when count is 0).
    double mean() const;
    // sqrt((c / (c - 1)) (squares / c - mean^2)); 0 for fewer than 2 values or a variance not above 0.
    double sd() const;
};

// The samples, the result stream and the sample column width of one summary.
class SummaryFrame {
public:
    Samples& samples;
    settings& run_settings;
    std::ostream& out;
    const int n;  // samples when the summary starts
    const int W;  // sample column width

    SummaryFrame(Samples& samples_, settings& run_settings_, std::ostream& out_);

    PopGenetics& sample(int i) const { return static_cast<PopGenetics&>(*samples.populations[i]); }
    // Haplotypes, or genotypes of known phase.
    bool phase_known() const { return run_settings.GenotypicData == 0 || run_settings.GameticPhase != 0; }
};

// One table: its label column, its optional total column and the cells of its rows.
class SummaryTable {
public:
    SummaryTable(const SummaryFrame& frame, int label_width, const char* total_heading = nullptr);

    int width() const;
    void dash_line() const { print_dash_line(out_, width()); }
    // The tree entry and anchor, the title, the header row between dash lines.
    void open(const char* anchor_suffix, const char* link_label, const char* title, const char* heading) const;

    void label(const char* text) const { out_ << std::setw(label_width_) << text; }
    void label(int number) const { out_ << std::setw(label_width_) << number; }
    void cell(int value) const { field(value, frame_.W); }
    void cell(double value) const { field(value, frame_.W); }
    void missing_cell() const { out_ << std::setw(frame_.W) << "N.A."; }
    // Mean and s.d. of the row, each in 12 characters.
    void mean_sd(double mean, double sd) const
    {
        field(mean, 12);
        field(sd, 12);
    }
    void missing_mean_sd() const { out_ << std::setw(12) << "N.A." << std::setw(12) << "N.A."; }
    void total(double value) const { field(value, 12); }
    void total(int value) const { field(value, 12); }

private:
    // A value in `width` characters, in the stream's format; one wider than its field still gets a blank
    // before it, so that label, values and mean never run together.
    template <class T>
    void field(T value, int width) const
    {
        std::ostringstream text;
        text.copyfmt(out_);
        text.width(0);
        text << value;
        const std::string shown = text.str();
        if (static_cast<int>(shown.size()) >= width) out_ << ' ';
        out_ << std::setw(width) << shown;
    }

    const SummaryFrame& frame_;
    std::ostream& out_;
    int label_width_;
    const char* total_heading_;
};

// A row of counts shown as integers (a real count truncated; the mean and s.d. use the real values), the
// precision set before the mean and s.d.; no line end. The row's sums.
template <class Value>
RowSums count_row(const SummaryTable& table, const SummaryFrame& f, const char* label, int precision, Value value)
{
    RowSums sums;
    table.label(label);
    for (int i = 0; i < f.n; ++i) {
        const double x = value(f.sample(i));
        table.cell(static_cast<int>(x));
        sums.add(x);
    }
    f.out << std::setprecision(precision);
    table.mean_sd(sums.mean(), sums.sd());
    return sums;
}

// Unbiased gene diversity of a locus from its allele counts: N / (N - 1) (1 - sum p^2), 0 for N <= 1.
double gene_diversity(const TLocus& locus);
// Segregating sites as the sample's sections count them: substitution sites of DNA, differing sites of RFLP,
// polymorphic loci otherwise.
int polymorphic_sites_of(const PopGenetics& p);
// Sorts the alleles of a locus by name, bytes compared as unsigned.
void sort_allele_names(TLocus& locus);

// The four sections, in their order.
void write_basic_indices_summary(const SummaryFrame& frame);
void write_molecular_diversity_summary(const SummaryFrame& frame);
void write_neutrality_summary(const SummaryFrame& frame);
void write_mismatch_summary(const SummaryFrame& frame);
