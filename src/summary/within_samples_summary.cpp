// The within-samples summary: after every sample's sections, the statistics of all samples side by side, one
// table per statistic (basic_indices.cpp for the first section, the molecular diversity, neutrality and mismatch
// sections here). The tables hand their values to the summary-statistics collector as they print them.
#include <cfloat>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "foundation/markup_escape.h"
#include "foundation/num_format.h"
#include "foundation/paths.h"
#include "output/result_pages.h"
#include "output/sum_stat.h"
#include "popstats/stirling.h"
#include "summary/summary_layout.h"

// Prints the samples' statistics side by side: a SummaryFrame fixes the sample count and column
// width, a SummaryTable lays out the cells, and the section functions pick rows from the settings.
// Values flow from the samples through a row helper, which prints the cells, gathers a RowSums and
// ends with the mean and s.d.; some rows also fill summary_statistics on the way. The rows share
// the result stream, so a precision set by one row can govern the cells of the next, and
// reordering rows can change printed digits.
void print_dash_line(std::ostream& out, int count)
{
    if (count > 0) out << std::string(static_cast<std::size_t>(count), '-');
    out << "\n";
}

double RowSums::mean() const { return count > 0 ? sum / count : sum; }

// Works from the running totals, with no second pass over the values. For 1, 2 and 3: sum 6,
// squares 14, count 3, so m is 2, v is 1.5 * (14/3 - 4) = 1 and the s.d. is 1.
double RowSums::sd() const
{
    if (count <= 1) return 0.0;
    const double m = sum / count;
    const double v = (static_cast<double>(count) / (count - 1)) * (squares / count - m * m);
    // Rounding can leave v slightly below 0 when the values are equal, and its square root would
    // then be NaN.
    return v > 0.0 ? std::sqrt(v) : 0.0;
}

namespace {

int column_width(const Samples& samples)
{
    int longest = 0;
    for (int i = 0; i < samples.populations.item_count; ++i)
        if (samples.populations[i]->name.length > longest) longest = samples.populations[i]->name.length;
    // A longest name of 10 characters still fits the minimum of 12, while one of 11 gives 13.
    return longest + 2 > 12 ? longest + 2 : 12;
}

}  // namespace

// n and W are taken once, here, so the sample list and its names must not change while the frame
// is in use. The three references are kept as they are, so their objects must outlive the frame.
SummaryFrame::SummaryFrame(Samples& samples_, settings& run_settings_, std::ostream& out_)
    : samples(samples_), run_settings(run_settings_), out(out_), n(samples_.populations.item_count),
      W(column_width(samples_))
{
}

SummaryTable::SummaryTable(const SummaryFrame& frame, int label_width, const char* total_heading)
    : frame_(frame), out_(frame.out), label_width_(label_width), total_heading_(total_heading)
{
}

// The 24 stands for the mean and s.d. columns. A label column of 25 with four samples of 12 gives
// 25 + 48 + 24 = 97, or 109 with a total column.
int SummaryTable::width() const { return label_width_ + frame_.n * frame_.W + 24 + (total_heading_ ? 12 : 0); }

void SummaryTable::open(const char* anchor_suffix, const char* link_label, const char* title,
                        const char* heading) const
{
    add_comp_sum_link(frame_.samples, 2, frame_.run_settings, my_string(anchor_suffix), my_string(link_label));
    const std::string text(title);
    out_ << "\n" << std::string(text.size(), '-') << "\n" << text << "\n";
    dash_line();
    // std::right stays in force on the stream and aligns the later rows too, whereas std::setw
    // applies to the next item alone.
    out_ << std::right << std::setw(label_width_) << heading;
    // Names are escaped for the page; the padding counts the characters the reader sees.
    for (int i = 0; i < frame_.n; ++i) {
        const my_string& name = frame_.sample(i).name;
        // std::setw would count the escaped text, in which an ampersand takes several characters
        // but is shown as one. W exceeds the longest name by at least 2; the test keeps a negative
        // difference from being cast to a huge length.
        if (frame_.W > name.length) out_ << std::string(static_cast<std::size_t>(frame_.W - name.length), ' ');
        out_ << html_escape(name.text);
    }
    out_ << std::setw(12) << "Mean" << std::setw(12) << "s.d.";
    if (total_heading_) out_ << std::setw(12) << total_heading_;
    out_ << "\n";
    dash_line();
}

namespace {

// --- Rows over the samples.

// The infinite marker, of either sign, that a statistic without a finite value holds: theta(H) of a sample
// without homozygosity, Fu's FS of a sample without molecular diversity or with S' at 0 or 1.
bool infinite_marker(double x) { return std::fabs(x) == static_cast<double>(FLT_MAX); }

// A value a row shows and counts: neither NaN nor the infinite marker.
bool has_value(double x) { return !std::isnan(x) && !infinite_marker(x); }

// Reals in the precision in force; with `negative_missing` a negative value (not computed) shows "N.A." and
// the row's mean and s.d. too, while every value still enters the sums. A NaN (a test that was refused or
// could not be computed) and the infinite marker are no values: they show "N.A." and stay out of the mean and
// s.d., which are "N.A." when no value is left; the collector gets a NaN for them.
template <class Value>
void real_row(const SummaryTable& table, const SummaryFrame& f, const char* label, bool negative_missing,
              int precision_per_value, Value value, MY_TArrayAsVector<double>* collected = nullptr,
              double* mean_to = nullptr, double* sd_to = nullptr)
{
    RowSums sums;
    // Set by a negative value in a row that reads negatives as not computed; it blanks the printed
    // mean and s.d. Values 0.2, -1 and 0.4 print as 0.2, N.A. and 0.4, followed by N.A. twice.
    bool missing = false;
    table.label(label);
    // Emptied first, so that a repeated summary does not append to the values of the previous one.
    if (collected) collected->Flush();
    for (int i = 0; i < f.n; ++i) {
        const double x = value(f.sample(i));
        if (precision_per_value > 0) f.out << std::setprecision(precision_per_value);
        // Tested before the sign: a negative infinite marker would otherwise count as a negative
        // value, enter the sums and blank the row's mean and s.d. instead of its own cell alone.
        if (!has_value(x)) {
            table.missing_cell();
            // A NaN instead of no entry keeps one collected value per sample, so position i still
            // belongs to sample i.
            if (collected) collected->Add(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        if (negative_missing && x < 0.0) {
            table.missing_cell();
            missing = true;
        } else {
            table.cell(x);
        }
        sums.add(x);
        if (collected) collected->Add(x);
    }
    f.out << std::setprecision(5);
    const double mean = sums.mean();
    // The count is tested because RowSums gives a mean of 0 for no values, which would look like a
    // real result.
    if (missing || sums.count == 0 || (negative_missing && mean < 0.0))
        table.missing_mean_sd();
    else
        table.mean_sd(mean, sums.sd());
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Depends on the count, not on `missing`: for 0.2, -1 and 0.4 the table shows N.A. while the
    // caller receives about -0.133.
    if (mean_to) *mean_to = sums.count > 0 ? mean : none;
    if (sd_to) *sd_to = sums.count > 0 ? sums.sd() : none;
}

// --- Molecular diversity.

void count_private_sites_of(Samples& samples, const settings& s)
{
    if (s.DataType != DNA_DATA || samples.populations.item_count == 0) return;
    auto* first = dynamic_cast<PopulDNA*>(samples.populations[0]);
    if (!first || first->TransitionWeight == 0.0) return;
    const int n = samples.populations.item_count;
    // The loop below only increments, so the counters restart from 0 and the count can be
    // repeated.
    for (int i = 0; i < n; ++i) static_cast<PopGenetics&>(*samples.populations[i]).NumPrivateSites = 0;
    for (int site = 0; site < GlobalSiteFlags.item_count; ++site) {
        // The last sample seen with the site's flag, hence its sole owner when hits is 1. A site
        // flagged in samples 0 and 2 reaches 2 hits and credits neither; one flagged in sample 1
        // alone adds 1 there.
        PopGenetics* found = nullptr;
        int hits = 0;
        for (int i = 0; i < n && hits < 2; ++i) {
            auto* d = dynamic_cast<PopulDNA*>(samples.populations[i]);
            // A sample's site arrays cover its own sites, which a stopped pass may not have reached.
            if (d && d->SiteTransition && site < d->SiteFlagCount && d->SiteTransition[site]) {
                found = d;
                ++hits;
            }
        }
        if (hits == 1) ++found->NumPrivateSites;
    }
}

// The pointer to member lets a list of rows choose its counter. A sample that is not a PopulDNA
// yields 0, which count_row still shows and includes in the mean.
double dna_count(const PopGenetics& p, int PopulDNA::*member)
{
    const auto* d = dynamic_cast<const PopulDNA*>(&p);
    return d ? d->*member : 0.0;
}

}  // namespace

void Samples::count_private_sites(settings& run_settings) { count_private_sites_of(*this, run_settings); }

int polymorphic_sites_of(const PopGenetics& p)
{
    if (const auto* d = dynamic_cast<const PopulDNA*>(&p)) return d->NumSubstitutionSites;
    if (const auto* r = dynamic_cast<const PopulRFLP*>(&p)) return r->NumDifferenceSites;
    return p.NumPolySites;
}

// DNA data get their counts and Pi first; the theta rows follow for the data types that pass the
// guard, as selected by ComputeTheta.
void write_molecular_diversity_summary(const SummaryFrame& f)
{
    const settings& s = f.run_settings;
    if (!(s.TaskNumber & MOLECULAR_DIVERSITY_TASK) || s.RecessiveAllelesEM != 0 || s.DataType == MICROSAT_DATA ||
        s.DataType == STANDARD_DATA)
        return;
    SummaryTable table(f, 25);
    table.open("moldiv", "Molecular diversity", "Molecular diversity indexes", "Statistics");
    if (s.DataType == DNA_DATA) {
        // Must come before the private sites row below, which prints the stored NumPrivateSites
        // and counts nothing itself.
        f.samples.count_private_sites(f.run_settings);
        const struct {
            const char* label;
            int PopulDNA::*member;
        } counts[] = {
            {"No. of transitions", &PopulDNA::NumTransitions},
            {"No. of transversions", &PopulDNA::NumTransversions},
            {"No. of substitutions", &PopulDNA::NumSubstitutions},
            {"No. of indels", &PopulDNA::NumIndels},
            {"No. of ts. sites", &PopulDNA::NumTransitionSites},
            {"No. of tv. sites", &PopulDNA::NumTransversionSites},
            {"No. of subst. sites", &PopulDNA::NumSubstitutionSites},
        };
        for (const auto& row : counts) {
            count_row(table, f, row.label, 3, [&](const PopGenetics& p) { return dna_count(p, row.member); });
            // The total counts the set entries of GlobalSiteFlags, so a site adds 1 however many
            // samples counted it; it is not the sum of the cells. With no flags the row has no
            // total and tot_S is left untouched.
            if (row.member == &PopulDNA::NumSubstitutionSites && GlobalSiteFlags.item_count > 0) {
                int total = 0;
                for (int j = 0; j < GlobalSiteFlags.item_count; ++j)
                    if (GlobalSiteFlags[j]) ++total;
                f.out << "  Total:" << std::setw(12) << total;
                if (summary_statistics.TOT_S) summary_statistics.tot_S = total;
            }
            f.out << "\n";
        }
        summary_statistics.prS.Flush();
        count_row(table, f, "No. private subst. sites", 3, [](const PopGenetics& p) {
            // Relies on count_row calling the function once per sample, in sample order; a second
            // call would enter the sample twice.
            summary_statistics.prS.Add(p.NumPrivateSites);
            return static_cast<double>(p.NumPrivateSites);
        });
        f.out << "\n";
        count_row(table, f, "No. of indel sites", 3, [](const PopGenetics& p) { return dna_count(p, &PopulDNA::NumIndelSites); });
        f.out << "\n";
        double mean = 0.0, sd = 0.0;
        // The 0 keeps the precision 3 left by count_row, so the cells are in 3 and the mean and
        // s.d. in 5.
        real_row(table, f, "Pi", false, 0, [](const PopGenetics& p) { return p.MeanPairDiff; }, &summary_statistics.Pi,
                 &mean, &sd);
        f.out << "\n";
        if (summary_statistics.MEAN_PI) summary_statistics.mean_Pi = mean;
        if (summary_statistics.SD_PI) summary_statistics.sd_Pi = sd;
        f.out << "\n";
    }
    const bool unknown_phase = s.GenotypicData != 0 && s.GameticPhase == 0;
    // `bit` selects the row within ComputeTheta: a value of 5, that is 4 + 1, writes the three
    // Theta_k rows and the two Theta_H rows, in the array's order.
    const struct {
        int bit;
        bool sites_only;  // DNA and RFLP only
        bool limit;       // of theta(k)'s interval, which samples too large for it have not
        const char* label;
        double PopGenetics::*member;
    } thetas[] = {
        {4, false, false, "Theta_k", &PopGenetics::ThetaK},
        {4, false, true, "Theta_k_lower", &PopGenetics::ThetaKLow},
        {4, false, true, "Theta_k_upper", &PopGenetics::ThetaKHigh},
        {1, false, false, "Theta_H", &PopGenetics::ThetaH},
        {1, false, false, "s.d. Theta_H", &PopGenetics::ThetaHsd},
        {2, true, false, "Theta_S", &PopGenetics::ThetaS},
        {2, true, false, "s.d. Theta_S", &PopGenetics::ThetaSsd},
        {8, true, false, "Theta_pi", &PopGenetics::ThetaPi},
        {8, true, false, "s.d. Theta_pi", &PopGenetics::ThetaPisd},
    };
    for (const auto& row : thetas) {
        if (!(s.ComputeTheta & row.bit)) continue;
        if (row.bit == 4 && unknown_phase) continue;
        if (row.sites_only && s.DataType != DNA_DATA && s.DataType != RFLP_DATA) continue;
        // The -1 is shown as N.A. and, since negatives are missing in this row, blanks its mean
        // and s.d. too. A NaN would instead leave a mean over the samples that do have an
        // interval.
        real_row(table, f, row.label, true, 5, [&](const PopGenetics& p) {
            // The section prints no interval there; its placeholder bounds are no values.
            if (row.limit && p.sample_size >= ewens_max_genes) return -1.0;
            return p.*row.member;
        });
        f.out << "\n";
    }
    table.dash_line();
}

// --- Neutrality tests.

void write_neutrality_summary(const SummaryFrame& f)
{
    // Writes one block per requested test into a single table. Each block begins with a count row,
    // and that sets precision 5 for the real rows after it, which pass 0 to real_row and so take
    // whatever is in force.
    const settings& s = f.run_settings;
    const int tests = TAJIMA_TASK | EWENS_WATTERSON_TASK | CHAKRABORTY_TASK | FU_FS_TASK;
    if (s.DataType == MICROSAT_DATA || !(s.TaskNumber & tests)) return;
    if (!(s.GenotypicData == 0 || (s.GameticPhase != 0 && s.RecessiveAllelesEM == 0))) return;
    SummaryTable table(f, 25);
    table.open("neutests", "Neutrality tests", "Neutrality tests", "Statistics");

    const bool inferred = s.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    const char* alleles_label = inferred ? "Real no. of alleles" : "No. of alleles(unchecked)";
    auto subtitle = [&](const char* title) {
        const std::string text(title);
        f.out << text << "\n" << std::string(text.size(), '-') << "\n";
    };
    auto end_row = [&] { f.out << "\n"; };
    auto sample_size = [&] {
        count_row(table, f, "Sample size", 5, [](const PopGenetics& p) { return p.sample_size; });
        end_row();
    };
    auto alleles = [&] {
        count_row(table, f, alleles_label, 5, [](const PopGenetics& p) { return static_cast<double>(p.entry_count); });
        end_row();
        if (inferred && s.GenotypicData == 0) {
            count_row(table, f, "Orig. no. of alleles", 5,
                      [](const PopGenetics& p) { return static_cast<double>(p.unmerged_entry_count); });
            end_row();
        }
    };
    // negative_missing may be true only for figures in which a negative value means not computed.
    // It has to stay false where a negative value is a result, as for Tajima's D and FS.
    auto real = [&](const char* label, bool negative_missing, double PopGenetics::*member,
                    MY_TArrayAsVector<double>* collected = nullptr, double* mean_to = nullptr,
                    double* sd_to = nullptr) {
        real_row(table, f, label, negative_missing, 0, [&](const PopGenetics& p) { return p.*member; }, collected,
                 mean_to, sd_to);
        end_row();
    };

    if (s.TaskNumber & EWENS_WATTERSON_TASK) {
        subtitle("Ewens-Watterson test");
        sample_size();
        alleles();
        real("Observed F value", true, &PopGenetics::EwensF);
        real("Expected F value", true, &PopGenetics::EwensFExpected);
        real("Watterson F p-value", true, &PopGenetics::WattersonP);
        real("Slatkin's exact p-value", true, &PopGenetics::SlatkinP);
    }
    if (s.TaskNumber & CHAKRABORTY_TASK) {
        subtitle("Chakraborty's test");
        sample_size();
        alleles();
        real("Obs. homozygosity", true, &PopGenetics::GeneHomozygosity);
        real("Exp. no. of alleles", false, &PopGenetics::ExpectedNumAlleles);
        real("P(k or more alleles)", true, &PopGenetics::ChakrabortyPCopy);
    }
    const bool sites = s.DataType == DNA_DATA || s.DataType == RFLP_DATA;
    if (sites && (s.TaskNumber & TAJIMA_TASK)) {
        subtitle("Tajima's D test");
        sample_size();
        count_row(table, f, "S", 5, [](const PopGenetics& p) { return static_cast<double>(polymorphic_sites_of(p)); });
        end_row();
        real("Pi", false, &PopGenetics::MeanPairDiff);
        double mean = 0.0, sd = 0.0;
        // Emptied separately because no row here fills it; D itself is emptied by real_row.
        summary_statistics.Dsd.Flush();
        real("Tajima's D", false, &PopGenetics::TajimaD, &summary_statistics.D, &mean, &sd);
        if (summary_statistics.MEAN_TAJIMAD) summary_statistics.mean_D = mean;
        if (summary_statistics.SD_TAJIMAD) summary_statistics.sd_D = sd;
        real("Tajima's D p-value", true, &PopGenetics::TajimaP);
    }
    if (sites && (s.TaskNumber & FU_FS_TASK)) {
        subtitle("Fu's FS test");
        alleles();
        real("Theta_pi", true, &PopGenetics::ThetaPi);
        // Fu's test keeps its own E[k], as its section printed it.
        real("Exp. no. of alleles", false, &PopGenetics::FuExpectedNumAlleles);
        double mean = 0.0, sd = 0.0;
        summary_statistics.FSsd.Flush();
        real("FS", false, &PopGenetics::FuFs, &summary_statistics.FS, &mean, &sd);
        if (summary_statistics.MEAN_FUFS) summary_statistics.mean_FS = mean;
        if (summary_statistics.SD_FUFS) summary_statistics.sd_FS = sd;
        // A sample without FS has no P-value of it either: whatever its simulations counted stays out.
        real_row(table, f, "FS p-value", true, 0, [](const PopGenetics& p) {
            return has_value(p.FuFs) ? p.FuFsP : std::numeric_limits<double>::quiet_NaN();
        });
        end_row();
    }
    table.dash_line();
}

// --- Mismatch analysis.

namespace {

// A spatial M of 100000 or more is written in scientific notation without changing the stream's notation.
void write_M_cell(const SummaryFrame& f, double M)
{
    // 100000 itself is written in scientific notation, 99999 is not. Both branches write straight
    // to the stream, without the extra blank that SummaryTable adds before a value too wide for
    // its field.
    if (M >= 100000.0)
        f.out << kavr::format_real(M, f.W, 5, kavr::Notation::scientific);
    else
        f.out << std::setw(f.W) << M;
}

}  // namespace

// Writes the two expansion models under one header. Quantile and P value rows appear only when
// NumBootExpDem is not 0; the estimates, SSD and raggedness do not depend on it.
void write_mismatch_summary(const SummaryFrame& f)
{
    const settings& s = f.run_settings;
    if (!(s.TaskNumber & MISMATCH_TASK) || (s.DataType != DNA_DATA && s.DataType != RFLP_DATA) || !f.phase_known())
        return;
    SummaryTable table(f, 25);
    table.open("mismatch", "Mismatch analysis", "Mismatch analysis", "Statistics");
    const bool boot = s.NumBootExpDem != 0;
    // The order must match the quantile arrays, because q picks both the label and the value.
    static const char* const quantile_names[4] = {"2.5%", "5%", "95%", "97.5%"};

    // One row: the label, each sample's value through `cell`, the mean and s.d. with precision 5.
    auto row = [&](const std::string& label, auto value, auto cell) {
        RowSums sums;
        table.label(label.c_str());
        for (int i = 0; i < f.n; ++i) {
            const double x = value(f.sample(i));
            cell(x);
            sums.add(x);
        }
        // Stays in force for the cells of the following rows; the table's first row prints its
        // cells in the precision the stream had before this section.
        f.out << std::setprecision(5);
        table.mean_sd(sums.mean(), sums.sd());
        f.out << "\n";
    };
    auto plain = [&](double x) { table.cell(x); };
    // Turns a name such as Tau into one row, or five with quantiles: the estimate, then "Tau qt
    // 2.5%" to "Tau qt 97.5%". The quantile rows use `plain`, so a special `cell`, as for M,
    // applies to the estimate alone.
    auto estimate = [&](const char* name, auto value, auto quantiles, auto cell) {
        row(name, value, cell);
        if (!boot) return;
        for (int q = 0; q < 4; ++q)
            row(std::string(name) + " qt " + quantile_names[q], [&](const PopGenetics& p) { return quantiles(p)[q]; },
                plain);
    };

    if (s.MismatchDemogExp) {
        f.out << "\nDemographic expansion" << "\n" << "---------------------\n";
        // The explicit reference return type avoids a copy of the whole result record per cell;
        // plain auto would drop the reference.
        auto r = [](const PopGenetics& p) -> const SuddenExpansionResults& { return p.sudden_expansion_results; };
        estimate("Tau", [&](const PopGenetics& p) { return r(p).tau; },
                 [&](const PopGenetics& p) { return r(p).tau_quantiles; }, plain);
        estimate("Theta0", [&](const PopGenetics& p) { return r(p).theta0; },
                 [&](const PopGenetics& p) { return r(p).theta0_quantiles; }, plain);
        estimate("Theta1", [&](const PopGenetics& p) { return r(p).theta1; },
                 [&](const PopGenetics& p) { return r(p).theta1_quantiles; }, plain);
        row("SSD", [&](const PopGenetics& p) { return r(p).ssd; }, plain);
        if (boot) row("Model (SSD) p-value", [&](const PopGenetics& p) { return r(p).ssd_p_value; }, plain);
        row("Raggedness index", [&](const PopGenetics& p) { return r(p).raggedness; }, plain);
        if (boot) row("Raggedness p-value", [&](const PopGenetics& p) { return r(p).raggedness_p_value; }, plain);
    }
    if (s.MismatchSpatialExp) {
        f.out << "\nSpatial expansion" << "\n" << "-----------------\n";
        auto r = [](const PopGenetics& p) -> const SpatialExpansionResults& { return p.spatial_expansion_results; };
        estimate("Tau", [&](const PopGenetics& p) { return r(p).tau; },
                 [&](const PopGenetics& p) { return r(p).tau_quantiles; }, plain);
        estimate("Theta", [&](const PopGenetics& p) { return r(p).theta; },
                 [&](const PopGenetics& p) { return r(p).theta_quantiles; }, plain);
        estimate("M", [&](const PopGenetics& p) { return r(p).M; },
                 [&](const PopGenetics& p) { return r(p).M_quantiles; }, [&](double x) { write_M_cell(f, x); });
        // table.cell renders its text through a copy of the stream's format, so the flag and the
        // precision have to reach the stream before the call.
        row("SSD", [&](const PopGenetics& p) { return r(p).ssd; }, [&](double x) {
            f.out << kavr::flags_added(std::ios::fixed) << std::setprecision(5);
            table.cell(x);
        });
        if (boot) row("Model (SSD) p-value", [&](const PopGenetics& p) { return r(p).ssd_p_value; }, plain);
        row("Raggedness index", [&](const PopGenetics& p) { return r(p).raggedness; }, plain);
        if (boot) row("Raggedness p-value", [&](const PopGenetics& p) { return r(p).raggedness_p_value; }, plain);
    }
    table.dash_line();
}

// --- The frame.

void Samples::print_within_samples_summary(settings& run_settings)
{
    if (!(run_settings.TaskNumber & WITHIN_POPULATION_TASKS) || populations.item_count == 0 ||
        !run_settings.ResultStream)
        return;
    {
        // The inner block ends the script file's life before the first table is opened.
        OutputFile script;
        open_output(script, run_settings.TreeScriptFileName, std::ios::out | std::ios::app);
        if (script) html_tree_folder(script, 2, my_string("Within-samples summary"), my_string(""));
        finish_file(script, run_settings.TreeScriptFileName);
    }
    // Built after the guard, so n is at least 1 and ResultStream is not null when dereferenced.
    // Later changes to the sample list would not reach n or W.
    SummaryFrame frame(*this, run_settings, *run_settings.ResultStream);
    const std::string rule(80, '=');
    frame.out << "\n\n" << rule << "\n== Summary of computations done within populations\n" << rule << "\n\n";
    write_basic_indices_summary(frame);
    write_molecular_diversity_summary(frame);
    write_neutrality_summary(frame);
    write_mismatch_summary(frame);
}
