// Test support for the sample readers: a sample's entries, a haplotype list's definitions and a sample's class as
// short texts the tests compare, and the profile of a small sample block.
#pragma once

#include <cstdio>
#include <string>

#include "project/popgenetics.h"
#include "project/haplo_def.h"
#include "project/population.h"
#include "project/profile.h"

namespace kavr_test {

inline std::string number_text(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// "id:count," per haplotype entry, or "id:count[first|second]," per individual.
inline std::string entries_of(const Population& p)
{
    std::string text;
    for (int k = 0; k < p.haplotypes.item_count; ++k)
        text += std::string(p.haplotypes.slots[k]->definition->id.text) + ":" +
                std::to_string(p.haplotypes.slots[k]->count) + ",";
    for (int k = 0; k < p.phenotypes.phenotypes.item_count; ++k) {
        const TPhenotype* i = p.phenotypes.phenotypes.slots[k];
        text += std::string(i->name.text) + ":" + number_text(i->count) + "[" + i->text1.text + "|" + i->text2.text +
                "],";
    }
    return text;
}

// "id=[data]total_count," in list order.
inline std::string definitions_of(const Haplo_DB& list)
{
    std::string text;
    for (int k = 0; k < list.definitions.item_count; ++k) {
        const HaploDef* d = list.definitions.slots[k];
        text += std::string(d->id.text) + "=[" + d->data.text + "]" + std::to_string(d->total_count) + ",";
    }
    return text;
}

// The class of the sample object the readers made.
inline const char* class_of(const Population* sample)
{
    if (dynamic_cast<const PopulDNA*>(sample)) return "DNA";
    if (dynamic_cast<const PopulRFLP*>(sample)) return "RFLP";
    if (dynamic_cast<const PopulMicrosat*>(sample)) return "MICROSAT";
    if (dynamic_cast<const PopulStandard*>(sample)) return "STANDARD";
    return "plain";
}

inline ProfileSettings profile_of(int data_type, char separator, int frequency, int genotypic = 0)
{
    ProfileSettings p;
    p.set_defaults();
    p.DataType = data_type;
    p.LocusSeparator = separator;
    p.Frequency = frequency;
    p.GenotypicData = genotypic;
    return p;
}

}  // namespace kavr_test
