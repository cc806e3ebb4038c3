// Test support for the statistics of one sample: a DNA sample built from haplotype counts (and data texts when
// given), its definitions owned by a haplotype list of the fixture.
#pragma once

#include <string>
#include <vector>

#include "project/haplo_def.h"
#include "project/popgenetics.h"

namespace kavr_test {

struct CountedSample {
    Haplo_DB list;
    PopulDNA sample;

    // One entry per count; texts[i] is entry i's data text when given. The sample size is the sum of the counts
    // and the number of haplotypes the number of entries.
    explicit CountedSample(const std::vector<int>& counts, const std::vector<std::string>& texts = {})
    {
        int total = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            auto* definition = new HaploDef();
            definition->id = ("h" + std::to_string(i + 1)).c_str();
            if (i < texts.size()) definition->data = texts[i].c_str();
            list.definitions.Add(definition);
            sample.haplotypes.Add(new PHaploDef(definition, counts[i]));
            total += counts[i];
        }
        sample.sample_size = total;
        sample.entry_count = static_cast<int>(counts.size());
    }
};

}  // namespace kavr_test
