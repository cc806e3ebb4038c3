// One-locus copies of the samples for the locus-by-locus AMOVA: every sample
// that belongs to a group is copied with the gene copies of one locus only,
// each allele of that locus standing as a one-allele haplotype of a separate
// haplotype list.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/errors.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "project/structure.h"

namespace {

// Passed as the place of origin with each MEMORY report made here.
const char* const kBuilder = "Samples::build_one_loci_sample()";

// Serves a negative locus, an individual lacking one of its haplotypes and a locus past the end of
// a list alike. It only logs, so the caller has to return 0 itself.
void locus_too_large() { log_line("\t\tSamples::build_one_loci_sample(..): ERROR the selected loci is too large"); }

// Adds an item made by the caller. When the list refuses it, an owning list will never delete it,
// so it is deleted here before the report.
template <class T>
void add_or_fail(MY_TIArrayAsVector<T>& list, T* item) {
  if (!list.Add(item)) {
    if (list.owns_items) delete item;
    message_log.print_message(MEMORY, kBuilder, 0);
  }
}

// The definitions of the one-locus list by allele name. Built from what the
// list already holds, first definition of a name first, so that a look-up
// answers as a walk of the list from its start would.
class OneLocusDefinitions {
 public:
  explicit OneLocusDefinitions(Haplo_DB& list) : list_(list) {
    HaploDefList& defs = list_.definitions;
    for (int k = 0; k < defs.item_count; ++k) {
      HaploDef* d = defs[k];
      // emplace leaves a name already present untouched, which is what lets the first definition
      // win. Definitions without a first allele have no name to be found by and are left out.
      if (d && d->locus_count() > 0 && d->allele(0))
        by_name_.emplace(std::string(d->allele(0)->name.text), d);
    }
  }

  // Matches by name, not by address, so two allele objects of one name share a definition. A new
  // definition is numbered by the list's length before it is added: with three definitions present
  // it gets label_index 3 and id "h3".
  HaploDef* find_or_make(TAllele* allele) {
    const auto found = by_name_.find(std::string_view(allele->name.text));
    if (found != by_name_.end()) return found->second;
    auto d = std::make_unique<HaploDef>();
    const int number = list_.definitions.item_count;
    d->label_index = number;
    d->id = ("h" + std::to_string(number)).c_str();
    d->data = allele->name;
    if (!d->append_allele(allele)) message_log.print_message(MEMORY, kBuilder, 0);
    HaploDef* made = d.get();
    if (!list_.definitions.Add(made)) message_log.print_message(MEMORY, kBuilder, 0);
    // Until Add succeeds the unique_ptr frees the definition if a report throws; from here on the
    // list holds it.
    d.release();
    by_name_.emplace(std::string(allele->name.text), made);
    return made;
  }

 private:
  // The transparent hash, with std::equal_to<>, lets find take a string_view, so a look-up builds
  // no std::string.
  struct NameHash {
    using is_transparent = void;
    // The standard gives a std::string and a string_view of the same characters the same hash,
    // which the mixed look-up relies on.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Held by reference, so the list must outlive this object.
  Haplo_DB& list_;
  std::unordered_map<std::string, HaploDef*, NameHash, std::equal_to<>> by_name_;
};

}  // namespace

// Returns 1 once each sample of the structure is copied, and 0 at the first locus out of range or
// sample left without gene copies. Copies added before a 0 stay in populations, and definitions
// made so far stay in one_locus_list.
int Samples::build_one_loci_sample(int locus, Samples& source, Structure& structure, Haplo_DB& one_locus_list,
                                   int individual_level) {
  const char missing = source.profile.MissingData;
  // A gene copy without an allele of the database counts as missing.
  auto is_missing = [missing](const TAllele* a) {
    return !a || (a->name.length == 1 && a->name.text[0] == missing);
  };
  profile = source.profile;
  OneLocusDefinitions definitions(one_locus_list);

  for (int s = 0; s < source.populations.item_count; ++s) {
    Population* sample = source.populations[s];
    if (!structure.contains_population(sample)) continue;

    // The unique_ptr owns the unfinished copy, so the early returns below free it.
    auto copy = std::make_unique<Population>();
    Population& q = *copy;
    q.profile = profile;
    q.name = sample->name;
    q.number = sample->number;
    q.allele_db = sample->allele_db;
    q.unmerged_entry_count = sample->unmerged_entry_count;
    q.entry_count = 0;
    q.sample_size = 0.0;

    if (locus < 0) {
      locus_too_large();
      return 0;
    }
    if (sample->profile.GenotypicData) {
      // Either setting drops an individual with one missing copy entirely; otherwise its other
      // copy is still counted.
      const bool whole_individuals = individual_level != 0 || sample->profile.IndividualLevel != 0;
      const auto& phenotypes = sample->phenotypes.phenotypes;
      for (int p = 0; p < phenotypes.item_count; ++p) {
        const TPhenotype& individual = *phenotypes[p];
        // A phenotype with count 3 and both alleles present passes three times and adds six
        // entries of one.
        for (int k = 0; k < individual.count; ++k) {
          if (!individual.hapl1 || !individual.hapl2 || locus >= individual.hapl1->alleles.item_count ||
              locus >= individual.hapl2->alleles.item_count) {
            locus_too_large();
            return 0;
          }
          TAllele* a1 = individual.hapl1->alleles[locus];
          TAllele* a2 = individual.hapl2->alleles[locus];
          const bool a1_missing = is_missing(a1);
          const bool a2_missing = is_missing(a2);
          if ((a1_missing || a2_missing) && whole_individuals) continue;
          HaploDef* d1 = a1_missing ? nullptr : definitions.find_or_make(a1);
          HaploDef* d2 = a2_missing ? nullptr : definitions.find_or_make(a2);
          for (HaploDef* d : {d1, d2}) {
            if (!d) continue;
            add_or_fail(q.haplotypes, new PHaploDef(d, 1));
            ++q.entry_count;
          }
          for (HaploDef* d : {d1, d2}) {
            if (!d) continue;
            // A second PHaploDef is made so that the two lists do not share an object.
            add_or_fail(q.gene_copy_list, new PHaploDef(d, 1));
            q.sample_size += 1.0;
          }
        }
      }
      q.unmerged_entry_count = q.entry_count;
    } else {
      const auto& entries = sample->haplotypes;
      for (int e = 0; e < entries.item_count; ++e) {
        const PHaploDef& entry = *entries[e];
        if (!entry.definition || locus >= entry.definition->locus_count()) {
          locus_too_large();
          return 0;
        }
        TAllele* a = entry.definition->allele(locus);
        if (is_missing(a)) continue;
        // The count goes over whole: an entry of count 5 becomes one entry of 5, not five of 1.
        add_or_fail(q.haplotypes, new PHaploDef(definitions.find_or_make(a), entry.count));
        q.entry_count += entry.count;
      }
      q.unmerged_entry_count = q.entry_count;
      q.sample_size = q.entry_count;
    }

    q.check_phaplodef_redond();
    q.vector_size = q.haplotypes.item_count;
    // Read before the list takes the copy, so that the test below does not depend on q after the
    // hand-over.
    const int kept = q.entry_count;
    if (!populations.Add(copy.get())) message_log.print_message(MEMORY, kBuilder, 0);
    copy.release();
    if (kept == 0) return 0;
  }
  return 1;
}
