#pragma once

#include <sched.h>

// Fills `set` with the processors this program may use, less the one the
// calling thread is on; false when there is no other one. A new or woken
// thread starts beside the thread that made or woke it and shares that
// processor until the scheduler next balances the load, which slows the
// caller by a fifth while it builds the windows: a helper thread given this
// set leaves the caller its processor whole.
bool OtherProcessors(cpu_set_t* set);
