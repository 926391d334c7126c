// Solving a bootstrap objective allocates nothing: every call of the global
// operator new in this binary is counted.
#include "bootstrap/cash_deposit.h"
#include "bootstrap/swap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::size_t allocations = 0;
}

// The count goes up before the attempt, so a failed request is counted too. malloc may return null
// for zero bytes, so an empty request asks for one byte and null can only mean failure.
void *operator new(std::size_t size) {
    ++allocations;
    if (void *memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both deletes must hand it to free.
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }

using namespace ostrel;

TEST(BootstrapObjectives, CashDepositSolvesToItsQuoteWithoutAllocating) {
    const cash_deposit deposit{conversion(CONTINUOUS, RATE_TO_ACCRUAL), conversion(SIMPLE, ACCRUAL_TO_RATE),
                               1.0, 0.5, 0.25, 0.04, 0.25, 0.5, 0.03};
    std::size_t before = allocations;
    double root = deposit.solve(-1.0, 1.0, 1e-14);
    EXPECT_EQ(allocations, before);
    EXPECT_NEAR(deposit.objective(root), 0.0, 1e-13);
}

TEST(BootstrapObjectives, SwapWithGapsSolvesToItsQuoteWithoutAllocating) {
    // The swap is given bare pointers into these vectors, so they are built before it and left
    // unchanged while it is used.
    const std::vector<double> dc_fracs(20, 0.5), t_todays{[] {
        std::vector<double> t;
        for (int i = 1; i <= 20; ++i) t.push_back(0.5 * i);
        return t;
    }()};
    const std::vector<double> fracs(20, 0.5);
    const swap instrument{conversion(ANNUAL, RATE_TO_ACCRUAL), 10.5, 0.3, 0.5, 0.99, 0.035,
                          dc_fracs.data(), t_todays.data(), fracs.data(), dc_fracs.size(), 0.02};
    // Read once the vectors have made their own allocations, which would otherwise be charged to
    // the solve.
    std::size_t before = allocations;
    double root = instrument.solve(-0.5, 0.5, 1e-14);
    EXPECT_EQ(allocations, before);
    EXPECT_NEAR(instrument.objective(root), 0.0, 1e-13);
}
