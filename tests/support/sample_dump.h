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

// The per-locus vectors and the twelve means of the locus table, one line each: "copies: 4 6 | alleles: ...".
template <class T>
std::string values_of(const MY_TArrayAsVector<T>& v)
{
    std::string text;
    for (int k = 0; k < v.item_count; ++k) text += " " + number_text(v.slots[k]);
    return text;
}

inline std::string locus_values_of(const PopGenetics& p)
{
    return "copies:" + values_of(p.LocusGeneCopies) + "\nalleles:" + values_of(p.LocusNumAlleles) +
           "\nobs het:" + values_of(p.LocusObsHet) + "\nexp het:" + values_of(p.LocusExpHet) +
           "\nrange:" + values_of(p.LocusRange) + "\nG-W:" + values_of(p.LocusGW) + "\nreserved:" +
           values_of(p.LocusReserved) + "\nmin:" + values_of(p.LocusMinSize) + "\nmax:" + values_of(p.LocusMaxSize) +
           "\nmeans: exp het " + number_text(p.MeanExpHet) + " (" + number_text(p.MeanExpHetSD) + ") range " +
           number_text(p.MeanRange) + " (" + number_text(p.MeanRangeSD) + ") G-W " + number_text(p.MeanGW) + " (" +
           number_text(p.MeanGWSD) + ") alleles " + number_text(p.MeanNumAlleles) + " (" +
           number_text(p.MeanNumAllelesSD) + ") copies " + number_text(p.MeanGeneCopies) + " (" +
           number_text(p.MeanGeneCopiesSD) + ")\n";
}

// An allele database locus by locus: "locus 1: A=3 N=0 |" with each allele's per-sample values in brackets
// when it has them (`samples` of them).
inline std::string alleles_of(const TAlleleDB& db, int samples = 0)
{
    std::string text;
    for (int l = 0; l < db.item_count; ++l) {
        text += "locus " + std::to_string(l + 1) + ":";
        const TLocus* locus = db.slots[l];
        for (int k = 0; locus && k < locus->item_count; ++k) {
            const TAllele* a = locus->slots[k];
            text += std::string(" ") + a->name.text + "=" + number_text(a->count);
            if (a->pop_freqs && samples > 0) {
                text += "[";
                for (int s = 0; s < samples; ++s) text += (s ? " " : "") + number_text(a->pop_freqs[s]);
                text += "]";
            }
        }
        text += "\n";
    }
    return text;
}

}  // namespace kavr_test
