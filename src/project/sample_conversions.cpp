// Conversions of one sample's data: genotypes into pseudo-haplotypes whose alleles are registered in the allele
// database, the recessive-allele name as allele 0 of every locus, genotypes into a haplotype list over the
// project's haplotype list, a whole haplotype list copied into a sample, the sample's allele frequencies and the
// merge of entries sharing a definition. Also the gametic lists of all samples at once, which share one index of
// the project's list.
//
// The look-ups are hashed, so a sample of tens of thousands of individuals converts in linear time, but every one
// answers as a walk of its list from the start would: the first definition with a data text, the first entry with
// a definition.
#include <cmath>
#include <climits>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/errors.h"
#include "foundation/public.h"
#include "project/population.h"
#include "project/samples.h"
#include "settings/settings.h"

namespace {

const char* const to_haplotypes_name = "Population::genotypes_to_haplotypes()";
const char* const blanks_name = "Population::make_all_blanks()";
const char* const gametic_name = "Population::genotypes_to_gametic_list()";
const char* const transfer_name = "Population::haplotype_transf()";
const char* const allele_freq_name = "Population::update_allele_freq()";
const char* const merge_name = "PopGenetics::check_phaplodef_redond()";

// The MEMORY report ends the conversion by its exception, also when the log is switched off.
[[noreturn]] void out_of_memory(const char* function_name)
{
    message_log.print_message(MEMORY, function_name, 0);
    throw OUT_OF_MEMORY;
}

// Appends to a list; without memory the item goes and the conversion ends.
template <class T>
void append(MY_TIArrayAsVector<T>& list, T* item, const char* function_name)
{
    if (list.Add(item)) return;
    if (list.owns_items) delete item;
    out_of_memory(function_name);
}

PHaploDef* append_entry(MY_TIArrayAsVector<PHaploDef>& list, HaploDef* definition, int count,
                        const char* function_name)
{
    PHaploDef* entry = new (std::nothrow) PHaploDef(definition, count);
    if (!entry) out_of_memory(function_name);
    append(list, entry, function_name);
    return entry;
}

// Allele `position` of locus `locus`, or null when the database has no such locus or allele (a locus appended on
// demand lands at the end, not at the number asked for).
TAllele* allele_at(const TAlleleDB& db, int locus, int position)
{
    if (locus < 0 || locus >= db.item_count || !db.slots[locus]) return nullptr;
    const TLocus* l = db.slots[locus];
    return position >= 0 && position < l->item_count ? l->slots[position] : nullptr;
}

// Calls take(j, piece) for locus j = 0, 1, ... of a data text. With a separator the loci are the non-empty pieces
// between separators, a line end or a byte 255 also ending a piece (a carriage return before a line end is
// dropped), and a NUL byte ending the text; without, every character is one locus, a NUL byte an empty name (a
// name ends at a NUL byte, as the database's names are kept).
template <class Take>
void for_each_locus(const my_string& text, char separator, Take take)
{
    if (separator == '\0') {
        for (int j = 0; j < text.length; ++j)
            take(j, text.text[j] == '\0' ? std::string_view() : std::string_view(text.text + j, 1));
        return;
    }
    int j = 0;
    const char* start = text.text;
    for (const char* p = text.text;; ++p) {
        const char c = *p;
        if (c != '\0' && c != separator && c != '\n' && c != '\xff') continue;
        std::string_view piece(start, static_cast<std::size_t>(p - start));
        if (c == '\n' && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        if (!piece.empty()) take(j++, piece);
        if (c == '\0') break;
        start = p + 1;
    }
}

// The alleles a sample's genotypes name, locus by locus: each name of up to seven characters is looked up in the
// database once per locus, and its allele and position are kept under the name's bytes. The alleles the database
// owns stay where they are while a sample is converted: registrations only append.
class RegisteredAlleles {
public:
    explicit RegisteredAlleles(TAlleleDB& db) : db_(db) {}

    // What db.add_allele(locus, name, weight) then allele_at give, the weight added as it adds it.
    TAllele* add(int locus, std::string_view name, double weight)
    {
        std::uint64_t key = 0;
        if (locus < 0 || !short_key(name, key)) return allele_at(db_, locus, db_.add_allele(locus, name, weight));
        if (static_cast<std::size_t>(locus) >= loci_.size()) loci_.resize(static_cast<std::size_t>(locus) + 1);
        Locus& l = loci_[static_cast<std::size_t>(locus)];
        if (l.entries.empty()) l.entries.resize(32);
        std::size_t mask = l.entries.size() - 1;
        std::size_t slot = spread(key) & mask;
        for (; l.entries[slot].allele; slot = (slot + 1) & mask) {
            if (l.entries[slot].key != key) continue;
            TAllele* allele = l.entries[slot].allele;
            allele->count += weight;
            return allele;
        }
        TAllele* allele = allele_at(db_, locus, db_.add_allele(locus, name, weight));
        // An allele the database could not give (a locus appended elsewhere, no memory) is asked for again.
        if (!allele) return nullptr;
        l.entries[slot] = {key, allele};
        // At most half full, so that probe chains stay short.
        if (2 * ++l.taken > l.entries.size()) {
            std::vector<Entry> old(l.entries.size() * 2);
            old.swap(l.entries);
            mask = l.entries.size() - 1;
            for (const Entry& e : old) {
                if (!e.allele) continue;
                std::size_t at = spread(e.key) & mask;
                while (l.entries[at].allele) at = (at + 1) & mask;
                l.entries[at] = e;
            }
        }
        return allele;
    }

private:
    struct Entry {
        std::uint64_t key;
        TAllele* allele;  // null: free
    };
    struct Locus {
        std::vector<Entry> entries;
        std::size_t taken = 0;
    };

    // The name's bytes with its length above them: one key per name of up to seven characters.
    static bool short_key(std::string_view name, std::uint64_t& key)
    {
        if (name.size() > 7) return false;
        key = name.size();
        for (const char c : name) key = key << 8 | static_cast<unsigned char>(c);
        return true;
    }
    static std::uint64_t spread(std::uint64_t key)
    {
        key *= 0x9E3779B97F4A7C15ull;
        return key ^ key >> 29;
    }

    TAlleleDB& db_;
    std::vector<Locus> loci_;
};

// The look-up key of a gene copy's data text: runs of the separator reduced to one.
void data_key(const my_string& text, char separator, std::string& key)
{
    key.assign(text.text);
    if (separator == '\0') return;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < key.size(); ++k)
        if (!(key[k] == separator && kept > 0 && key[kept - 1] == separator)) key[kept++] = key[k];
    key.resize(kept);
}

// The definitions of a haplotype list by data text, the first definition of a text first, as
// Haplo_DB::find_by_data answers. Definitions appended to the list are picked up at the next look-up.
class DataIndex {
public:
    explicit DataIndex(Haplo_DB& list) : list_(list) {}

    HaploDef* find(const std::string& data)
    {
        HaploDefList& defs = list_.definitions;
        if (indexed_ > defs.item_count) {
            by_data_.clear();
            indexed_ = 0;
        }
        for (; indexed_ < defs.item_count; ++indexed_)
            if (HaploDef* d = defs.slots[indexed_]) by_data_.try_emplace(std::string(d->data.text), d);
        const auto found = by_data_.find(data);
        return found == by_data_.end() ? nullptr : found->second;
    }

    Haplo_DB& list() { return list_; }

private:
    Haplo_DB& list_;
    std::unordered_map<std::string, HaploDef*> by_data_;
    int indexed_ = 0;
};

void fill_gametic_list(Population& sample, DataIndex& index, const settings& run_settings)
{
    HaploDefList& definitions = index.list().definitions;
    int h = definitions.item_count;
    const int m = sample.phenotypes.phenotypes.item_count;
    sample.haplotypes.Flush();
    sample.haplotypes.Reallocate(2 * m);
    const bool per_gene_copy = (run_settings.TaskNumber & (AMOVA_TASK | PAIRWISE_FST_TASK)) != 0;
    const char separator = sample.profile.LocusSeparator;

    // The sample's entry of each definition, for the look-up of the first entry with that definition.
    std::unordered_map<const HaploDef*, PHaploDef*> entry_of;
    std::string key;

    auto definition_of = [&](const my_string& text, int c) {
        data_key(text, separator, key);
        if (HaploDef* found = index.find(key)) {
            found->total_count += c;
            return found;
        }
        ++h;
        HaploDef* made = new (std::nothrow) HaploDef;
        if (!made) out_of_memory(gametic_name);
        char digits[16];
        my_itoa(h, digits, 10);
        made->id = "h";
        made->id += digits;
        made->label_index = h;
        made->data = key.c_str();
        made->total_count = c;
        if (!definitions.Add(made)) {
            delete made;
            out_of_memory(gametic_name);
        }
        return made;
    };
    auto count_in_list = [&](HaploDef* d, int c) {
        const auto found = entry_of.find(d);
        if (found != entry_of.end()) {
            found->second->count += c;
            return;
        }
        entry_of.emplace(d, append_entry(sample.haplotypes, d, c, gametic_name));
    };

    for (int k = 0; k < m; ++k) {
        TPhenotype* p = sample.phenotypes.phenotypes.slots[k];
        if (!p) continue;
        // Counts are whole numbers of individuals no larger than an int (the readers refuse others).
        const int c = p->count >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(std::trunc(p->count));
        HaploDef* a = definition_of(p->text1, c);
        HaploDef* b = definition_of(p->text2, c);
        if (per_gene_copy) {
            for (int copy = 0; copy < c; ++copy) {
                append_entry(sample.gene_copy_list, a, 1, gametic_name);
                append_entry(sample.gene_copy_list, b, 1, gametic_name);
            }
        }
        count_in_list(a, c);
        count_in_list(b, c);
    }
    sample.entry_count = sample.haplotypes.item_count;
    sample.gametic_list_from_genotypes = 1;
}

}  // namespace

int Population::genotypes_to_haplotypes(const char* separator)
{
    if (!allele_db) return 0;
    TAlleleDB& db = *allele_db;
    const char sep = separator ? *separator : '\0';
    phenotypes.compute_rel_freqs();

    TPopHaplotype gene_copy;  // "UNKNOWN", identifier -1, frequencies 0, non-owning allele list
    gene_copy.separator = sep;
    RegisteredAlleles registered(db);
    for (int k = 0; k < phenotypes.phenotypes.item_count; ++k) {
        TPhenotype* p = phenotypes.phenotypes.slots[k];
        if (!p) continue;
        const double weight = 0.5 * p->rel_freq;
        for (int i = 0; i < 2; ++i) {
            gene_copy.alleles.Flush();
            for_each_locus(i == 0 ? p->text1 : p->text2, sep, [&](int j, std::string_view piece) {
                append(gene_copy.alleles, registered.add(j, piece, weight), to_haplotypes_name);
            });
            p->set_pseudo_hapl(gene_copy, i);
        }
    }
    return 1;
}

void Population::make_all_blanks(const char* separator)
{
    if (!allele_db) return;
    TAlleleDB& db = *allele_db;
    if (db.blanks_registered) return;
    db.blanks_registered = 1;

    const bool genotypic = profile.GenotypicData != 0;
    if ((genotypic && phenotypes.phenotypes.item_count == 0) || (!genotypic && haplotypes.item_count == 0)) {
        message_log.print_message(WARNING, blanks_name, 152);
        return;
    }
    my_string model;
    if (genotypic) {
        if (const TPhenotype* first = phenotypes.phenotypes.slots[0]) model = first->text1;
    } else if (const HaploDef* first = haplotypes.slots[0]->definition) {
        model = first->data;
    }

    const char sep = separator ? *separator : '\0';
    if (sep == '\0') {
        const int n = model.length;
        db.flush();
        db.Reallocate(n);
        for (int i = 0; i < n; ++i) {
            if (db.add_allele_count(i, profile.RecessiveAllele, 0.0) != 0) {
                message_log.print_message(ERROR, blanks_name, 153);
                return;
            }
        }
        return;
    }
    int i = 0;
    while (!model.is_empty()) {
        const my_string token = model.pop_token(sep);
        if (token.is_empty()) continue;
        if (db.add_allele_count(i, profile.RecessiveAllele, 0.0) != 0)
            message_log.print_message(ERROR, blanks_name, 153);
        ++i;
    }
}

void Population::genotypes_to_gametic_list(Haplo_DB& haplo_db, Project& project, settings& run_settings)
{
    static_cast<void>(project);
    DataIndex index(haplo_db);
    fill_gametic_list(*this, index, run_settings);
}

void Samples::genotypes_to_gametic_lists(Haplo_DB& haplo_db, Project& project, settings& run_settings)
{
    static_cast<void>(project);
    // One index serves every sample: the list only grows while they are converted.
    DataIndex index(haplo_db);
    for (int k = 0; k < populations.item_count; ++k)
        if (Population* sample = populations.slots[k]) fill_gametic_list(*sample, index, run_settings);
}

void Population::haplotype_transf(Haplo_DB& haplo_db)
{
    if (haplotypes.item_count > 0) {
        haplotypes.Flush();
        message_log.print_message(WARNING, transfer_name, 156);
    }
    const HaploDefList& definitions = haplo_db.definitions;
    for (int k = 0; k < definitions.item_count; ++k) {
        HaploDef* d = definitions.slots[k];
        append_entry(haplotypes, d, d ? d->total_count : 0, transfer_name);
    }
    if (haplotypes.item_count != definitions.item_count) message_log.print_message(WARNING, transfer_name, 157);
}

void Population::update_allele_freq()
{
    if (!allele_db) return;
    const bool from_list = profile.GenotypicData == 0 || profile.GameticPhase != 0;
    std::vector<TAllele*> alleles;
    std::vector<double> weights;
    std::unordered_map<TAllele*, std::size_t> position_of;

    for (int i = 0; i < allele_db->item_count; ++i) {
        alleles.clear();
        weights.clear();
        position_of.clear();
        // A definition or gene copy shorter than the database has no allele here and weighs nothing.
        auto weigh = [&](TAllele* a, double weight) {
            if (!a) return;
            const auto placed = position_of.try_emplace(a, alleles.size());
            if (placed.second) {
                alleles.push_back(a);
                weights.push_back(weight);
            } else {
                weights[placed.first->second] += weight;
            }
        };
        if (from_list) {
            for (int k = 0; k < haplotypes.item_count; ++k) {
                const PHaploDef* e = haplotypes.slots[k];
                if (e && e->definition) weigh(e->definition->allele(i), e->count);
            }
        } else {
            for (int k = 0; k < phenotypes.phenotypes.item_count; ++k) {
                const TPhenotype* p = phenotypes.phenotypes.slots[k];
                if (!p) continue;
                for (const TPopHaplotype* h : {p->hapl1, p->hapl2})
                    if (h && i < h->alleles.item_count) weigh(h->alleles.slots[i], p->count);
            }
        }
        double sum = 0.0;
        for (double w : weights) sum += w;
        if (!(sum > 0.0)) {
            message_log.print_message(ERROR, allele_freq_name, 158);
            return;
        }
        for (std::size_t k = 0; k < alleles.size(); ++k) alleles[k]->count = weights[k] / sum;
    }
}

int Population::check_phaplodef_redond()
{
    // Entries are merged in place: the first entry of a definition keeps its place and takes the later counts.
    std::unordered_map<const HaploDef*, PHaploDef*> first_of;
    try {
        first_of.reserve(static_cast<std::size_t>(haplotypes.item_count));
    } catch (const std::bad_alloc&) {
        out_of_memory(merge_name);
    }
    int kept = 0;
    for (int k = 0; k < haplotypes.item_count; ++k) {
        PHaploDef* entry = haplotypes.slots[k];
        if (!entry) continue;
        const auto placed = first_of.try_emplace(entry->definition, entry);
        if (placed.second) {
            haplotypes.slots[kept++] = entry;
        } else {
            placed.first->second->count += entry->count;
            delete entry;
        }
    }
    for (int k = kept; k < haplotypes.item_count; ++k) haplotypes.slots[k] = nullptr;
    haplotypes.item_count = kept;
    return 1;
}
