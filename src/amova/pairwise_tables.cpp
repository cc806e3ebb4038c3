// The tables of the pairwise comparisons, the distances derived from FST, their batch-summary rows and the
// summary-statistics lists.
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "amova/pairwise.h"
#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "foundation/num_format.h"
#include "output/batch_streams.h"
#include "output/citations.h"
#include "output/sum_stat.h"
#include "project/population.h"
#include "project/profile.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

constexpr int kWidth = 10;
// Followed by a single mark character it fills one cell, as the significance matrix does. Both
// this and kInfinity are literals, so a change of kWidth means retyping them.
const char* const kBlank = "         ";     // kWidth - 1 blanks
const char* const kInfinity = "       inf";  // kWidth characters

// Discards everything written to it. There is no put area, so each character reaches overflow(),
// and returning it instead of end-of-file reports success and keeps the stream in a good state.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// One batch file's row of the project: its start (the quoted project path) is written once, before the first
// data the file receives.
class BatchRow {
public:
    // The target is picked once, so callers write without testing whether the batch file is on.
    // Only a reference is kept, so both streams must outlive the row.
    BatchRow(bool on, std::ostream* stream, std::ostream& null_stream)
        : out_(on && stream ? *stream : null_stream), on_(on && stream) {}
    std::ostream& data()
    {
        start();
        return out_;
    }
    // Repeated calls are harmless: the flag lets the path through once. data() runs this before
    // handing out the stream, while plain() does not, so a line end alone never brings the path
    // with it.
    void start()
    {
        if (on_ && !started_) out_ << "\"" << CurrentProjectPath << "\"\t";
        started_ = true;
    }
    // Row ends and separators that are not data.
    std::ostream& plain() { return out_; }

private:
    std::ostream& out_;
    bool on_;
    bool started_ = false;
};

// `length` must not be negative, since the cast would turn it into an enormous size.
std::string rule(int length) { return std::string(static_cast<std::size_t>(length), '-'); }

// Notation, adjustment and the precision of 5 stay on the stream after the call; only setw ends
// with the value. 0.12345 gets three leading blanks, and a value longer than kWidth is not cut but
// pushes the rest of its row to the right.
void value_cell(std::ostream& out, double value)
{
    out.setf(std::ios::fixed);
    out.setf(std::ios::right, std::ios::adjustfield);
    kavr::normalise_notation(out);
    out << std::setprecision(5) << std::setw(kWidth) << value;
}

void label(std::ostream& out, int value, int width)
{
    out.setf(std::ios::right, std::ios::adjustfield);
    out << std::setw(width) << value;
}

// Labels 1..last: the first in 2w + 2 characters, the others in w.
void header_row(std::ostream& out, int last)
{
    // A row starts with a label of kWidth + 2 = 12 characters and its first value ends 10 later,
    // at 22, which is where this first number ends too. Later numbers follow every 10.
    label(out, 1, 2 * kWidth + 2);
    for (int j = 2; j <= last; ++j) label(out, j, kWidth);
    out << "\n";
}

// "\n\n", rule, title, rule, then `tail`.
void title(std::ostream& out, const char* lead, const char* text, int length, const char* tail)
{
    out << lead << rule(length) << "\n" << text << "\n" << rule(length) << tail;
}

// A P value that was not computed since its permutations could not be run.
void unknown_cell(std::ostream& out, BatchRow& batch, int width = kWidth)
{
    // Set here because in a refused table no value_cell call sets the adjustment.
    out.setf(std::ios::right, std::ios::adjustfield);
    out << std::setw(width) << "N.A.";
    batch.data() << "N.A.\t";
}

// Strict lower triangle with row 1 unlabelled, each value also to `batch` with its row ends; every cell "N.A."
// when the test was refused.
void p_table(std::ostream& out, const TriMat& p, int n, BatchRow& batch, bool refused)
{
    // The last sample has no column in a strict lower triangle: with n = 3 the header shows 1 and
    // 2, row 2 holds one cell and row 3 two. The lower bound of 1 matches header_row, which prints
    // the first label in any case.
    header_row(out, std::max(n - 1, 1));
    for (int i = 1; i <= n; ++i) {
        if (i >= 2) label(out, i, kWidth + 2);
        for (int j = 1; j < i; ++j) {
            if (refused) {
                unknown_cell(out, batch);
                continue;
            }
            value_cell(out, p(i - 1, j - 1));
            // The batch entry carries no width or precision from value_cell; it is formatted by
            // the settings of its own stream.
            batch.data() << p(i - 1, j - 1) << "\t";
        }
        out << std::endl;
        batch.data() << "\n";
    }
}

void reference_line(std::ostream& out, const char* key)
{
    References references;
    out << "Reference: <i>" << references.reference_text_of_citation_key(my_string(key)).text << "</i>" << std::endl;
}

void method_line(std::ostream& out, const settings& s, int data_type, const char* lead)
{
    // The conventional computation takes precedence when both flags are set, and with neither set
    // no line is printed.
    if (s.ComputeConventionalFST) {
        out << "Computing conventional F-Statistics from haplotype frequencies" << std::endl;
    } else if (s.ComputeDistanceMatrixAMOVA) {
        out << lead;
        // The name can be null, and inserting a null character pointer into a stream is undefined,
        // hence the test.
        if (const char* method = distance_method_name(data_type, s.DistanceMethodAMOVA)) out << method << std::endl;
    }
}

// A divergence table (tau, k or theta0), lower triangle with diagonal, marks of the pairs that did not converge.
void divergence_table(std::ostream& out, const TriMat& values, const TriMat& not_converged, int n, BatchRow& batch,
                      bool row_ends)
{
    header_row(out, n);
    for (int i = 1; i <= n; ++i) {
        label(out, i, kWidth + 2);
        for (int j = 1; j <= i; ++j) {
            const double v = values(i - 1, j - 1);
            value_cell(out, v);
            // The flag is stored as a double in a matrix like the values; 1.0 is represented
            // exactly, so the equality test is reliable.
            out << kBlank << (not_converged(i - 1, j - 1) == 1.0 ? "*" : "");
            batch.data() << v << "\t";
        }
        out << std::endl;
        if (row_ends) batch.data() << "\n";
    }
    // Without row ends the whole triangle is one batch line: for n = 3, six values and then this
    // single line end.
    if (!row_ends) batch.data() << "\n";
    out << "\nAn * denotes the cases where the estimation of divergence time did not converge\n";
}

// A distance derived from FST: `cell` prints the cell and writes its batch entry.
template <class Cell>
void derived_table(std::ostream& out, const TriMat& fst, int n, bool diagonal, Cell cell)
{
    header_row(out, n);
    for (int i = 1; i <= n; ++i) {
        label(out, i, kWidth + 2);
        // With `diagonal` the bound becomes i + 1, so row i has i cells, otherwise i - 1 and row 1
        // shows just its label. Nothing here ends a batch row, so the cells of all rows run on in
        // one batch line until the caller ends it.
        for (int j = 1; j < i + (diagonal ? 1 : 0); ++j) cell(fst(i - 1, j - 1));
        out << std::endl;
    }
}

// A cell of a distance that grows from 0 at FST 0 to infinity at FST 1; `value` is used for 0 <= x < 1. The
// + 0.0 of the callers turns a -0 into 0.
void linear_cell(std::ostream& out, BatchRow& batch, double x, double value)
{
    // Estimates of FST can be negative; they count as no distance. The caller has already computed
    // `value` by now, even for x >= 1 where the formula divides by zero or takes the log of a
    // number that is not positive, and those results are dropped here.
    if (x < 0.0) {
        // Right adjustment is still in force from the row label printed before the cells.
        out << std::setw(kWidth) << "0";
        batch.data() << 0 << "\t";
    } else if (x >= 1.0) {
        out << kInfinity;
        batch.data() << "inf\t";
    } else {
        value_cell(out, value);
        batch.data() << value << "\t";
    }
}

}  // namespace

// Readable tables go to the result stream while the same numbers go, tab separated, to up to eight
// batch files. Which tables appear depends on the settings, but the closing line end of each batch
// row is written outside those conditions, so every active file gets one per call.
void print_pairwise_tables(settings& s, const ProfileSettings& profile, const PairwiseMatrices& m,
                           Population* const* table, int permutations)
{
    // Declared before the stream and the batch rows that refer to it, so it is destroyed after
    // them.
    NullBuffer null_buffer;
    std::ostream null_stream(&null_buffer);
    std::ostream& out = s.ResultStream ? *s.ResultStream : null_stream;
    const int n = m.n;
    const bool on = global_streams.PairwiseDistFlag != 0;
    BatchRow pairdist(on, global_streams.PairDistStream, null_stream);
    BatchRow fstdist(on, global_streams.FSTDistStream, null_stream);
    BatchRow vcomp(on, global_streams.VCompDistStream, null_stream);
    BatchRow pairdiff(on, global_streams.PairDiffStream, null_stream);
    BatchRow tau_uneq(on, global_streams.TauUneqStream, null_stream);
    BatchRow coanst(on, global_streams.CoanstCStream, null_stream);
    BatchRow slatkin(on, global_streams.SlatkinStream, null_stream);
    BatchRow nm_value(on, global_streams.NMValueStream, null_stream);
    const bool tested = s.TestSignificancePairewiseFST == 1;
    // Tested but with a count that could not be run: every P value is unknown.
    const bool refused = tested && permutations == 0;
    std::ostringstream count_text;
    if (refused)
        count_text << "N.A.";
    else
        count_text << permutations;
    const std::string count = count_text.str();
    // Also a condition for the FST P values, the coancestry coefficients and the Slatkin tables
    // further down, which are all read from the same FST matrix.
    const bool fst_tables = s.PrintFstVals != 0;

    out << "\n" << std::string(86, '=') << "\n== Comparisons of pairs of population samples" << "\n"
        << std::string(86, '=') << "\n"
        << "\nList of labels for population samples used below:" << "\n"
        << std::string(49, '-') << "\n\n"
        << "Label  \tPopulation name\n"
        << "-----  \t---------------\n";
    // A missing sample keeps its number with an empty name, so labels still match the matrix rows.
    // Names are escaped because the result text carries markup, such as the italics of the
    // reference lines.
    for (int i = 0; i < n; ++i)
        out << "  " << i + 1 << ":\t" << (table[i] ? html_escape(table[i]->name.text) : std::string()) << "\n";

    if (fst_tables) {
        title(out, "\n", "Population pairwise FSTs", 24, "\n\n");
        method_line(out, s, profile.DataType, "\nDistance method: ");
        header_row(out, n);
        // Puts the project path in all eight files now, including those whose own table may be
        // switched off below and would otherwise receive nothing but a line end.
        for (BatchRow* row : {&pairdist, &fstdist, &vcomp, &pairdiff, &tau_uneq, &coanst, &slatkin, &nm_value})
            row->start();
        summary_statistics.pairwise_FST.Flush();
        for (int i = 1; i <= n; ++i) {
            label(out, i, kWidth + 2);
            for (int j = 1; j <= i; ++j) {
                const double fst = m.fst(i - 1, j - 1), va = m.va(i - 1, j - 1);
                value_cell(out, fst);
                // The diagonal is printed but is no pair, so it stays out of the list: four
                // samples add six values, in the order 2-1, 3-1, 3-2, 4-1 and so on.
                if (j < i && summary_statistics.PAIRWISE_FST) summary_statistics.pairwise_FST.Add(fst);
                pairdist.data() << fst << "\t";
                fstdist.data() << fst << "\t";
                // FST is the among-sample variance over the total, so the quotient gives back the
                // total: va 0.5 with FST 0.25 writes 0.5 and 2. At FST 0 the division is avoided
                // and 0 is written.
                vcomp.data() << va << "\t" << (fst != 0.0 ? va / fst : fst) << "\t";
            }
            out << std::endl;
            // Only this file keeps the matrix shape; the FST and variance files hold their
            // triangle on one line, ended after the P value tables.
            pairdist.plain() << "\n";
        }
    }

    if (tested && fst_tables) {
        title(out, "\n\n", "FST P values", 12, "\n\n");
        out << "Number of permutations : " << count << "\n\n";
        label(out, 1, 2 * kWidth + 4);
        for (int j = 2; j <= n; ++j) label(out, j, kWidth + 8);
        out << "\n";
        pairdist.data() << "p-Values matrix : No of permutations : " << count << "\n";
        for (int i = 1; i <= n; ++i) {
            label(out, i, kWidth + 2);
            for (int j = 1; j < i; ++j) {
                if (refused) {
                    unknown_cell(out, pairdist, kWidth + 7);
                    continue;
                }
                value_cell(out, m.fst_p(i - 1, j - 1));
                // The precision of 4 remains on the stream and applies to the significance level
                // printed below. The next value_cell call sets it back to 5.
                out << "+-" << std::setprecision(4) << std::setw(5) << m.fst_p_sd(i - 1, j - 1);
                pairdist.data() << m.fst_p(i - 1, j - 1) << "\t";
            }
            out << kBlank << "  *" << "\n";
            pairdist.plain() << "\n";
        }
        // The level takes the precision the table left on the stream.
        out << "\n\n" << rule(12) << "\n" << "Matrix of significant Fst P values" << "\nSignificance Level="
            << s.FSTSignifLevel << "\n" << rule(12) << "\n\n"
            << "Number of permutations : " << count << "\n\n";
        header_row(out, n);
        for (int i = 1; i <= n; ++i) {
            label(out, i, kWidth + 2);
            for (int j = 1; j <= n; ++j) {
                if (refused && i != j) {
                    out << std::setw(kWidth) << "N.A.";
                    continue;
                }
                // The diagonal is tested first because its P value is never computed. The
                // comparison is strict: at a level of 0.05, a P value of 0.049 gets a plus and
                // exactly 0.05 a minus.
                const char mark = i == j ? ' ' : m.fst_p(i - 1, j - 1) < s.FSTSignifLevel ? '+' : '-';
                out << kBlank << mark;
            }
            out << "\n";
        }
    }
    for (BatchRow* row : {&pairdist, &fstdist, &vcomp}) row->plain() << std::endl;

    if (s.PrintMissIntermatchs) {
        out << "\n\n" << rule(39) << "\n" << "Population average pairwise differences" << "\n" << rule(40) << "\n";
        out << "\nAbove diagonal    : Average number of pairwise differences between populations (PiXY)"
            << "\nDiagonal elements : Average number of pairwise differences within population (PiX)"
            << "\nBelow diagonal    : Corrected average pairwise difference (PiXY-(PiX+PiY)/2)\n\n";
        method_line(out, s, profile.DataType, "Distance method: ");
        header_row(out, n);
        summary_statistics.pairwise_Pi.Flush();
        for (int i = 1; i <= n; ++i) {
            label(out, i, kWidth + 2);
            for (int j = 1; j <= n; ++j) {
                const double v = m.differences(i - 1, j - 1);
                value_cell(out, v);
                if (j < i && summary_statistics.PAIRWISE_PI)
                    summary_statistics.pairwise_Pi.Add(m.differences(j - 1, i - 1));
                pairdiff.data() << v << "\t";
            }
            out << std::endl;
            pairdiff.data() << "\n";
        }
        if (tested) {
            title(out, "\n\n", "PXY P value", 11, "\n\n");
            // Both P value tables continue in the same batch file as the differences, so their
            // order here fixes the layout of that file.
            p_table(out, m.pixy_p, n, pairdiff, refused);
            title(out, "\n\n", "Corrected PXY P value", 21, "\n\n");
            p_table(out, m.corrected_p, n, pairdiff, refused);
        }
    }
    pairdiff.plain() << std::endl;

    // The pointer is null unless divergence times were requested, so it must be tested before the
    // dereference below.
    if (m.divergence && s.PrintMissIntermatchs) {
        const PairwiseMatrices::Divergence& d = *m.divergence;
        title(out, "\n\n", "Divergence times allowing for unequal population sizes (tau)", 60, "\n\n");
        reference_line(out, "Gaggiotti_Excoffier_2000");
        // In the batch file tau takes a single line, whereas k and theta0 further down are written
        // one line per matrix row.
        divergence_table(out, d.tau, d.not_converged, n, tau_uneq, false);
        if (tested) {
            title(out, "\n\n", "tau P values", 12, "\n\n");
            p_table(out, d.tau_p, n, tau_uneq, refused);
        }
        title(out, "\n\n", "Unequal population sizes (k)", 60, "\n\n");
        divergence_table(out, d.k, d.not_converged, n, tau_uneq, true);
        if (tested) {
            title(out, "\n\n", "k P values", 12, "\n\n");
            p_table(out, d.k_p, n, tau_uneq, refused);
        }
        title(out, "\n\n", "Ancestral population sizes (theta0)", 60, "\n\n");
        divergence_table(out, d.theta0, d.not_converged, n, tau_uneq, true);
        if (tested) {
            title(out, "\n\n", "theta0 P values", 15, "\n\n");
            p_table(out, d.theta0_p, n, tau_uneq, refused);
        }
    }
    tau_uneq.plain() << std::endl;

    const char* const haploid_diploid = "(M=N for haploid data, M=2N for diploid data)";
    if (s.PrintConcestryCoeff && fst_tables) {
        out << "\n" << rule(51) << "\n" << "Matrix of coancestry coefficients as t/M=-ln(1-FST)\n" << haploid_diploid
            << "\n" << rule(51) << "\n" << std::endl;
        reference_line(out, "Reynolds_et_al_1983");
        // FST 0.2 gives -ln(0.8) = 0.22314. For FST 0 the negated log is -0, which would print
        // with a minus sign without the addition.
        derived_table(out, m.fst, n, true,
                      [&](double x) { linear_cell(out, coanst, x, -std::log(1.0 - x) + 0.0); });
    }
    coanst.plain() << std::endl;

    if (s.PrintSlatkinsDist && fst_tables) {
        out << "\n\n" << rule(52) << "\n" << "Matrix of Slatkin linearized FSTs as t/M=FST/(1-FST)\n"
            << haploid_diploid << "\n" << rule(52) << "\n" << std::endl;
        reference_line(out, "Slatkin_1995");
        // FST 0.2 gives 0.2 / 0.8 = 0.25, and the values approach infinity as FST nears 1.
        derived_table(out, m.fst, n, true, [&](double x) { linear_cell(out, slatkin, x, x / (1.0 - x)); });
        title(out, "\n\n", "Matrix of M values (M=Nm for haploid data, M=2Nm for diploid data)", 66, "\n");
        out << std::endl;
        // This measure runs the other way from the distances: it is infinite at FST 0 or below and
        // falls to 0 at FST 1. The diagonal is left out, as a sample is not paired with itself.
        derived_table(out, m.fst, n, false, [&](double x) {
            if (x <= 0.0) {
                out << kInfinity;
                nm_value.data() << "inf\t";
            } else {
                // FST 0.2 gives 0.8 / 0.4 = 2. Above 1 the formula would turn negative, so 0 is
                // used instead.
                const double value = x <= 1.0 ? (1.0 - x) / (2.0 * x) : 0.0;
                value_cell(out, value);
                nm_value.data() << value << "\t";
            }
        });
        out << std::endl;
    }
    // Kept outside the condition so that both files close their project row even when the Slatkin
    // tables are not printed.
    slatkin.plain() << std::endl;
    nm_value.plain() << std::endl;

    if (log_stream) *log_stream << "\nAll FST distances have been computed and written to file\n" << std::endl;
}
