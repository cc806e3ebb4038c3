// The DNA pair kernels as test parameters: each test of packed pairs runs once per kernel this processor runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "popstats/pair_kernels.h"

namespace kavr_test {

inline const PairKernel every_pair_kernel[] = {PairKernel::scalar, PairKernel::avx2, PairKernel::avx512};

inline std::string pair_kernel_name(const testing::TestParamInfo<PairKernel>& info)
{
    switch (info.param) {
        case PairKernel::avx2: return "avx2";
        case PairKernel::avx512: return "avx512";
        default: return "scalar";
    }
}

// Packs pairs for the kernel while it lives, then for the one before it.
class PairKernelChoice {
public:
    explicit PairKernelChoice(PairKernel kernel) : before_(pair_kernel()) { kavr_test_hooks::use_pair_kernel(kernel); }
    ~PairKernelChoice() { kavr_test_hooks::use_pair_kernel(before_); }
    PairKernelChoice(const PairKernelChoice&) = delete;
    PairKernelChoice& operator=(const PairKernelChoice&) = delete;

private:
    PairKernel before_;
};

}  // namespace kavr_test

// Skips the test where this processor does not run the kernel of the test's parameter.
#define KAVR_PAIR_KERNEL_OR_SKIP(kernel)                                            \
    if (!pair_kernel_runs(kernel)) GTEST_SKIP() << "this processor lacks the kernel"; \
    const kavr_test::PairKernelChoice pair_kernel_choice(kernel)
