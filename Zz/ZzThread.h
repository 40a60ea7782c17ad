#pragma once
// Thread priorities for streaming, recording and other time-critical threads. A fixed
// priority becomes SCHED_FIFO where the process may use it; where it may not, the thread
// quietly keeps the default policy and the call returns the refusal's status.

#include <pthread.h>

#include <cstdint>

// Mach-style priorities: 0 to 127, 31 for an ordinary thread, 96 for a time-constraint
// thread.
inline constexpr unsigned long kZzTimeConstraintPriority = 96;
inline constexpr unsigned long kZzDRTPriority = 63;

// The time-constraint request of a periodic thread, in nanoseconds: it needs computation
// out of every period, finished within constraint.
struct ZzTimeConstraint {
  uint64_t period = 0;
  uint64_t computation = 0;
  uint64_t constraint = 0;
  bool preemptible = true;
};

// computation = 15 % of the period, constraint = the period.
ZzTimeConstraint ZzComputeTimeConstraint(unsigned long long periodNs);

// The SCHED_FIFO priority that stands for a Mach priority (0 to 127), inside the range the
// system offers for SCHED_FIFO.
int ZzFifoPriorityFromMachPriority(long machPriority);

// Priority 96 asks for a periodic time-constraint thread and any other priority with fixed
// set for a fixed priority; both become SCHED_FIFO at the priority that stands for the
// requested one. Fixed clear gives the thread back to the default time-sharing policy. Returns 0 or the status of the last
// scheduling call (EPERM where real-time scheduling is not permitted).
int ZzSetThreadPriority(pthread_t thread, unsigned long priority, bool fixed,
                        unsigned long long periodNs);
// Fixed priority 63, for streaming and recording threads.
int ZzSetDRTThreadPriority(pthread_t thread);
// The lowest fixed priority, for threads that read ahead of an audio callback: they run
// before every time-sharing thread, yet never preempt the callback's thread, which audio
// servers run at a low real-time priority of their own (JACK's clients from 5 on).
int ZzSetFeederThreadPriority(pthread_t thread);

// which 1: the priority the thread runs at now; any other value: its set priority. Both
// are the SCHED_FIFO or SCHED_RR priority of a real-time thread, 0 for time-sharing ones
// (Linux gives those no priority of their own).
int ZzGetThreadPriority(pthread_t thread, int which);
int ZzGetThreadSetPriority(pthread_t thread);
int ZzGetThreadScheduledPriority(pthread_t thread);
