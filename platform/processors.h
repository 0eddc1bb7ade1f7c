#pragma once

#include <sched.h>

// Fills `set` with the processors this program may use, less the one the
// calling thread is on; false when there is no other one. A helper thread
// given this set leaves the caller, which builds the windows, its processor
// whole.
bool otherProcessors(cpu_set_t* set);
