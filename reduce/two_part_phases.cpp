/*
 * Two threads step through the same phase numbers and meet at a barrier after each one, so neither
 * enters a phase early.
 */
#include "reduce/two_part_phases.h"

#include <barrier>
#include <system_error>
#include <thread>


namespace tsl {

void run_in_two_parts(int phases, const std::function<void(int phase, int part)>& work) {
    std::barrier<> sync(2);
    std::thread second;
    try {
        second = std::thread([&] {
            for (int phase = 0; phase < phases; ++phase) {
                work(phase, 1);
                sync.arrive_and_wait();
            }
        });
    } catch (const std::system_error&) {
        // A failed thread start means no part has run yet, so this loop covers all phases from 0.
        for (int phase = 0; phase < phases; ++phase) {
            work(phase, 0);
            work(phase, 1);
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
