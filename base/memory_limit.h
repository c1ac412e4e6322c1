#pragma once

namespace tsl {

// Caps the process's address space at most of the machine's physical memory, so that
// a request the machine cannot serve fails at the request (and is reported)
// instead of being granted and then ending the process when it is touched.
// Does nothing under the address and thread sanitizers, which reserve far more.
void limit_memory_to_physical();

}  // namespace tsl
