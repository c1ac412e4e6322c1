#pragma once
// Work in phases, each split in two parts that may run side by side: part 0
// on the calling thread and part 1 on a second one; a phase begins when both
// parts of the one before it have ended. When no second thread can be had,
// both parts run on the calling thread, one after the other, with the same
// result (the parts of a phase must not touch the same data).

#include <functional>

namespace tsl {

void run_in_two_parts(int phases, const std::function<void(int phase, int part)>& work);

}  // namespace tsl
