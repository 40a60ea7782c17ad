// Qt's global thread pool ends its threads when the application object goes (or, in a
// program that keeps its application to the end, when the pool itself goes among the
// static objects), and waits only until each thread's run has returned. The thread then
// still has its exit to make: the thread-specific destructors, QtCore's among them, which
// releases the thread's QThreadData. If the program meanwhile reaches QtCore's own static
// objects, QtCore deletes that thread-specific key, and the late thread exits without
// releasing its data: a leak that LeakSanitizer reports, now and then, on a loaded machine.
//
// The application and every test program link this object. It is made before main()
// starts, so it is destroyed after the application object and before QtCore's static
// objects: it waits there until the pool's threads ("Thread (pooled)") have left.

#include <chrono>
#include <thread>

#include "App/ProcessThreads.h"

namespace {

struct PooledThreadsEnd {
  ~PooledThreadsEnd() {
    // An ending thread leaves within microseconds, or within a scheduler's slice or two on
    // a busy machine. The bound is for a pool that was never ended: its threads stay parked
    // and reachable to the end, and then nothing is lost.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadsNamed("Thread (pooled)") > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

PooledThreadsEnd sPooledThreadsEnd;

}  // namespace
