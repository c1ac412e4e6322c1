#include "reduce/two_part_phases.h"

#include <barrier>
#include <system_error>
#include <thread>

namespace tsl {

namespace {

struct Step {
    const std::function<void()>* between;
    void operator()() noexcept { (*between)(); }
};

}  // namespace

void run_in_two_parts(int phases, const std::function<void(int phase, int part)>& work,
                      const std::function<void()>& between_phases) {
    std::barrier<Step> sync(2, Step{&between_phases});
    std::thread second;
    try {
        second = std::thread([&] {
            for (int phase = 0; phase < phases; ++phase) {
                work(phase, 1);
                sync.arrive_and_wait();
            }
        });
    } catch (const std::system_error&) {
        for (int phase = 0; phase < phases; ++phase) {
            work(phase, 0);
            work(phase, 1);
            between_phases();
        }
        return;
    }
    for (int phase = 0; phase < phases; ++phase) {
        work(phase, 0);
        sync.arrive_and_wait();
    }
    second.join();
}

}  // namespace tsl
