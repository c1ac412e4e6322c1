#pragma once
// Work in phases, each split in two parts that may run side by side: part 0
// on the calling thread and part 1 on a second one, with a step between the
// phases that runs alone. When no second thread can be had, both parts run on
// the calling thread, one after the other, with the same result.

#include <functional>

namespace tsl {

void run_in_two_parts(int phases, const std::function<void(int phase, int part)>& work,
                      const std::function<void()>& between_phases);

}  // namespace tsl
