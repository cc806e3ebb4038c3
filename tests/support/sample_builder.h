// Test support for the statistics of one sample: a small sample of any data-type class made from data texts and
// counts, with the haplotype list and allele database it refers to.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "project/allele_db.h"
#include "project/haplo_def.h"
#include "project/popgenetics.h"

namespace kavr_test {

struct HaplotypeRow {
    std::string data;  // DNA or RFLP characters, or allele names separated by the separator
    int count;
};

// Owns the definitions and alleles of the samples it makes; keep it alive as long as they are.
class SampleBuilder {
public:
    Haplo_DB list;
    TAlleleDB alleles{0, 10};

    // A sample of class P (data type `data_type`) holding one entry per row, in order, with sample size the sum
    // of the counts and as many declared haplotypes as rows. Allele names are split at `separator` (0: one
    // allele per character).
    template <class P>
    std::unique_ptr<P> make(const std::vector<HaplotypeRow>& rows, int data_type, char separator = 0)
    {
        auto sample = std::make_unique<P>();
        sample->profile.set_defaults();
        sample->profile.DataType = data_type;
        sample->profile.LocusSeparator = separator;
        sample->allele_db = &alleles;
        const char split[2] = {separator, '\0'};
        double size = 0.0;
        for (const HaplotypeRow& row : rows) {
            auto* def = new HaploDef;
            def->id = ("h" + std::to_string(list.definitions.item_count + 1)).c_str();
            def->data = row.data.c_str();
            def->build_alleles(alleles, split, 0, 0.0);
            list.definitions.Add(def);
            sample->haplotypes.Add(new PHaploDef(def, row.count));
            size += row.count;
        }
        sample->sample_size = size;
        sample->inverse_sample_size = size > 0.0 ? 1.0 / size : 1.0;
        sample->entry_count = static_cast<int>(rows.size());
        return sample;
    }

    // The class of the data type: DNA and RFLP one allele per character, other data split at blanks.
    std::unique_ptr<PopGenetics> make_of_type(const std::vector<HaplotypeRow>& rows, int data_type)
    {
        switch (data_type) {
            case 0: return make<PopulDNA>(rows, 0);
            case 1: return make<PopulRFLP>(rows, 1);
            case 2: return make<PopulMicrosat>(rows, 2, ' ');
            default: return make<PopulStandard>(rows, data_type, ' ');
        }
    }
};

}  // namespace kavr_test
