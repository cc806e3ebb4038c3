// Checks of a sample before its statistics: the sample size and the number of haplotypes against the haplotype
// list, equal lengths of sequence data; the reference haplotype of DNA and RFLP samples; and the classification
// of every site or locus (missing fraction, usable, polymorphic, and for DNA the kinds of differences), with the
// counters that the diversity sections print and GlobalSiteFlags.
//
// A haplotype shorter than the reference (reported by check_data, but classified all the same) reads as missing
// data beyond its end.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "foundation/byte_scan.h"
#include "foundation/errors.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

// How one class reports the checks of check_data.
struct CheckRule {
    const char* name;                // for messages 110 and the length message
    const char* count_name;          // for message 111
    int count_severity;              // of message 111
    bool stop_after_count;           // return 0 right after message 111
    int length_message;              // 161 (DNA), 139 (RFLP), or 0: no length check
};

const my_string& data_of(const PHaploDef* entry)
{
    static const my_string empty;
    return entry && entry->definition ? entry->definition->data : empty;
}

int count_of(const PHaploDef* entry) { return entry ? entry->count : 0; }

char char_at(const my_string& text, int site, char missing) { return site < text.length ? text.text[site] : missing; }

int check_counts(PopGenetics& sample, const CheckRule& rule)
{
    const int entries = sample.haplotypes.item_count;
    if (entries == 0) return 1;
    long long sum = 0;
    for (int k = 0; k < entries; ++k) sum += count_of(sample.haplotypes[k]);

    bool problem = false;
    const double total = static_cast<double>(sum);
    if (sample.sample_size > 0.0 && sample.sample_size != total) {
        sample.sample_size = total;
        message_log.print_message(WARNING, rule.name, 110);
        problem = true;
    } else if (sample.sample_size <= 0.0) {
        sample.sample_size = total;
    }
    if (sample.sample_size > 0.0) sample.inverse_sample_size = 1.0 / sample.sample_size;

    if (sample.entry_count == 0) sample.entry_count = entries;
    if (sample.entry_count != entries) {
        // Known-phase genotypes list two gametes per individual.
        if (sample.profile.GenotypicData && sample.profile.GameticPhase) {
            sample.entry_count = entries;
        } else {
            message_log.print_message(rule.count_severity, rule.count_name, 111);
            problem = true;
            if (rule.stop_after_count) return 0;
        }
    }

    if (rule.length_message != 0) {
        const int length = data_of(sample.haplotypes[0]).length;
        for (int k = 1; k < entries; ++k)
            if (data_of(sample.haplotypes[k]).length != length) {
                message_log.print_message(WARNING, rule.name, rule.length_message);
                return 0;
            }
    }
    return problem ? 0 : 1;
}

// Haplotype lists (haplotypic data, known phase, or genotypes already turned into gametes) are classified site
// by site; genotypes of unknown phase locus by locus from the genotype table.
bool classify_haplotype_list(const PopGenetics& sample)
{
    return !sample.profile.GenotypicData || sample.profile.GameticPhase || sample.gametic_list_from_genotypes;
}

template <class T>
bool reallocate(T*& array, int n)
{
    delete[] array;
    array = new (std::nothrow) T[n > 0 ? n : 1]();
    return array != nullptr;
}

// Sizes MissingFraction, UsableSite and the polymorphism array for n sites: all usable, none polymorphic, no
// missing data. False when memory runs out (everything freed).
bool size_site_arrays(PopGenetics& sample, int n)
{
    if (!reallocate(sample.MissingFraction, n) || !reallocate(sample.UsableSite, n) ||
        !reallocate(sample.polymorphic_loci, n)) {
        delete[] sample.MissingFraction;
        delete[] sample.UsableSite;
        delete[] sample.polymorphic_loci;
        sample.MissingFraction = nullptr;
        sample.UsableSite = nullptr;
        sample.polymorphic_loci = nullptr;
        sample.SiteFlagCount = 0;
        return false;
    }
    sample.SiteFlagCount = n;
    for (int j = 0; j < n; ++j) sample.UsableSite[j] = 1;
    return true;
}

// GlobalSiteFlags gets at least n entries; flags already set stay.
void cover_global_sites(int n)
{
    while (GlobalSiteFlags.item_count < n) GlobalSiteFlags.Add(false);
}

// The site's missing fraction, and its usable flag against the allowed level.
void judge_missing(PopGenetics& sample, int site, double missing_copies)
{
    const double fraction = sample.sample_size != 0.0 ? missing_copies / sample.sample_size : 0.0;
    sample.MissingFraction[site] = fraction;
    if (fraction > sample.AllowedMissing) sample.UsableSite[site] = 0;
}

// An allele whose name is the missing-data character alone; an absent allele too.
bool is_missing_allele(const TAllele* allele, char missing)
{
    return allele == nullptr || (allele->name.length == 1 && allele->name.text[0] == missing);
}

bool same_allele_name(const TAllele* a, const TAllele* b) { return std::strcmp(a->name.text, b->name.text) == 0; }

}  // namespace

// ---- check_data ----

int PopulDNA::check_data()
{
    return check_counts(*this, {"PopulDNA::check_data()", "PopulDNA::check_data()", WARNING, false, 161});
}

int PopulRFLP::check_data()
{
    return check_counts(*this, {"PopulRFLP::check_data()", "PopulRFLP::check_data", WARNING, false, 139});
}

int PopulMicrosat::check_data()
{
    return check_counts(*this, {"PopulMicrosat::check_data()", "PopulMicrosat::check_data()", ERROR, true, 0});
}

int PopulStandard::check_data()
{
    return check_counts(*this, {"PopulStandard::check_data()", "PopulStandard::check_data()", WARNING, true, 0});
}

// ---- find_haplotypes ----

namespace {

// Genotypes of unknown phase are classified from the genotype table; anything else by `classify_list`.
template <class ClassifyList>
int find_haplotypes_with(PopGenetics& sample, const settings& run_settings, ClassifyList classify_list)
{
    sample.AllowedMissing = run_settings.AllowedLevelOfMissingData;
    if (!classify_haplotype_list(sample)) {
        sample.compare_phenotypes();
        return 1;
    }
    return classify_list();
}

}  // namespace

int PopulDNA::find_haplotypes(settings& run_settings)
{
    return find_haplotypes_with(*this, run_settings, [this] {
        if (!build_arbitrary_haplotype()) return 0;
        compare_DNA_sequences();
        return 1;
    });
}

int PopulRFLP::find_haplotypes(settings& run_settings)
{
    return find_haplotypes_with(*this, run_settings, [this] {
        if (!build_arbitrary_haplotype()) return 0;
        compare_RFLP_haplotypes();
        return 1;
    });
}

int PopulMicrosat::find_haplotypes(settings& run_settings)
{
    return find_haplotypes_with(*this, run_settings, [this] {
        compare_haplotypes();
        return 1;
    });
}

int PopulStandard::find_haplotypes(settings& run_settings)
{
    return find_haplotypes_with(*this, run_settings, [this] {
        compare_haplotypes();
        return 1;
    });
}

// ---- reference haplotype ----

namespace {

// The reference starts as a copy of the first haplotype; `choose(site)` gives each of its characters. Built
// once per sample.
template <class Choose>
int build_reference(PopGenetics& sample, Choose choose)
{
    if (sample.haplotypes.item_count == 0) return 0;
    if (!sample.RefHaplotype.is_empty()) return 1;
    sample.RefHaplotypeName = "Arbitrary reference haplotype";
    sample.RefHaplotype = data_of(sample.haplotypes[0]);
    for (int site = 0; site < sample.RefHaplotype.length; ++site) sample.RefHaplotype.text[site] = choose(site);
    return 1;
}

}  // namespace

int PopulDNA::build_arbitrary_haplotype()
{
    const char missing = profile.MissingData;
    const char separator = profile.LocusSeparator;
    return build_reference(*this, [&](int site) {
        const char first = RefHaplotype.text[site];
        if (separator != 0 && first == separator) return first;
        // A plain base first; an ambiguity letter only where no haplotype has a plain base.
        char any = 0;
        for (int k = 0; k < haplotypes.item_count; ++k) {
            const char c = char_at(data_of(haplotypes[k]), site, missing);
            if (c == missing) continue;
            if (!AmbiguityCodes.Contains(c)) return c;
            if (any == 0) any = c;
        }
        return any != 0 ? any : missing;
    });
}

int PopulRFLP::build_arbitrary_haplotype()
{
    const char missing = profile.MissingData;
    return build_reference(*this, [&](int site) {
        for (int k = 0; k < haplotypes.item_count; ++k) {
            const char c = char_at(data_of(haplotypes[k]), site, missing);
            if (c != missing) return c;
        }
        return missing;
    });
}

// ---- kinds of differences ----

namespace {

// The bases an IUPAC letter stands for, as bits A 1, C 2, G 4, T 8; 0 for any other character.
constexpr int base_set(char c)
{
    switch (c) {
        case 'A': return 1;
        case 'C': return 2;
        case 'G': return 4;
        case 'T': return 8;
        case 'R': return 1 | 4;
        case 'Y': return 2 | 8;
        case 'M': return 1 | 2;
        case 'K': return 4 | 8;
        case 'S': return 2 | 4;
        case 'W': return 1 | 8;
        case 'H': return 1 | 2 | 8;
        case 'B': return 2 | 4 | 8;
        case 'V': return 1 | 2 | 4;
        case 'D': return 1 | 4 | 8;
        case 'N': return 1 | 2 | 4 | 8;
        default: return 0;
    }
}

constexpr int PURINES = 1 | 4;
constexpr int PYRIMIDINES = 2 | 8;

}  // namespace

int PopulDNA::substitution_type(char c1, char c2)
{
    const int s1 = base_set(c1), s2 = base_set(c2);
    if (s1 != 0 && s2 != 0) {
        if (s1 & s2) return 0;
        // Every pairing a transition: each set lies within the purines or within the pyrimidines, both in the same.
        const bool both_purine = (s1 & ~PURINES) == 0 && (s2 & ~PURINES) == 0;
        const bool both_pyrimidine = (s1 & ~PYRIMIDINES) == 0 && (s2 & ~PYRIMIDINES) == 0;
        if (both_purine || both_pyrimidine) return 1;
        // Every pairing a transversion: one set among the purines, the other among the pyrimidines.
        const bool apart = ((s1 & ~PURINES) == 0 && (s2 & ~PYRIMIDINES) == 0) ||
                           ((s1 & ~PYRIMIDINES) == 0 && (s2 & ~PURINES) == 0);
        return apart ? 2 : 4;
    }
    const auto gap_partner = [](char c) { return base_set(c) != 0 || c == '0' || c == '1'; };
    if ((c1 == '-' && gap_partner(c2)) || (c2 == '-' && gap_partner(c1))) return 3;
    if ((c1 == '0' && c2 == '1') || (c1 == '1' && c2 == '0')) return 4;
    return 0;
}

// ---- site classification ----

namespace {

// The class's own per-site flags (kept from one classification to the next while the length holds) and the
// arrays of every sample, for L sites, all cleared. False after the MEMORY report.
bool prepare_site_arrays(PopGenetics& sample, std::initializer_list<int**> flags, int L, const char* name)
{
    if (**flags.begin() == nullptr || sample.SiteFlagCount != L) {
        bool allocated = true;
        for (int** f : flags) allocated = allocated && reallocate(*f, L);
        if (!allocated) {
            for (int** f : flags) {
                delete[] *f;
                *f = nullptr;
            }
            message_log.print_message(MEMORY, name, 0);
            return false;
        }
    }
    if (!size_site_arrays(sample, L)) {
        message_log.print_message(MEMORY, name, 0);
        return false;
    }
    for (int** f : flags) std::fill(*f, *f + L, 0);
    return true;
}

// Every site against the reference: a missing or separator reference character makes it unusable (a separator
// is no site at all); otherwise `classify(site, r, c)` sees each unequal character c with data, and the site's
// missing fraction is judged.
template <class Classify>
void scan_sites(PopGenetics& sample, int& num_sites, Classify classify)
{
    const char missing = sample.profile.MissingData;
    const char separator = sample.profile.LocusSeparator;
    const my_string& reference = sample.RefHaplotype;
    // Sites a block at a time, haplotype after haplotype within the block, so that each text is read in runs
    // the processor fetches ahead; every site still meets the haplotypes in list order. Within a block, 64 sites
    // at a time.
    constexpr int word = 64;
    constexpr int block = 16 * word;
    std::uint64_t scanned[block / word];
    double missing_copies[block];
    for (int j0 = 0; j0 < reference.length; j0 += block) {
        const int j1 = std::min(reference.length, j0 + block);
        std::fill(scanned, scanned + block / word, std::uint64_t{0});
        for (int j = j0; j < j1; ++j) {
            const char r = reference.text[j];
            missing_copies[j - j0] = 0.0;
            if (!(r == missing || (separator != 0 && r == separator))) {
                scanned[(j - j0) / word] |= std::uint64_t{1} << ((j - j0) % word);
                continue;
            }
            sample.UsableSite[j] = 0;
            if (r != missing) --num_sites;
        }
        for (int k = 0; k < sample.haplotypes.item_count; ++k) {
            const PHaploDef* entry = sample.haplotypes[k];
            const my_string& text = data_of(entry);
            for (int w0 = j0; w0 < j1; w0 += word) {
                const int w1 = std::min(j1, w0 + word);
                const std::uint64_t scanned_here = scanned[(w0 - j0) / word];
                // A site equal to the reference has the reference's character, which at a scanned site is not
                // the missing-data character: nothing to count or classify. Only the others are visited, in order.
                if (w1 <= text.length) {
                    std::uint64_t differ = unequal_bytes(text.text + w0, reference.text + w0, w1 - w0) & scanned_here;
                    for (; differ != 0; differ &= differ - 1) {
                        const int j = w0 + std::countr_zero(differ);
                        const char c = text.text[j];
                        if (c == missing)
                            missing_copies[j - j0] += count_of(entry);
                        else
                            classify(j, reference.text[j], c);
                    }
                    continue;
                }
                for (int j = w0; j < w1; ++j) {
                    if (!(scanned_here >> (j - w0) & 1)) continue;
                    const char r = reference.text[j];
                    const char c = char_at(text, j, missing);
                    if (c == missing)
                        missing_copies[j - j0] += count_of(entry);
                    else if (c != r)
                        classify(j, r, c);
                }
            }
        }
        for (int j = j0; j < j1; ++j)
            if (scanned[(j - j0) / word] >> ((j - j0) % word) & 1) judge_missing(sample, j, missing_copies[j - j0]);
    }
}

// A usable site whose reference is a gap and where no haplotype has anything else holds no information.
void drop_gap_column(PopGenetics& sample, int j, const int* indel, int& num_sites)
{
    if (sample.RefHaplotype.text[j] == '-' && !indel[j]) {
        sample.UsableSite[j] = 0;
        --sample.NumUsableSites;
        --num_sites;
    }
}

}  // namespace

int PopulDNA::compare_DNA_sequences()
{
    if (RefHaplotype.is_empty()) return 0;
    const int L = RefHaplotype.length;
    if (!prepare_site_arrays(*this, {&SiteTransition, &SiteTransversion, &SiteIndel, &SiteAmbiguous}, L,
                             "PopulDNA::compare_DNA_sequences()"))
        return 0;
    NumSites = L;

    const bool transitions = TransitionWeight > 0.0;
    const bool transversions = TransversionWeight > 0.0;
    const bool indels = DeletionWeight > 0.0;
    const bool ambiguous = transitions || transversions;

    // First transversion partner of each site that is not an ambiguity letter; 0 while there is none.
    std::vector<char> partner(L, 0);
    scan_sites(*this, NumSites, [&](int j, char r, char c) {
        switch (substitution_type(r, c)) {
            case 1: SiteTransition[j] = 1; break;
            case 3: SiteIndel[j] = 1; break;
            case 4: SiteAmbiguous[j] = 1; break;
            case 2: {
                const bool plain = !AmbiguityCodes.Contains(c);
                if (SiteTransversion[j] == 0) {
                    if (plain) partner[j] = c;
                    SiteTransversion[j] = 1;
                } else if (partner[j] == 0) {
                    if (plain) partner[j] = c;
                } else if (plain && c != partner[j]) {
                    // Two transversion partners differ from each other by a transition.
                    SiteTransversion[j] = 2;
                }
                break;
            }
            default: break;
        }
    });

    NumTransitions = NumTransversions = NumSubstitutions = NumIndels = 0;
    NumTransitionSites = NumTransversionSites = NumSubstitutionSites = NumIndelSites = 0;
    NumPolySites = 0;
    NumUsableSites = 0;
    cover_global_sites(L);

    for (int j = 0; j < L; ++j) {
        polymorphic_loci[j] = 0;
        if (!UsableSite[j]) continue;
        bool polymorphic = false;
        if (indels && SiteIndel[j]) {
            ++NumIndelSites;
            ++NumIndels;
            polymorphic = true;
        }
        if (transitions && SiteTransition[j]) {
            ++NumTransitionSites;
            ++NumTransitions;
            ++NumSubstitutionSites;
            ++NumSubstitutions;
            polymorphic = true;
            GlobalSiteFlags[j] = true;
        }
        if (transversions && SiteTransversion[j]) {
            ++NumTransversionSites;
            ++NumTransversions;
            ++NumSubstitutions;
            polymorphic = true;
            if (SiteTransversion[j] == 2 && transitions) {
                ++NumTransitions;
                ++NumSubstitutions;
            }
            if (!SiteTransition[j] || !transitions) {
                ++NumSubstitutionSites;
                GlobalSiteFlags[j] = true;
            }
        }
        if (ambiguous && SiteAmbiguous[j] && !SiteTransition[j] && !SiteTransversion[j]) {
            ++NumSubstitutionSites;
            ++NumSubstitutions;
            polymorphic = true;
            GlobalSiteFlags[j] = true;
        }
        if (polymorphic) {
            polymorphic_loci[j] = 1;
            ++NumPolySites;
        }
        ++NumUsableSites;
        drop_gap_column(*this, j, SiteIndel, NumSites);
    }
    return 1;
}

int PopulRFLP::compare_RFLP_haplotypes()
{
    if (RefHaplotype.is_empty()) return 0;
    const int L = RefHaplotype.length;
    if (!prepare_site_arrays(*this, {&SiteDifference, &SiteIndel}, L, "PopulRFLP::compare_RFLP_haplotypes()"))
        return 0;
    NumSites = L;
    const bool indels = DeletionWeight > 0.0;
    scan_sites(*this, NumSites, [&](int j, char r, char c) {
        if (r == '-' || c == '-') {
            if (indels) SiteIndel[j] = 1;
        } else {
            SiteDifference[j] = 1;
        }
    });

    NumIndels = NumIndelSites = NumDifferenceSites = 0;
    NumPolySites = 0;
    NumUsableSites = 0;
    cover_global_sites(L);
    for (int j = 0; j < L; ++j) {
        polymorphic_loci[j] = 0;
        if (!UsableSite[j]) continue;
        ++NumUsableSites;
        if (SiteIndel[j]) {
            ++NumIndelSites;
            ++NumIndels;
        }
        if (SiteDifference[j]) {
            ++NumDifferenceSites;
            GlobalSiteFlags[j] = true;
        }
        if (SiteIndel[j] || SiteDifference[j]) {
            polymorphic_loci[j] = 1;
            ++NumPolySites;
        }
        drop_gap_column(*this, j, SiteIndel, NumSites);
    }
    return 1;
}

int PopGenetics::compare_haplotypes()
{
    const int entries = haplotypes.item_count;
    if (entries == 0) {
        message_log.print_message(ERROR, "PopGenetics::compare_haplotypes()", 108);
        return 0;
    }
    const HaploDef* first = haplotypes[0] ? haplotypes[0]->definition : nullptr;
    const int L = first ? first->locus_count() : 0;
    if (!size_site_arrays(*this, L)) {
        message_log.print_message(MEMORY, "PopGenetics::compare_haplotypes", 0);
        return 0;
    }
    const char missing = profile.MissingData;

    // Entry by entry, so that each definition's alleles are read in order; each locus keeps its missing copies
    // (added in entry order), its first allele with data and whether another name follows.
    std::vector<double> missing_copies(L, 0.0);
    std::vector<const TAllele*> reference(L, nullptr);
    std::vector<char> polymorphic(L, 0);
    for (int k = 0; k < entries; ++k) {
        const PHaploDef* entry = haplotypes[k];
        const HaploDef* definition = entry ? entry->definition : nullptr;
        for (int locus = 0; locus < L; ++locus) {
            const TAllele* allele = definition ? definition->allele(locus) : nullptr;
            if (is_missing_allele(allele, missing)) {
                missing_copies[locus] += count_of(entry);
                continue;
            }
            if (polymorphic[locus]) continue;
            if (reference[locus] == nullptr)
                reference[locus] = allele;
            else if (reference[locus] != allele && !same_allele_name(reference[locus], allele))
                polymorphic[locus] = 1;
        }
    }
    NumUsableSites = 0;
    NumPolySites = 0;
    for (int locus = 0; locus < L; ++locus) {
        polymorphic_loci[locus] = polymorphic[locus];
        judge_missing(*this, locus, missing_copies[locus]);
        if (UsableSite[locus]) {
            ++NumUsableSites;
            if (polymorphic[locus]) ++NumPolySites;
        }
    }
    return 1;
}

int PopGenetics::compare_phenotypes()
{
    const int L = allele_db ? allele_db->item_count : 0;
    NumPolySites = 0;
    if (!reallocate(polymorphic_loci, L)) {
        message_log.print_message(MEMORY, "PopGenetics::compare_phenotypes", 0);
        return 0;
    }
    const char missing = profile.MissingData;
    const int genotypes = phenotypes.phenotypes.item_count;
    for (int locus = 0; locus < L; ++locus) {
        const TAllele* reference = nullptr;
        bool polymorphic = false;
        for (int k = 0; k < genotypes && !polymorphic; ++k) {
            const TPhenotype* genotype = phenotypes.phenotypes[k];
            if (!genotype) continue;
            for (const TPopHaplotype* set : {genotype->hapl1, genotype->hapl2}) {
                const TAllele* allele = set ? set->alleles[locus] : nullptr;
                if (is_missing_allele(allele, missing)) continue;
                if (reference == nullptr) {
                    reference = allele;
                } else if (!same_allele_name(reference, allele)) {
                    polymorphic = true;
                    break;
                }
            }
        }
        polymorphic_loci[locus] = polymorphic ? 1 : 0;
        if (polymorphic) ++NumPolySites;
    }
    return 1;
}
