#include "Zz/ZzThread.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <thread>

namespace {

TEST(ZzThread, TimeConstraintAsksForFifteenPercentOfThePeriod) {
  const ZzTimeConstraint c = ZzComputeTimeConstraint(1000000);
  EXPECT_EQ(c.period, 1000000u);
  EXPECT_EQ(c.computation, 150000u);
  EXPECT_EQ(c.constraint, 1000000u);
  EXPECT_TRUE(c.preemptible);
}

TEST(ZzThread, MachPrioritiesMapInsideTheFifoRangeInOrder) {
  const int low = sched_get_priority_min(SCHED_FIFO);
  const int high = sched_get_priority_max(SCHED_FIFO);
  EXPECT_EQ(ZzFifoPriorityFromMachPriority(-5), low);
  EXPECT_EQ(ZzFifoPriorityFromMachPriority(0), low);
  EXPECT_EQ(ZzFifoPriorityFromMachPriority(127), high);
  EXPECT_EQ(ZzFifoPriorityFromMachPriority(500), high);
  EXPECT_LT(ZzFifoPriorityFromMachPriority(31), ZzFifoPriorityFromMachPriority(63));
  EXPECT_LT(ZzFifoPriorityFromMachPriority(63), ZzFifoPriorityFromMachPriority(96));
}

// Real-time scheduling is granted on some machines and refused on others: either the
// thread runs SCHED_FIFO at the priority standing for 63, or the call reports the refusal
// and the thread carries on with the default policy.
TEST(ZzThread, DRTPriorityIsFifoWherePermittedAndDefaultWhereNot) {
  int status = -1;
  int policy = -1;
  int setPriority = -1;
  int scheduledPriority = -1;
  int policyAfterReset = -1;
  std::thread worker([&] {
    status = ZzSetDRTThreadPriority(pthread_self());
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    setPriority = ZzGetThreadSetPriority(pthread_self());
    scheduledPriority = ZzGetThreadScheduledPriority(pthread_self());
    ZzSetThreadPriority(pthread_self(), 31, false, 0);
    pthread_getschedparam(pthread_self(), &policyAfterReset, &param);
  });
  worker.join();
  if (status == 0) {
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_EQ(setPriority, ZzFifoPriorityFromMachPriority(63));
    EXPECT_EQ(scheduledPriority, setPriority);
  } else {
    EXPECT_EQ(status, EPERM);
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(setPriority, 0);
  }
  EXPECT_EQ(policyAfterReset, SCHED_OTHER);
}

// A feeder reads ahead of an audio callback and must never preempt it: where real-time
// scheduling is granted it runs at the lowest SCHED_FIFO priority, below what priority 63
// stands for and below JACK's client threads (5).
TEST(ZzThread, FeederPriorityIsTheLowestFifoPriorityWherePermitted) {
  int status = -1;
  int policy = -1;
  int setPriority = -1;
  std::thread worker([&] {
    status = ZzSetFeederThreadPriority(pthread_self());
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    setPriority = ZzGetThreadSetPriority(pthread_self());
  });
  worker.join();
  if (status == 0) {
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_EQ(setPriority, sched_get_priority_min(SCHED_FIFO));
    EXPECT_LT(setPriority, ZzFifoPriorityFromMachPriority(63));
    EXPECT_LT(setPriority, 5);
  } else {
    EXPECT_EQ(status, EPERM);
    EXPECT_EQ(policy, SCHED_OTHER);
  }
}

} // namespace
