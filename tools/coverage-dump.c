/* Linked into every program of the coverage tree (tools/build.sh coverage). A program
 * writes its coverage counters (the .gcda files) only when it exits; the end-to-end walk
 * ends each state's application with SIGTERM, which would lose them. On SIGTERM this writes
 * them first, then ends the program as the signal would have. */
#include <signal.h>
#include <stddef.h>

void __gcov_dump(void);

static void dump_and_end(int number) {
  __gcov_dump();
  struct sigaction fallback = {0};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, NULL);
  raise(number);
}

__attribute__((constructor)) static void dump_on_termination(void) {
  struct sigaction action = {0};
  action.sa_handler = dump_and_end;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, NULL);
}
