// Upkeep of a project's samples between reading and the analyses: the allele database given to every sample, the
// genotypes of all samples split into pseudo-haplotypes, the verification (data present, one number of loci,
// entries missing at every locus removed), upper-cased DNA data, the locus separator dropped, and the estimate of
// the run's work for the progress display.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/said.h"
#include "project/population.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

const char* const verify_name = "Samples::verify_data()";

bool is_missing(const TAllele* allele, char missing)
{
    return allele && allele->name.length == 1 && allele->name.text[0] == missing;
}

// Missing at every one of the `loci` positions (and there is at least one) of `count` alleles.
template <class AlleleAt>
bool all_missing(int count, AlleleAt allele_at, int loci, char missing)
{
    if (loci > count) return false;
    for (int k = 0; k < loci; ++k)
        if (!is_missing(allele_at(k), missing)) return false;
    return true;
}

bool all_missing(const TAlleleArray& alleles, int loci, char missing)
{
    return all_missing(alleles.item_count, [&](int k) { return alleles.slots[k]; }, loci, missing);
}

bool all_missing(const HaploDef& definition, int loci, char missing)
{
    return all_missing(definition.locus_count(), [&](int k) { return definition.allele(k); }, loci, missing);
}

int loci_of(const TPhenotype* p) { return p && p->hapl1 ? p->hapl1->alleles.item_count : 0; }
int loci_of(const PHaploDef* e) { return e && e->definition ? e->definition->locus_count() : 0; }

const char* name_of(const TPhenotype* p) { return p ? p->name.text : ""; }
const char* name_of(const PHaploDef* e) { return e && e->definition ? e->definition->id.text : ""; }

// An entry as the sentences name it: its sample, its name, the line of the data block where it was listed (0:
// not read from a file) and its number of loci.
struct Listed {
    const Population* sample;
    std::string name;
    int line;
    int loci;
};

template <class T>
void add_listed(std::vector<Listed>& entries, const Population& sample, const MY_TIArrayAsVector<T>& list)
{
    for (int k = 0; k < list.item_count; ++k)
        if (const T* item = list.slots[k]) entries.push_back({&sample, name_of(item), item->line, loci_of(item)});
}

std::string entry_words(const Listed& entry, bool with_sample)
{
    std::string words = "the entry \"" + entry.name + "\"";
    if (with_sample) words += " of the sample \"" + std::string(entry.sample->name.text) + "\"";
    if (entry.line > 0) {
        words += ", listed on line " + std::to_string(entry.line);
        if (!entry.sample->data_file.empty()) words += " of \"" + entry.sample->data_file + "\"";
        words += ",";
    }
    return words;
}

// The sentence before the report that entries hold different numbers of loci: the first entry that differs from
// the number most entries hold (on a tie, the first entry's), and the first entry that holds it, as a conversion
// names them.
void say_which_entry_differs(const std::vector<Listed>& entries, bool across_samples)
{
    if (entries.empty()) return;
    std::map<int, long> tally;
    int usual = entries.front().loci;
    for (const Listed& e : entries)
        if (++tally[e.loci] > tally[usual]) usual = e.loci;
    const auto odd = std::find_if(entries.begin(), entries.end(), [&](const Listed& e) { return e.loci != usual; });
    const auto like = std::find_if(entries.begin(), entries.end(), [&](const Listed& e) { return e.loci == usual; });
    if (odd == entries.end()) return;
    std::string words = entry_words(*odd, true);
    words[0] = 'T';
    words += " holds " + std::to_string(odd->loci) + " loci where " + entry_words(*like, across_samples) + " holds " +
             std::to_string(usual) + ": every entry of a project holds the same number of loci (sites of a sequence).";
    // Kept with its place, for a conversion to pass on.
    say_error(odd->sample->data_file, odd->line, words, "\t" + words);
}

// Deletes the items for which `remove` (called in list order) says so; the others keep their order.
template <class T, class Remove>
void remove_items(MY_TIArrayAsVector<T>& list, Remove remove)
{
    int kept = 0;
    for (int k = 0; k < list.item_count; ++k) {
        T* item = list.slots[k];
        if (item && remove(*item)) {
            delete item;
            continue;
        }
        list.slots[kept++] = item;
    }
    for (int k = kept; k < list.item_count; ++k) list.slots[k] = nullptr;
    list.item_count = kept;
}

void lower_sample_size(Population& sample, double copies, int entries)
{
    sample.sample_size -= copies;
    sample.entry_count -= entries;
    if (sample.sample_size > 0.0) sample.inverse_sample_size = 1.0 / sample.sample_size;
}

// Data present, one number of loci within the list of `sample`, then the entries missing everywhere removed. After
// the report, -1 when the list is empty (`empty_name` reports it), 0 when two entries differ (message `differ`,
// after the sentence naming them).
template <class T, class MissingEverywhere>
int verify_list(const Population& sample, MY_TIArrayAsVector<T>& list, const char* empty_name, int differ,
                MissingEverywhere missing_everywhere)
{
    if (list.item_count == 0) {
        message_log.print_message(ERROR, empty_name, 68);
        return -1;
    }
    for (int k = 1; k < list.item_count; ++k) {
        if (loci_of(list.slots[k]) != loci_of(list.slots[k - 1])) {
            std::vector<Listed> entries;
            add_listed(entries, sample, list);
            say_which_entry_differs(entries, false);
            message_log.print_message(ERROR, verify_name, differ);
            return 0;
        }
    }
    remove_items(list, missing_everywhere);
    return 1;
}

// Integer terms of the estimate are computed without wrapping, whatever the settings hold.
using Whole = std::int64_t;

}  // namespace

void Samples::set_allele_db(TAlleleDB* db)
{
    for (int k = 0; k < populations.item_count; ++k)
        if (Population* sample = populations.slots[k]) sample->allele_db = db;
}

void Samples::genotypes_to_haplotypes(const char* separator)
{
    for (int k = 0; k < populations.item_count; ++k)
        if (Population* sample = populations.slots[k]) sample->genotypes_to_haplotypes(separator);
}

int Samples::verify_data()
{
    const bool genotypic = profile.GenotypicData != 0;
    const char missing = profile.MissingData;

    // An empty sample fails the verification, but the samples after it are verified all the same.
    bool none_empty = true;
    for (int s = 0; s < populations.item_count; ++s) {
        Population& sample = *populations.slots[s];
        if (genotypic) {
            auto& table = sample.phenotypes.phenotypes;
            // Both gene copies of an individual have the loci of its first one.
            for (int k = 0; k < table.item_count; ++k) {
                const TPhenotype* p = table.slots[k];
                if (p && p->hapl1 && (!p->hapl2 || p->hapl2->alleles.item_count != loci_of(p))) {
                    std::string words = entry_words({&sample, name_of(p), p->line, loci_of(p)}, true);
                    words[0] = 'T';
                    words += " holds " + std::to_string(loci_of(p)) + " loci in its first gene copy and " +
                             std::to_string(p->hapl2 ? p->hapl2->alleles.item_count : 0) + " in its second.";
                    say_error(sample.data_file, p->line, words, "\t" + words);
                    message_log.print_message(ERROR, verify_name, 69);
                    return 0;
                }
            }
            const int verified = verify_list(sample, table, "Samples::verify_data() ", 69, [&](TPhenotype& p) {
                const int loci = loci_of(&p);
                if (keep_entries_missing_everywhere || loci == 0 || !all_missing(p.hapl1->alleles, loci, missing) ||
                    !p.hapl2 || !all_missing(p.hapl2->alleles, loci, missing))
                    return false;
                lower_sample_size(sample, 2.0 * std::trunc(p.count), 2);
                return true;
            });
            if (verified == 0) return 0;
            if (verified < 0) {
                none_empty = false;
                continue;
            }
            sample.phenotypes.compute_rel_freqs();
        } else {
            const int verified = verify_list(sample, sample.haplotypes, verify_name, 70, [&](PHaploDef& e) {
                const int loci = loci_of(&e);
                if (keep_entries_missing_everywhere || loci == 0 || !all_missing(*e.definition, loci, missing))
                    return false;
                e.definition->total_count = 0;
                lower_sample_size(sample, e.count, 1);
                return true;
            });
            if (verified == 0) return 0;
            if (verified < 0) {
                none_empty = false;
                continue;
            }
        }
        // A sample whose every entry was missing has nothing left to analyse, nor a number of loci to compare.
        const int left = genotypic ? sample.phenotypes.phenotypes.item_count : sample.haplotypes.item_count;
        if (left == 0) {
            const std::string named = std::string(verify_name) + " (\"" + sample.name.text + "\")";
            message_log.print_message(ERROR, named.c_str(), 68);
            none_empty = false;
        }
    }
    if (!none_empty) return 0;

    // Every sample against the first: the first pair that differs is the first pair of a walk over all pairs.
    auto loci_of_sample = [&](const Population& sample) {
        return genotypic ? loci_of(sample.phenotypes.phenotypes.slots[0]) : loci_of(sample.haplotypes.slots[0]);
    };
    for (int s = 1; s < populations.item_count; ++s) {
        if (loci_of_sample(*populations.slots[s]) != loci_of_sample(*populations.slots[0])) {
            std::vector<Listed> entries;
            for (int t = 0; t < populations.item_count; ++t) {
                const Population& sample = *populations.slots[t];
                if (genotypic)
                    add_listed(entries, sample, sample.phenotypes.phenotypes);
                else
                    add_listed(entries, sample, sample.haplotypes);
            }
            say_which_entry_differs(entries, true);
            message_log.print_message(ERROR, verify_name, 71);
            return 0;
        }
    }
    return 1;
}

void Samples::convert_dna_upper()
{
    if (profile.DataType != DNA_DATA) return;
    const bool genotypic = profile.GenotypicData != 0;
    for (int s = 0; s < populations.item_count; ++s) {
        Population& sample = *populations.slots[s];
        if ((genotypic && sample.phenotypes.phenotypes.item_count == 0) ||
            (!genotypic && sample.haplotypes.item_count == 0)) {
            message_log.print_message(ERROR, "Samples::convert_dna_upper()", 68);
            return;
        }
        if (genotypic) {
            for (int k = 0; k < sample.phenotypes.phenotypes.item_count; ++k) {
                if (TPhenotype* p = sample.phenotypes.phenotypes.slots[k]) {
                    p->text1.to_upper();
                    p->text2.to_upper();
                }
            }
        } else {
            // A definition shared by several entries is converted each time; the later times change nothing.
            for (int k = 0; k < sample.haplotypes.item_count; ++k) {
                const PHaploDef* e = sample.haplotypes.slots[k];
                if (e && e->definition) e->definition->data.to_upper();
            }
        }
    }
}

void Samples::clear_locus_separator()
{
    for (int s = 0; s < populations.item_count; ++s)
        if (Population* sample = populations.slots[s]) sample->profile.LocusSeparator = '\0';
    profile.LocusSeparator = '\0';
}

void Samples::estimate_work(const settings& run_settings)
{
    const settings& S = run_settings;
    WorkTotal = 0.0;
    WorkDone = 0.0;
    for (int s = 0; s < populations.item_count; ++s)
        if (Population* sample = populations.slots[s]) sample->estimate_work(S);

    const int n = populations.item_count;
    const Whole pairs = static_cast<Whole>(n) * (n - 1) / 2;
    const int loci = n > 0 && populations.slots[0] ? populations.slots[0]->num_loci() : 0;
    const double k = S.IncludeIndividualLevel ? 4.0 : 3.0;
    double total = WorkTotal.load();
    if ((S.TaskNumber & AMOVA_TASK) && S.HaplAMOVA) total += S.NumPermutationsAMOVA * k * 0.01;
    if ((S.TaskNumber & AMOVA_TASK) && S.LocByLocAMOVA) total += loci * k * S.NumPermutationsAMOVA * 0.01;
    if (S.TaskNumber & PAIRWISE_FST_TASK) total += S.NumPermutationsFST * static_cast<double>(pairs) * 0.01;
    if (S.TaskNumber & DIFFERENTIATION_TASK)
        total += static_cast<double>(pairs + 1) * S.NumPermutPopDiff * (S.NumPermutPopDiff < 20000 ? 0.002 : 0.001);
    WorkTotal = total;
}

void Population::estimate_work(const settings& run_settings)
{
    const settings& S = run_settings;
    recessive_alleles_em = S.RecessiveAllelesEM;
    const Whole n = num_loci();
    const bool unphased = profile.GenotypicData != 0 && profile.GameticPhase == 0;
    const int tasks = S.TaskNumber;
    long double sum = 0.0L;

    if ((tasks & HAPLOTYPE_FREQ_TASK) && unphased) {
        if (S.ComputeAllHaplotypesEM) {
            // A window of no loci would divide by zero: the zipper then counts as one window.
            const Whole windows = S.EMWinSize > 0 ? n / S.EMWinSize : 1;
            if (S.EMUseZipper == 0)
                sum += static_cast<Whole>(100) * S.InitialConditionsEM;
            else if (S.EMUseZipper == 1 && S.EMLociRandOrder)
                sum += 100 * windows * S.EMNumZipRandOrders * S.InitialConditionsEM;
            else if (S.EMUseZipper == 1)
                sum += 100 * windows * S.InitialConditionsEM;
        }
        if (S.GibbsInferGamPhase)
            sum += static_cast<Whole>(100) * S.GibbsBurnIn / 500 + static_cast<Whole>(300) * S.GibbsNumSamples / 10;
        sum += 100 * n * S.NumBootstrapReplicatesEM * S.NumInitCondBootstrapEM;
        if (S.ComputeAllSubHaplotypesEM) {
            const long double e = std::exp(1.0L);
            const long double pairs = static_cast<long double>(n * (n - 1) / 2);
            sum += e * e * pairs * S.InitialConditionsEM +
                   e * e * pairs * S.NumBootstrapReplicatesEM * S.NumInitCondBootstrapEM +
                   e * n * S.NumInitCondBootstrapEM * S.NumBootstrapReplicatesEM + e * n * S.InitialConditionsEM;
        }
    }
    if ((tasks & MISMATCH_TASK) && !unphased && (profile.DataType == DNA_DATA || profile.DataType == RFLP_DATA)) {
        if (S.MismatchDemogExp) sum += S.NumBootExpDem;
        if (S.MismatchSpatialExp) sum += S.NumBootExpDem;
    }
    if ((tasks & LD_TASK) && S.MakeExactTestLD) {
        if (unphased)
            sum += static_cast<long double>(100 * n * (n - 1)) * 0.5 * S.InitialCondEMLD *
                   (static_cast<Whole>(S.MarkovChainStepsLD) + 1);
        else
            sum += static_cast<long double>(n * (n - 1) * S.MarkovChainStepsLD) * 0.5 * 0.001;
    }
    if ((tasks & HW_TASK) && S.MakeHWExactTest) {
        if (S.TypeOfTestHW != 0) sum += S.MarkovChainStepsHW / 1000;
        if (S.TypeOfTestHW == 0 || S.TypeOfTestHW == 2) sum += n * S.MarkovChainStepsHW / 1000;
    }
    if (tasks & PAIRWISE_FST_TASK) sum += S.NumPermutationsFST * 0.01;
    if (tasks & EWENS_WATTERSON_TASK) sum += S.NumIterationsNeutralityTests * 0.01;
    if (tasks & FU_FS_TASK) sum += S.NumSimulFuTest * 0.02;
    if (tasks & TAJIMA_TASK) sum += S.NumSimulFuTest * 0.02;

    WorkTotal = WorkTotal.load() + static_cast<double>(sum);
}
