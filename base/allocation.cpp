/*
 * Keeps one process-wide refusal hook in an atomic pointer and asks it about a buffer by name;
 * with no hook set, nothing is refused.
 */
#include "base/allocation.h"

#include <atomic>

namespace tsl {

namespace {
std::atomic<AllocationRefusal> installed_refusal{nullptr};
}  // namespace

void set_allocation_refusal(AllocationRefusal refusal) { installed_refusal.store(refusal); }

bool allocation_refused(const char* buffer) {
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the hook.
    const AllocationRefusal refusal = installed_refusal.load(std::memory_order_relaxed);
    return refusal != nullptr && refusal(buffer);
}

}  // namespace tsl
