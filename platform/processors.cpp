/*
 * Copies the calling thread's affinity mask, then drops its current processor.
 */
#include "platform/processors.h"

bool otherProcessors(cpu_set_t* set)
{
    const int here = sched_getcpu();
    // A false return may still leave `set` overwritten.
    if (here < 0 || sched_getaffinity(0, sizeof *set, set) != 0 || !CPU_ISSET(here, set) || CPU_COUNT(set) < 2)
        return false;
    CPU_CLR(here, set);
    return true;
}
