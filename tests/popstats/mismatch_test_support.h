// Test support for the mismatch analyses: a DNA sample built by hand from haplotype counts and a lower-triangle
// distance matrix, or from an observed mismatch distribution alone (what the fits read).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "project/haplo_def.h"
#include "project/popgenetics.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace kavr_test {

struct HandMismatchSample {
    std::vector<std::unique_ptr<HaploDef>> definitions;
    PopulDNA sample;

    // counts[i] gene copies of haplotype i; distance(i, j) for j < i read from `below`, row by row; the diagonal
    // is 0. MaxPairDiff is the largest distance truncated, as the matrix builders leave it.
    HandMismatchSample(const std::vector<int>& counts, const std::vector<double>& below)
    {
        const int n = static_cast<int>(counts.size());
        double total = 0.0;
        for (int i = 0; i < n; ++i) {
            auto def = std::make_unique<HaploDef>();
            def->id = std::to_string(i + 1).c_str();
            def->data = "ACGT";
            sample.haplotypes.Add(new PHaploDef(def.get(), counts[i]));
            definitions.push_back(std::move(def));
            total += counts[i];
        }
        sample.sample_size = total;
        sample.DistMatrix = new RectMat(n, n);
        sample.DistMatrix->allocate_matrix();
        std::size_t k = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                const double d = below[k++];
                (*sample.DistMatrix)(i, j) = d;
                if (d > sample.MaxPairDiff) sample.MaxPairDiff = static_cast<int>(d);
            }
    }
};

// A file of tests/data/mismatch.
inline std::filesystem::path mismatch_data(const std::string& name)
{
    return std::filesystem::path(KAVR_TEST_DATA) / "mismatch" / name;
}

// A fresh working folder for the test's lifetime: the spatial fits create "glob_res.xl" in the working folder.
class InTempWorkingFolder {
public:
    InTempWorkingFolder() : before_(std::filesystem::current_path()) { std::filesystem::current_path(folder.at("")); }
    ~InTempWorkingFolder() { std::filesystem::current_path(before_); }
    InTempWorkingFolder(const InTempWorkingFolder&) = delete;
    InTempWorkingFolder& operator=(const InTempWorkingFolder&) = delete;

    TempFolder folder;

private:
    std::filesystem::path before_;
};

// A sample that holds only an observed mismatch distribution, as compute_mm_distr leaves it.
inline void set_observed_mismatch(PopGenetics& sample, const std::vector<std::int64_t>& counts, int last_class)
{
    delete[] sample.MismatchObserved;
    sample.MismatchObserved = new std::int64_t[counts.size()];
    for (std::size_t k = 0; k < counts.size(); ++k) sample.MismatchObserved[k] = counts[k];
    sample.MaxPairDiff = static_cast<int>(counts.size() - 1) / 2;
    sample.MismatchLastClass = last_class;
}

}  // namespace kavr_test
