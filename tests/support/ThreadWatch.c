/* Loaded with LD_PRELOAD into the release run of the test suites (tools/test-all.sh): notes
 * each GoogleTest test that starts a thread, so that a test doing so without the `threads`
 * label (which runs it under ThreadSanitizer) fails the run
 * (tools/check-thread-labels.sh). With STROVANE_THREAD_LOG=FILE, the first pthread_create
 * of a process run with --gtest_filter=NAME appends the line "NAME" to FILE; with
 * STROVANE_TIME_LOG=FILE, each such process appends "NAME CPU WALL" (seconds) as it ends,
 * which tells the tests that mostly wait from the busy ones.
 * Nothing here allocates: some suites count the allocations of the code they test. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static char test_name[1024];
static struct timespec started;

/* The test this process runs: the value of --gtest_filter, or nothing. */
static void read_test_name(void) {
  static char cmdline[16384];
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t size = 0, n;
  while (size < (ssize_t)sizeof cmdline - 1 &&
         (n = read(fd, cmdline + size, sizeof cmdline - 1 - size)) > 0)
    size += n;
  close(fd);
  cmdline[size] = '\0';
  static const char flag[] = "--gtest_filter=";
  for (char* arg = cmdline; arg < cmdline + size; arg += strlen(arg) + 1) {
    if (strncmp(arg, flag, sizeof flag - 1) == 0) {
      snprintf(test_name, sizeof test_name, "%s", arg + sizeof flag - 1);
      return;
    }
  }
}

static void append_line(const char* variable, const char* line) {
  const char* path = getenv(variable);
  if (!path || !*path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  /* One write of a short line: lines of processes ending together do not interleave. */
  ssize_t written = write(fd, line, strlen(line));
  (void)written;
  close(fd);
}

__attribute__((constructor)) static void watch_start(void) {
  clock_gettime(CLOCK_MONOTONIC, &started);
  read_test_name();
}

__attribute__((destructor)) static void watch_end(void) {
  if (!test_name[0]) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  struct rusage self, children;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  double cpu = self.ru_utime.tv_sec + self.ru_stime.tv_sec + children.ru_utime.tv_sec +
               children.ru_stime.tv_sec +
               (self.ru_utime.tv_usec + self.ru_stime.tv_usec + children.ru_utime.tv_usec +
                children.ru_stime.tv_usec) / 1e6;
  double wall = (now.tv_sec - started.tv_sec) + (now.tv_nsec - started.tv_nsec) / 1e9;
  char line[1200];
  snprintf(line, sizeof line, "%s %.3f %.3f\n", test_name, cpu, wall);
  append_line("STROVANE_TIME_LOG", line);
}

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  static create_fn next;
  static int noted;
  if (!next) next = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  if (test_name[0] && !__atomic_exchange_n(&noted, 1, __ATOMIC_RELAXED)) {
    char line[1100];
    snprintf(line, sizeof line, "%s\n", test_name);
    append_line("STROVANE_THREAD_LOG", line);
  }
  return next(thread, attr, start, arg);
}
