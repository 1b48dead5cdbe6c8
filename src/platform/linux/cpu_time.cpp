#include "platform/linux/cpu_time.h"

#include <time.h>

namespace norvellix {

namespace {

double cpu_seconds(clockid_t clock)
{
    timespec ts {};
    if (clock_gettime(clock, &ts) != 0)
        return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

double thread_cpu_seconds()
{
    return cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
}

double process_cpu_seconds()
{
    return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
}

} // namespace norvellix
