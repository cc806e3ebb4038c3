// Services of the genetic structure for the analyses: the structure written in
// the syntax of its section and as the banner of an AMOVA result section, the
// membership test of a sample object, and the rebuild of the groups on the
// one-locus copies of the samples that the locus-by-locus AMOVA analyses.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "project/structure.h"

namespace {

std::string as_written(std::string_view name) { return std::string(name); }

// The section syntax, with every name passed through `shown`.
std::ostream& write_section(std::ostream& os, Structure& structure, std::string (*shown)(std::string_view)) {
  if (structure.NbGroups == 0) return os;
  os << "\n\t[[Structure]]\n\n";
  os << "\t\tStructureName = \"" << shown(structure.StructureName.text) << "\"\n";
  os << "\t\tNbGroups = " << std::to_string(structure.NbGroups) << "\n";
  for (int g = 0; g < structure.NbGroups && structure.Groups; ++g) {
    const TGroup& group = structure.Groups[g];
    os << "\t\tGroup={\n\t\t";
    for (int k = 0; k < group.item_count; ++k) os << '"' << shown(group[k]->name.text) << "\"\n\t\t";
    os << "}\n" << std::endl;
  }
  return os;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, Structure& structure) { return write_section(os, structure, as_written); }

std::ostream& Structure::print_amova_header(std::ostream& os) {
  os << "\n=================================================================";
  os << "\n  AMOVA ANALYSIS";
  os << "\n=================================================================\n\n";
  os << "\n---------------------------\n";
  os << "Genetic structure to test :\n";
  os << "---------------------------\n\n";
  os << "No. of Groups = " << std::to_string(NbGroups) << "\n\n";
  // The banner goes into a result page: names are shown, never run as markup.
  write_section(os, *this, html_escape);
  os << "---------------------------\n" << std::endl;
  return os;
}

int Structure::contains_population(Population* population) {
  if (!Groups || !GroupSizes) return 0;
  for (int g = 0; g < NbGroups; ++g) {
    // A group never yields more members than it holds, whatever its size says.
    const int members = std::min(GroupSizes[g], Groups[g].item_count);
    for (int k = 0; k < members; ++k)
      if (Groups[g][k] == population) return 1;
  }
  return 0;
}

int Structure::build_one_loci_str(Samples& one_locus_samples, Structure& source) {
  // Meant for an empty structure; anything held before is let go rather than leaked.
  if (Groups || GroupSizes) clear();

  profile = one_locus_samples.profile;
  StructureName = source.StructureName;
  NbSamplesInGroups = source.NbSamplesInGroups;
  NbGroups = source.NbGroups;
  if (NbGroups <= 0) return 1;

  Groups = new TGroup[NbGroups];
  GroupSizes = new int[NbGroups];
  for (int g = 0; g < NbGroups; ++g) GroupSizes[g] = source.GroupSizes ? source.GroupSizes[g] : 0;

  // The first copy of each name, as a search of the array from its start finds it.
  std::unordered_map<std::string_view, Population*> by_name;
  const auto& copies = one_locus_samples.populations;
  by_name.reserve(static_cast<std::size_t>(copies.item_count));
  for (int k = 0; k < copies.item_count; ++k)
    if (Population* copy = copies[k]) by_name.emplace(std::string_view(copy->name.text), copy);

  for (int g = 0; g < NbGroups && source.Groups; ++g) {
    const TGroup& members = source.Groups[g];
    for (int k = 0; k < members.item_count; ++k) {
      const auto found = by_name.find(std::string_view(members[k]->name.text));
      if (found == by_name.end()) {
        log_line("\tStructure::build_one_loci_str(): impossible to reproduce structure");
        // The sizes then tell what the groups really hold, so no reader takes a member that is not there.
        NbSamplesInGroups = 0;
        for (int h = 0; h < NbGroups; ++h) {
          GroupSizes[h] = Groups[h].item_count;
          NbSamplesInGroups += GroupSizes[h];
        }
        return 0;
      }
      if (!Groups[g].Add(found->second)) message_log.print_message(MEMORY, "Structure::build_one_loci_str()", 0);
    }
  }
  return 1;
}
