// Qt ends some of its threads without joining them: its global thread pool's when the
// application object goes, the X11 event reader's ("QXcbEventQueue") when the GUI
// application goes, the D-Bus connection's when its manager goes. Each time it waits only
// until the thread's run has returned. The thread then still has its exit to make: the
// thread-specific destructors, QtCore's among them, which releases the thread's
// QThreadData. If the program meanwhile reaches QtCore's own static objects, QtCore deletes
// that thread-specific key, and the late thread exits without releasing its data: a leak
// that LeakSanitizer reports, now and then, on a loaded machine.
//
// The application and every test program link this object. It is made before main()
// starts, so it is destroyed after the application object and the objects Qt makes on
// first use (the pool, the D-Bus manager), and before QtCore's static objects: it waits
// there until those threads have left.

#include <chrono>
#include <thread>

#include "App/ProcessThreads.h"

namespace {

struct QtThreadsEnd {
  ~QtThreadsEnd() {
    // An ending thread leaves within microseconds, or within a scheduler's slice or two on
    // a busy machine. The bound is for a thread that was never ended: it stays parked and
    // reachable to the end, and then nothing is lost.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadsNamed({"Thread (pooled)", "QXcbEventQueue", "QDBusConnection"}) > 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

QtThreadsEnd sQtThreadsEnd;

}  // namespace
