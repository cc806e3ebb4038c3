// Lets a test make non-throwing array allocations fail, to reach the
// out-of-memory reports of code that allocates with new (std::nothrow).
#pragma once

#include <functional>
#include <string>

namespace kavr_test {
// Number of coming nothrow new[] calls that return null.
extern int failing_nothrow_allocations;
// Number of coming nothrow single-object new calls that return null.
extern int failing_nothrow_object_allocations;

// Runs action with its first nothrow new[] failing and the message log
// enabled and writing into a string; expects the MEMORY report's throw and
// returns the logged text.
std::string log_of_failed_allocation(const std::function<void()>& action);
}  // namespace kavr_test
