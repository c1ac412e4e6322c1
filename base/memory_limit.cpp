#include "base/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

namespace tsl {

void limit_memory_to_physical() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return;
#endif
#endif
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return;
    // leave an eighth for the system and other processes, so that what is
    // granted can also be touched
    const rlim_t physical = static_cast<rlim_t>(pages) / 8 * 7 * static_cast<rlim_t>(page_size);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= physical) return;  // already tighter
    limit.rlim_cur = physical;
    ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace tsl
