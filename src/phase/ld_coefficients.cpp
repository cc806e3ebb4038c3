// Linkage-disequilibrium coefficients of one pair of loci with known phase: the observed and expected contingency
// tables and, when asked for, D, D' = D / Dmax, r2, the chi-square value and its P-value of every pair of alleles,
// with the pair's "l_d_val.sum" row.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/math_funcs.h"
#include "foundation/num_format.h"
#include "output/batch_streams.h"
#include "phase/exact_chains.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

// The values of one cell of the pair's table.
struct Cell {
    double expected = 0.0;
    double D = 0.0;
    // Carries the sign of D. It stays 0 while defined is false, and the tables then show * in its
    // place.
    double Dprime = 0.0;
    bool defined = false;  // Dmax > 0
    double r = 0.0;
    double r2 = 0.0;
    double chi2 = 0.0;
    double chi2_p = 0.0;
};

// Ends a row whose values were not computed.
void end_row_without_values(std::ostream* row)
{
    if (!row) return;
    // Six fields, as in a computed row: D, D', mean |D'|, r, r2 and mean r2. The newline after the
    // sixth closes a row whose head the caller has already written.
    for (int k = 0; k < 6; ++k) *row << std::setw(7) << "*" << (k < 5 ? "\t" : "\n");
}

}  // namespace

// Computes the whole grid of cells before printing, since each cell needs the row and column sums.
// On each path the table is freed, selection gets its entry values back and an open row is ended.
// A pair with too few alleles still returns 1; 0 means that the allele lists could not be had
// after the build.
int PopGenetics::calc_d_sd_values(int* selection, settings& run_settings)
{
    std::ostream& out = *run_settings.ResultStream;
    std::ostream* row = global_streams.LinkageDisequilibriumFlag ? global_streams.LDValStream : nullptr;
    const int saved[2] = {selection[0], selection[1]};
    const auto restore = [&] {
        selection[0] = saved[0];
        selection[1] = saved[1];
    };
    // A failed build leaves both at 1 and so takes the same early exit as a table that is too
    // small.
    int nr = 1;
    int nc = 1;
    if (make_all_table(selection)) {
        nr = selection[0];
        nc = selection[1];
    } else {
        free_test_table();
        if (!short_table) message_log.print_message(WARNING, "PopGenetics::calc_d_sd_values", 155);
    }
    if (nr < 2 || nc < 2) {
        free_test_table();
        restore();
        end_row_without_values(row);
        return 1;
    }
    // The build has put the row and column counts into selection[0] and selection[1], so the first
    // locus must be put back before it is read.
    restore();
    const int l1 = selection[1];
    const int l2 = selection[2];
    std::vector<const TAllele*> rows;
    std::vector<const TAllele*> columns;
    // The build places its counts by position in these same lists, so rows[r] and columns[c] name
    // table row r and column c.
    if (!kavr::chains::pair_alleles(*this, l1, l2, rows, columns, "PopGenetics::calc_d_sd_values()")) {
        free_test_table();
        end_row_without_values(row);
        return 0;
    }
    int I = 3;
    for (const auto* list : {&rows, &columns})
        for (const TAllele* a : *list) I = std::max(I, a->name.length);

    const int stride = test_table_stride;
    const auto count = [&](int r, int c) { return test_table[r * stride + c]; };
    std::vector<int> nA(nr, 0);
    std::vector<int> nB(nc, 0);
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            nA[r] += count(r, c);
            nB[c] += count(r, c);
        }
    // A double, so that the frequencies below are not integer divisions. Haplotypes with a missing
    // allele at either locus are not in it, because the build skips them.
    double n = 0.0;
    for (int r = 0; r < nr; ++r) n += nA[r];

    std::vector<Cell> cells(static_cast<std::size_t>(nr) * nc);
    double Dprime_h = 0.0;
    double r2_h = 0.0;
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            Cell& x = cells[r * nc + c];
            const double pa = nA[r] / n;
            const double pb = nB[c] / n;
            const double pab = count(r, c) / n;
            // Example: 20 gametes with nA 12, nB 6 and a count of 5 give pa 0.6, pb 0.3 and pab
            // 0.25, hence 3.6 expected and D = 0.25 - 0.18 = 0.07.
            x.expected = n * pa * pb;
            x.D = pab - pa * pb;
            // The largest |D| that the two frequencies allow on this side of zero. In the example
            // it is min(0.42, 0.12) = 0.12 and D' = 0.58. A count of 2 gives D = -0.08, the bound
            // min(0.18, 0.28) = 0.18 and D' = -0.44.
            const double Dmax =
                x.D > 0.0 ? std::min(pa * (1.0 - pb), pb * (1.0 - pa)) : std::min(pa * pb, (1.0 - pa) * (1.0 - pb));
            if (Dmax > 0.0) {
                x.defined = true;
                x.Dprime = x.D / Dmax;
                // A mean of |D'| weighted by the expected frequency of the cell; cells without a
                // D' add nothing.
                Dprime_h += std::fabs(x.Dprime) * pa * pb;
            }
            const double v = pa * pb * (1.0 - pa) * (1.0 - pb);
            x.r = x.D / std::sqrt(v);
            x.r2 = x.D * x.D / v;
            r2_h += std::fabs(x.r2) * pa * pb;
            // This is n times r2, in the example 20 * 0.0049 / 0.0504 = 1.94.
            x.chi2 = n * x.D * x.D / (pb * pa * (1.0 - pa) * (1.0 - pb));
            // One degree of freedom, since each cell is taken as one allele against all others at
            // both loci, a two by two table.
            x.chi2_p = Prob_of_chi_sq(1.0f, static_cast<float>(x.chi2));
        }

    char corner[64];
    std::snprintf(corner, sizeof corner, "Locus%d\\Locus%d", l1, l2);
    const auto header = [&](int width) {
        out << std::setw(15) << corner << "|";
        for (const TAllele* b : columns) out << std::setw(width) << b->name.text << "|";
    };
    const auto row_name = [&](int r) { out << std::setw(15) << rows[r]->name.text << "|"; };
    const auto real_field = [&](int width, int precision, double value) {
        kavr::add_flags(out, std::ios::right | std::ios::fixed | std::ios::showpoint);
        out << std::setw(width) << std::setprecision(precision) << value << "|";
    };

    kavr::add_flags(out, std::ios::right);
    out << "\n  1: Observed contingency table\n" << std::endl;
    header(I + 1);
    out << std::endl;
    for (int r = 0; r < nr; ++r) {
        row_name(r);
        for (int c = 0; c < nc; ++c) out << std::setw(I + 1) << count(r, c) << "|";
        out << "   " << nA[r] << std::endl;
    }
    out << std::setw(15) << "   " << "|";
    for (int c = 0; c < nc; ++c) out << std::setw(I + 1) << nB[c] << "|";
    out << std::endl << "  Total number of gametes : " << static_cast<int>(n) << std::endl;

    out << "\n  2: Expected table\n" << std::endl;
    header(I + 5);
    out << std::endl;
    for (int r = 0; r < nr; ++r) {
        row_name(r);
        for (int c = 0; c < nc; ++c) real_field(I + 5, 2, cells[r * nc + c].expected);
        out << std::endl;
    }

    if (!run_settings.ComputeDvalues) {
        end_row_without_values(row);
    } else {
        // The field stays four wider than the decimals, which leaves room for a blank, a sign, a
        // digit and the point. Names of 3 characters give width 8 with 4 decimals; names of 8 give
        // width 10 with 6.
        const int Ip = I > 3 ? I - 3 : I;
        const int W = Ip + 5;
        const int Pr = Ip + 1;
        // The summary row takes D, D', r and r2 from the last cell alone, while its two means
        // cover the whole table. With two alleles at both loci the cells differ only in the sign
        // of D, D' and r.
        const Cell& last = cells.back();
        const auto table = [&](const char* title, const char* header_end, const char* row_end, auto&& cell) {
            out << title;
            header(W);
            out << header_end;
            for (int r = 0; r < nr; ++r) {
                row_name(r);
                for (int c = 0; c < nc; ++c) cell(cells[r * nc + c]);
                out << row_end;
            }
        };
        const auto value = [&](double v) { real_field(W, Pr, v); };
        table("\n 3: Table of disequilibrium values (D=pab-pa*pb) for all two-locus haplotypes\n\n", "\n", "\n",
              [&](const Cell& x) { value(x.D); });
        table("\n 4: Table of standardized disequilibrium values (D'=D/Dmax)\n\n", "\n", "\n", [&](const Cell& x) {
            if (x.defined)
                value(x.Dprime);
            else
                out << std::setw(W) << "*" << "|";
        });
        // The row is written in two parts, three fields here and three after the r2 table, so the
        // order of these blocks fixes its columns.
        if (row) {
            *row << std::setprecision(3) << std::setw(7) << last.D << "\t";
            if (last.defined)
                *row << std::setw(7) << last.Dprime << "\t" << std::setw(7) << Dprime_h << "\t";
            else
                *row << std::setw(7) << "*" << "\t" << std::setw(7) << "*" << "\t";
        }
        table("\n 4: Table of standardized disequilibrium values (r2)\n\n", "\n", "\n",
              [&](const Cell& x) { value(x.r2); });
        if (row)
            *row << std::setprecision(3) << std::setw(7) << last.r << "\t" << std::setw(7) << last.r2 << "\t"
                 << std::setw(7) << r2_h << "\n";
        table("\n 5: Table of Chi-square values ( Chi2=sqr(D)*n/(pa*(1-pa)*pb*(1-pb)) )\n\n", "\n", "\n",
              [&](const Cell& x) { value(x.chi2); });
        table("\n 6: Table of Chi-square P values (1 d.f.)\n\n", "\n", "\n", [&](const Cell& x) { value(x.chi2_p); });
    }
    // Precision, unlike width, persists on the stream, and real_field has changed it; later output
    // must not inherit that.
    out << std::setprecision(8);
    free_test_table();
    restore();
    return 1;
}
