/*
 * Holds the process-wide pointers to the installed service ports: each Install swaps in a pointer
 * and returns the previous one, so a caller can put that back later, and Get answers null until
 * something is installed.
 */
#include "Source/MI/Model/MIPorts.h"

#include <utility>

namespace {
MIAppServices* gAppServices = nullptr;
MIUiServices* gUiServices = nullptr;
}  // namespace

MIAppServices* MIAppServices::Install(MIAppServices* services) { return std::exchange(gAppServices, services); }
MIAppServices* MIAppServices::Get() { return gAppServices; }
MIUiServices* MIUiServices::Install(MIUiServices* services) { return std::exchange(gUiServices, services); }
MIUiServices* MIUiServices::Get() { return gUiServices; }

namespace {
MIVideoUiServices* gVideoUiServices = nullptr;
}  // namespace

MIVideoUiServices* MIVideoUiServices::Install(MIVideoUiServices* services) {
  return std::exchange(gVideoUiServices, services);
}
MIVideoUiServices* MIVideoUiServices::Get() { return gVideoUiServices; }
