/*
 * Maps Mach-style priorities onto Linux scheduling policies and reads them back. The setters meet
 * in ZzSetThreadPriority, which picks SCHED_OTHER or SCHED_FIFO and returns the pthread status
 * code.
 */
#include "Zz/ZzThread.h"

#include <sched.h>

#include <algorithm>

namespace {

constexpr long kMaxMachPriority = 127;

int SetPolicy(pthread_t thread, int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(thread, policy, &param);
}

} // namespace

ZzTimeConstraint ZzComputeTimeConstraint(unsigned long long periodNs) {
  ZzTimeConstraint constraint;
  constraint.period = periodNs;
  // Multiplying first keeps the precision: 10,000,000 ns gives 1,500,000.
  constraint.computation = periodNs * 15 / 100;
  constraint.constraint = periodNs;
  constraint.preemptible = true;
  return constraint;
}

int ZzFifoPriorityFromMachPriority(long machPriority) {
  const int low = sched_get_priority_min(SCHED_FIFO);
  const int high = sched_get_priority_max(SCHED_FIFO);
  const long clamped = std::clamp(machPriority, 0L, kMaxMachPriority);
  // With Linux's range of 1 to 99, priority 63 gives 1 + 63 * 98 / 127 = 49, and 0 gives 1.
  return low + static_cast<int>(clamped * (high - low) / kMaxMachPriority);
}

int ZzSetThreadPriority(pthread_t thread, unsigned long priority, bool fixed,
                        unsigned long long periodNs) {
  (void)periodNs;
  // Priority 96 is real-time even with fixed clear.
  const bool realTime = fixed || priority == kZzTimeConstraintPriority;
  if (!realTime)
    return SetPolicy(thread, SCHED_OTHER, 0);
  // The limit is applied while the value is unsigned, so a huge one cannot turn negative in the
  // cast.
  const long machPriority = static_cast<long>(std::min<unsigned long>(priority, kMaxMachPriority));
  // Without the right to real-time scheduling the call fails and leaves the thread on the
  // default policy, which is what the thread should then run with.
  return SetPolicy(thread, SCHED_FIFO, ZzFifoPriorityFromMachPriority(machPriority));
}

int ZzSetDRTThreadPriority(pthread_t thread) {
  return ZzSetThreadPriority(thread, kZzDRTPriority, true, 0);
}

int ZzSetFeederThreadPriority(pthread_t thread) { return ZzSetThreadPriority(thread, 0, true, 0); }

int ZzGetThreadPriority(pthread_t thread, int which) {
  (void)which;
  int policy = 0;
  sched_param param{};
  // A failed query also answers 0, just like a time-sharing thread.
  if (pthread_getschedparam(thread, &policy, &param) != 0)
    return 0;
  if (policy == SCHED_FIFO || policy == SCHED_RR)
    return param.sched_priority;
  return 0;
}

int ZzGetThreadSetPriority(pthread_t thread) { return ZzGetThreadPriority(thread, 0); }

int ZzGetThreadScheduledPriority(pthread_t thread) { return ZzGetThreadPriority(thread, 1); }
