// Frequency records, their row format, and the merge of a sample's haplotypes at distance zero into classes.
#include "popstats/hapl_freq.h"

#include <cmath>
#include <iomanip>
#include <new>
#include <vector>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "project/popgenetics.h"

// On entry rel_freq holds the sum of the counts and rel_freq_sd the sum of their squares, so both
// must be read before they are overwritten. For counts 3 and 5 with R = 2 and n = 10, the sums 8
// and 34 give mean 4 and s.d. sqrt((34 - 32) / 1) = 1.414, then 0.4 and 0.1414 as relative values.
void AHaplFreq::finish(int R, int n)
{
    if (n == 0) {
        rel_freq = rel_freq_sd = abs_freq = abs_freq_sd = 0.0;
        return;
    }
    const double mean = rel_freq / R;
    const double sd = R <= 1 ? 0.0 : std::sqrt((rel_freq_sd - rel_freq * rel_freq / R) / (R - 1));
    abs_freq = mean;
    abs_freq_sd = sd;
    rel_freq = mean / n;
    rel_freq_sd = sd / n;
}

std::ostream& operator<<(std::ostream& out, const AHaplFreq& record)
{
    const auto fixed_point = kavr::flags_added(std::ios::fixed | std::ios::showpoint | std::ios::right);
    out << fixed_point << std::setw(12) << std::setprecision(7) << record.rel_freq;
    out << fixed_point << std::setw(12) << std::setprecision(7) << record.rel_freq_sd;
    out << fixed_point << std::setw(16) << std::setprecision(4) << record.abs_freq;
    out << fixed_point << std::setw(12) << std::setprecision(4) << record.abs_freq_sd;
    return out << "\n";
}

// Valid only before finish, which replaces the count in rel_freq by a relative frequency. The
// caller provides room for item_count values.
void record_counts(const AHaplFreqList& list, double* counts)
{
    for (int i = 0; i < list.item_count; ++i) counts[i] = list[i]->rel_freq;
}

int PopGenetics::check_hapl_freqs(const RectMat& distances, AHaplFreqList& list)
{
    static const char* const name = "PopGenetics::check_hapl_freqs()";
    const int h = haplotypes.item_count;
    if (distances.nrows < h || distances.ncols < h) return 0;

    std::vector<double> class_counts;
    std::vector<int> class_of;
    try {
        class_counts.reserve(h);
        class_of.assign(h, 0);
    } catch (const std::bad_alloc&) {
        message_log.print_message(MEMORY, name, 0);
        return 0;
    }
    // An entry joins the class of the first earlier entry at distance exactly zero: the classes are not closed
    // under transitivity, which the tests' configurations depend on.
    for (int i = 0; i < h; ++i) {
        const double count = haplotypes[i]->count;
        int j = 0;
        while (j < i && distances(i, j) != 0.0) ++j;
        // If entry 2 is at distance zero from entries 0 and 1, which differ from each other, it
        // joins the class of 0 and leaves 1 on its own.
        if (j < i) {
            class_of[i] = class_of[j];
            class_counts[class_of[i]] += count;
        } else {
            class_of[i] = static_cast<int>(class_counts.size());
            class_counts.push_back(count);
        }
    }
    long long total = 0;
    for (double c : class_counts) {
        auto* record = new (std::nothrow) AHaplFreq(c);
        // An Add result of 0 can mean the first position as well as a failure, so the list's first
        // record decides. A record the list did not take is deleted here.
        if (!record || (list.Add(record) == 0 && list[0] != record)) {
            delete record;
            message_log.print_message(MEMORY, name, 0);
            return 0;
        }
        // Each class is truncated before it is summed, so classes of 2.5 and 1.5 total 3, not 4,
        // and fail the comparison with the sample size.
        total += static_cast<long long>(c);
    }
    if (static_cast<double>(total) == sample_size) return 1;
    message_log.print_message(ERROR, "PopGenetics::check_hapl_freqs", 169);
    return 0;
}
