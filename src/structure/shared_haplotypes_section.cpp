// Haplotypes shared among samples: the definitions that the distances cannot tell apart (distance 0), the section
// that lists them sample by sample and class by class with their frequencies, and the merge of each class within
// each sample.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "output/result_pages.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "project/section_io.h"
#include "project/shared_haplotypes.h"
#include "settings/settings.h"

namespace {

// Row of the matrix of each list position.
std::vector<int> matrix_rows(const Haplo_DB& list)
{
    // A list position without a definition keeps -1, which the tests below treat as outside the
    // matrix and so at distance 0 from nothing.
    std::vector<int> rows(static_cast<std::size_t>(list.definitions.item_count), -1);
    for (int i = 0; i < list.definitions.item_count; ++i)
        if (list.definitions.slots[i]) rows[i] = list.definitions.slots[i]->label_index;
    return rows;
}

bool at_zero(const DistMat& m, int x, int y)
{
    if (x < 0 || y < 0) return false;
    // The size limits only a stored matrix; in unit mode the bound is not applied.
    if (!m.unit && (x >= m.dim || y >= m.dim)) return false;
    return m(x, y) == 0.0;
}

// Which matrix rows lie at distance 0, one bit per pair, from one pass over the matrix in the order it is stored:
// the search asks for every pair of definitions and of entries, which across the stored rows would miss the cache
// at nearly every read. A matrix in unit mode is asked directly.
class ZeroRows {
public:
    // A matrix in unit mode gets dimension 0 and no bits. Otherwise each row takes whole 64-bit
    // words: 65 columns need (65 + 63) / 64 = 2. The count is computed from dim_, which must
    // therefore stay declared before words_.
    explicit ZeroRows(const DistMat& m) : m_(m), dim_(m.unit ? 0 : m.dim), words_((dim_ + 63) / 64)
    {
        bits_.assign(static_cast<std::size_t>(dim_) * words_, 0);
        for (int x = 0; x < dim_; ++x) {
            const double* stored = m.rows[x];
            // The stored row x is read up to the diagonal only, so each zero is entered in both
            // directions. Queries can then come in either order.
            for (int y = 0; y <= x; ++y)
                if (stored[y] == 0.0) {
                    set(x, y);
                    set(y, x);
                }
        }
    }
    // The rows of a matrix that was not made: rows of equal classes are at distance 0.
    ZeroRows(const DistMat& m, const std::vector<int>& classes)
        : m_(m), dim_(static_cast<int>(classes.size())), words_((dim_ + 63) / 64)
    {
        bits_.assign(static_cast<std::size_t>(dim_) * words_, 0);
        std::vector<std::vector<int>> members;
        for (int x = 0; x < dim_; ++x) {
            // Class numbers serve as indices and must not be negative; the table grows to the
            // largest one met.
            if (static_cast<std::size_t>(classes[x]) >= members.size()) members.resize(classes[x] + 1);
            members[classes[x]].push_back(x);
        }
        // Marks each pair within a class, every row with itself included. Classes {0, 1, 0} put
        // rows 0 and 2 together, which sets (0,0), (0,2), (2,0) and (2,2), and row 1 only (1,1).
        for (const std::vector<int>& rows : members)
            for (const int x : rows)
                for (const int y : rows) set(x, y);
    }

    // As at_zero: a row outside the matrix is not at distance 0.
    bool operator()(int x, int y) const
    {
        if (m_.unit) return at_zero(m_, x, y);
        // The cast turns a negative row such as -1 into a huge number, so one comparison rejects
        // both ends of the range.
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(dim_) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(dim_))
            return false;
        // With two words per row, the pair (1, 70) lies in word 1 * 2 + 70 / 64 = 3, at bit 70 %
        // 64 = 6.
        return (bits_[static_cast<std::size_t>(x) * words_ + y / 64] >> (y % 64)) & 1U;
    }
    // Lets a caller tell "not at distance 0" from "row not covered", which the operator answers
    // alike with false.
    bool in_matrix(int x) const { return m_.unit || static_cast<unsigned>(x) < static_cast<unsigned>(dim_); }

private:
    // Held by reference, and the unit flag is read at each query. The matrix must outlive this
    // object and keep its mode while queries are made.
    const DistMat& m_;
    int dim_;
    int words_;
    std::vector<std::uint64_t> bits_;

    void set(int x, int y) { bits_[static_cast<std::size_t>(x) * words_ + y / 64] |= std::uint64_t{1} << (y % 64); }
};

// The class number of every list position, as Samples::haplotype_classes describes.
std::vector<int> classes_at_zero(const std::vector<int>& row, const ZeroRows& zero)
{
    const int n = static_cast<int>(row.size());
    std::vector<int> classes(row);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (zero(row[i], row[j])) classes[j] = classes[i];
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < i; ++k)
            if (classes[k] == classes[i] && !zero(row[k], row[i])) {
                classes[k] = row[k];
                classes[i] = row[i];
            }
    return classes;
}

// List position of each definition.
std::unordered_map<const HaploDef*, int> positions_of(const Haplo_DB& list)
{
    // Definitions are looked up by address, not by name or content. Should a pointer occur twice,
    // emplace keeps its first position.
    std::unordered_map<const HaploDef*, int> at;
    for (int i = 0; i < list.definitions.item_count; ++i) at.emplace(list.definitions.slots[i], i);
    return at;
}

}  // namespace

// The result has one class number per list position, found by the same steps that
// eliminate_redond_haplodef takes on its own zero table.
std::vector<int> Samples::haplotype_classes(const DistMat& distances, const Haplo_DB& list)
{
    return classes_at_zero(matrix_rows(list), ZeroRows(distances));
}

// Writes the haplotype list, then the absolute and the relative frequencies. Each list position
// must hold a definition, because names and data are read without a test, and `class_numbers` must
// have one number per position.
void Samples::print_out_haplo_cl(std::ostream& out, DistMat&, Haplo_DB& list, const int* class_numbers)
{
    const int n = list.definitions.item_count;
    const int samples_count = populations.item_count;

    // The merge's classes, in the order of their first member, members in list order.
    std::vector<int> class_of(static_cast<std::size_t>(n), -1);
    std::vector<std::vector<int>> classes;
    std::unordered_map<int, int> class_at;
    for (int i = 0; i < n; ++i) {
        // Class numbers may have gaps, so each gets the next free index when first met: {4, 7, 4}
        // becomes class_of {0, 1, 0}, with members {0, 2} and {1}.
        const auto found = class_at.emplace(class_numbers[i], static_cast<int>(classes.size()));
        if (found.second) classes.emplace_back();
        class_of[i] = found.first->second;
        classes[class_of[i]].push_back(i);
    }
    num_distinct_haplotypes = static_cast<int>(classes.size());

    // Every entry counts once, in its definition's class, so a column adds up to its sample's size.
    const int class_count = static_cast<int>(classes.size());
    // One block, row by row: a class is a row and a sample a column, which is how `freq` finds its
    // cell.
    std::vector<double> cells(static_cast<std::size_t>(class_count) * samples_count, 0.0);
    auto freq = [&](int c, int s) -> double& { return cells[static_cast<std::size_t>(c) * samples_count + s]; };
    const auto position = positions_of(list);
    for (int s = 0; s < samples_count; ++s) {
        const Population& sample = *populations.slots[s];
        for (int e = 0; e < sample.haplotypes.item_count; ++e) {
            const PHaploDef* entry = sample.haplotypes.slots[e];
            const auto at = entry ? position.find(entry->definition) : position.end();
            // An entry that is null or whose definition is not in the list belongs to no class and
            // adds to no cell.
            if (at == position.end()) continue;
            freq(class_of[at->second], s) += entry->count;
        }
    }

    std::size_t P = 0;
    std::size_t H = 0;
    for (int s = 0; s < samples_count; ++s) P = std::max(P, std::strlen(populations.slots[s]->name.text));
    for (int i = 0; i < n; ++i) H = std::max(H, std::strlen(list.definitions.slots[i]->id.text));
    const int sample_width = static_cast<int>(P) + 5;
    const int name_width = static_cast<int>(H);
    // Length of the rules and filler lines: the name column, ten more characters and one column
    // per sample. With three samples, a longest sample name of 8 and a longest id of 6 it is 13 *
    // 3 + 6 + 10 = 55.
    const int W = sample_width * samples_count + name_width + 10;
    auto name_of = [&](int i) { return html_escape(list.definitions.slots[i]->id.text); };

    out << "\n\nHaplotype frequency distribution among the samples:\n" << std::string(51, '=') << "\n\n";
    out << "\nHaplotype list\n==============\nHaplotype id" << std::setw(7) << ' ' << std::setw(11) << ' '
        << "Haplotype definition\n"
        << std::string(12, '-') << std::setw(7) << ' ' << std::setw(11) << ' ' << std::string(20, '-') << "\n";
    for (const std::vector<int>& members : classes)
        for (std::size_t m = 0; m < members.size(); ++m) {
            const HaploDef& d = *list.definitions.slots[members[m]];
            out << "   " << name_of(members[m]);
            // The definition is shown once per class, beside its last member. Padding lines it up
            // for ids of up to 26 characters: an id of 10 gets 17 blanks, and a longer one still
            // gets one.
            if (m + 1 == members.size())
                out << std::setw(std::max(1, 27 - static_cast<int>(std::strlen(d.id.text)))) << ' '
                    << html_escape(d.data.text);
            out << "\n";
        }
    out << "\n\n";

    auto header = [&] {
        out << std::setw(name_width + 10) << "Haplotype:";
        for (int s = 0; s < samples_count; ++s)
            out << std::setw(sample_width) << html_escape(populations.slots[s]->name.text);
        out << "\n" << std::setw(name_width + 10) << "";
        for (int s = 0; s < samples_count; ++s)
            out << std::setw(sample_width)
                << "(" + std::to_string(static_cast<int>(populations.slots[s]->sample_size)) + ")";
        out << "\n" << std::string(static_cast<std::size_t>(W), '-') << "\n";
    };
    auto rows = [&](bool relative) {
        for (int c = 0; c < class_count; ++c)
            for (std::size_t m = 0; m < classes[c].size(); ++m) {
                out << std::setw(name_width) << name_of(classes[c][m]) << std::string(10, ' ');
                // Members of a class share one row of figures, printed beside the last name; the
                // earlier names stand alone on their lines.
                if (m + 1 < classes[c].size()) {
                    out << "\n";
                    continue;
                }
                for (int s = 0; s < samples_count; ++s) {
                    // The three blanks after the figure make up for the 3 taken off the width, so
                    // columns stay under the headings. Absolute counts below are cut to whole
                    // numbers.
                    if (relative) out << std::setw(sample_width - 3) << std::setprecision(3) << freq(c, s) << "   ";
                    else out << std::setw(sample_width - 3) << static_cast<long long>(freq(c, s)) << "   ";
                }
                out << "\n" << std::string(static_cast<std::size_t>(W), ' ') << "\n";
            }
    };

    out << "\nHaplotype frequencies in populations\n" << std::string(36, '=') << "\n\n";
    header();
    rows(false);

    // Turns the counts into shares within the same cells, so the absolute table must already be
    // written. Counts of 3 and 1 become 0.75 and 0.25. A sample with total 0 is left as it is,
    // which avoids a division by zero.
    for (int s = 0; s < samples_count; ++s) {
        double total = 0.0;
        for (int c = 0; c < class_count; ++c) total += freq(c, s);
        if (total != 0.0)
            for (int c = 0; c < class_count; ++c) freq(c, s) /= total;
    }
    out << "\n\nRelative frequencies:\n" << std::endl;
    header();
    rows(true);
}

// Within each sample the first entry of a class takes over the counts of the others, which are
// then removed. Samples are treated separately, but their entries of one class end up pointing to
// the same definition. `classes` needs one number per list position.
void Samples::merge_identical_haplotypes(std::ostream&, DistMat&, Haplo_DB& list, const int* classes)
{
    const auto position = positions_of(list);
    const int n = list.definitions.item_count;
    for (int s = 0; s < populations.item_count; ++s) {
        Population& sample = *populations.slots[s];
        MY_TIArrayAsVector<PHaploDef>& entries = sample.haplotypes;
        // First entry of each class in this sample's list.
        std::unordered_map<int, PHaploDef*> kept;
        for (int e = 0; e < entries.item_count; ++e) {
            PHaploDef* entry = entries.slots[e];
            const auto at = entry ? position.find(entry->definition) : position.end();
            if (at == position.end()) continue;
            const int cls = classes[at->second];
            // A class number is used below as a list position, though it comes from a matrix row.
            // The two must agree for the kept entry to get a definition of its own class; a number
            // outside the list leaves the entry unmerged.
            if (cls < 0 || cls >= n) continue;
            const auto first = kept.emplace(cls, entry);
            if (first.second) {
                entry->definition = list.definitions.slots[cls];
            } else {
                // With counts 3 and 2 in one class, the first entry becomes 5 and the second 0.
                // The zero marks it for removal below.
                first.first->second->count += entry->count;
                entry->count = 0;
            }
        }
        // Taken before the removal, so the size of the list before the merge stays known beside
        // the new entry_count.
        sample.unmerged_entry_count = entries.item_count;
        // Runs backwards, so a removal does not shift the positions still to be visited. Entries
        // that already had a count of 0 go too.
        for (int e = entries.item_count - 1; e >= 0; --e)
            if (entries.slots[e] && entries.slots[e]->count == 0) entries.RemoveAt(e);
        sample.entry_count = entries.item_count;
    }
    // The totals are rebuilt from the merged entries, since counts have moved between definitions.
    // All are cleared before any sample is added; a definition that lost its entries stays in the
    // list with 0.
    for (int i = 0; i < n; ++i)
        if (list.definitions.slots[i]) list.definitions.slots[i]->total_count = 0;
    for (int s = 0; s < populations.item_count; ++s) {
        const MY_TIArrayAsVector<PHaploDef>& entries = populations.slots[s]->haplotypes;
        for (int e = 0; e < entries.item_count; ++e)
            if (entries.slots[e] && entries.slots[e]->definition)
                entries.slots[e]->definition->total_count += entries.slots[e]->count;
    }
}

// Finds which definitions are the same haplotype, reports the sharing between samples and, when
// the settings ask for it, merges each class within the samples. The data type, the
// conventional-FST flag and the matrix mode are changed on the way, so each return goes through
// `restore`. The result is 0 when no usable distances could be had, and then nothing is reported
// or merged.
int Project::eliminate_redond_haplodef()
{
    static const char* const name = "Project::eliminate_redond_haplodef()";
    settings& s = calc_settings;
    DistMat& m = distance_matrix;
    const int data_type = profile.DataType;
    const int settings_type = s.DataType;
    const int conventional = s.ComputeConventionalFST;
    const int unit = m.unit;
    DistMat own;
    // When the settings do not have the matrix computed, the one in the project is copied here,
    // because the identity computation below could overwrite it.
    const bool keep_own = !s.ComputeDistanceMatrixAMOVA;
    if (keep_own) own = m;
    // A copy writes unit elements out, so the mode is set back after it.
    auto restore = [&] {
        profile.DataType = data_type;
        s.DataType = settings_type;
        s.ComputeConventionalFST = conventional;
        if (keep_own) m = own;
        m.unit = unit;
    };

    int associated = 0;
    std::vector<int> identity;  // the classes of the definitions when identity decides, in place of the matrix
    if (data_type == FREQUENCY_DATA && s.ComputeDistanceMatrixAMOVA) {
        // In unit mode ZeroRows stores no bits and asks the matrix pair by pair.
        m.unit = 1;
        associated = haplotype_list.associate_with2(m);
    } else if (data_type == FREQUENCY_DATA) {
        associated = haplotype_list.associate_with1(m);
    } else {
        // For data other than frequencies the definitions are compared as standard data with
        // method 0, whatever the project's type and method. The call may hand back classes in
        // `identity`, and these then take the place of the matrix.
        profile.DataType = STANDARD_DATA;
        s.DataType = STANDARD_DATA;
        s.ComputeConventionalFST = 0;
        const int computed = calc_dist_matrix(haplotype_list, 0, 0.0, &identity);
        // Put back before the outcome is tested, so the association and the report run under the
        // project's own data type.
        profile.DataType = data_type;
        s.DataType = settings_type;
        s.ComputeConventionalFST = conventional;
        if (!computed) {
            restore();
            return 0;
        }
        associated = haplotype_list.associate_with2(m);
    }
    if (!associated) {
        message_log.print_message(ERROR, name, 135);
        restore();
        return 0;
    }
    const int n = haplotype_list.definitions.item_count;
    // The source in use must cover exactly the n definitions: the classes when there are any,
    // otherwise the matrix, which in unit mode has no size to compare. For 5 definitions a stored
    // matrix of dimension 4 ends the method here.
    if (identity.empty() ? !m.unit && m.dim != n : static_cast<int>(identity.size()) != n) {
        restore();
        return 0;
    }

    // Built once the matrix has its final mode and contents; a later change to a stored matrix
    // would not reach the bits.
    const ZeroRows zero = identity.empty() ? ZeroRows(m) : ZeroRows(m, identity);
    log_line("\t\t\tChecking haplotype redundancy from a computed distance matrix:");
    // One classification serves the report and the merge.
    const std::vector<int> classes = classes_at_zero(matrix_rows(haplotype_list), zero);

    // Without a result page (a project prepared for export) the merge still takes place.
    std::ostream discard(nullptr);
    // A stream without a buffer drops what is written to it, so the report code below needs no
    // test for a missing result page.
    std::ostream& out = s.ResultStream ? *s.ResultStream : discard;
    html_add_result_folder(s, 2, "_shared haplotypes", "Shared haplotypes");
    const std::string wide(66, '=');
    out << "\n" << wide << "\n== Checking for haplotypes shared among populations:\n" << wide << "\n";
    for (int a = 0; a < samples.populations.item_count; ++a) {
        Population* first = samples.populations.slots[a];
        if (PopGenetics* sample = dynamic_cast<PopGenetics*>(first)) sample->write_html_link(s, 2, "shared");
        out << std::string(69, '=') << "\n== Population : " << html_escape(first->name.text) << "\n===============\n";
        // The inner loop takes in all samples, the first itself included, so each pair of
        // different samples is reported from both sides.
        for (int b = 0; b < samples.populations.item_count; ++b)
            print_shared_haplotypes_by(*first, *samples.populations.slots[b], out, [&](int x, int y) {
                // The bit table answers when both rows are in it; otherwise the pair is put to
                // at_distance_zero with the matrix itself.
                return zero.in_matrix(x) && zero.in_matrix(y) ? zero(x, y) : at_distance_zero(m, x, y);
            });
        out << "\n" << std::string(69, '-') << "\n" << std::endl;
    }
    // Written before the merge, while the samples still hold their separate entries and the
    // definitions these came with.
    samples.print_out_haplo_cl(out, m, haplotype_list, classes.data());
    // Frequency data are reported but not merged, whatever the setting.
    if (s.InferHaplotypeDefinitionFromDistanceMatrix && data_type != FREQUENCY_DATA)
        samples.merge_identical_haplotypes(out, m, haplotype_list, classes.data());
    // Comes after the last use of `zero`, since it changes the matrix's mode and may replace its
    // contents.
    restore();
    return 1;
}
