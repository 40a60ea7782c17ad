/*
 * Sends each line to the installed sink or standard error, holding one mutex throughout, so a sink
 * must not call ZxLog or ZxSetLogSink itself.
 */
#include "PlatformUtilities/ZxLog.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex gSinkMutex;
ZxLogSink gSink;

}  // namespace

void ZxSetLogSink(ZxLogSink sink) {
  const std::lock_guard<std::mutex> lock(gSinkMutex);
  gSink = std::move(sink);
}

void ZxLog(const std::string& line) {
  const std::lock_guard<std::mutex> lock(gSinkMutex);
  if (gSink) {
    gSink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}
