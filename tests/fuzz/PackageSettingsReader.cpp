// A package's "Settings.plist" from arbitrary bytes (XML or binary property list), read as
// the document reads it: the load either gives an empty map or a dictionary whose every key
// the views ask for answers a value or nothing, whose bounded look-ups stay in their bounds,
// and that is written back and read again with the same keys and values.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "Source/MI/Document/MIDocumentSettings.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

// The folder the settings are written back to.
const std::string& Folder() {
  static const FuzzScratchFolder folder("package-settings-fuzz");
  return folder.path();
}

void AskEverything(const MIDocumentSettings& settings, const std::string& key) {
  if (const auto real = settings.real(key))
    Require(std::isfinite(*real));
  (void)settings.integer(key);
  (void)settings.boolean(key);
  (void)settings.string(key);
  if (const auto p = settings.point(key))
    Require(std::isfinite(p->x) && std::isfinite(p->y));
  if (const auto r = settings.rect(key))
    Require(std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->width) && std::isfinite(r->height));
  Require(settings.indexOr(key, 12, 3) < 12);
  if (const auto position = settings.position(key, 1'000'000))
    Require(*position >= 0 && *position <= 1'000'000);
}

bool SameValue(const MIDocumentSettings& a, const MIDocumentSettings& b, const std::string& key) {
  return a.real(key) == b.real(key) && a.integer(key) == b.integer(key) && a.boolean(key) == b.boolean(key) &&
         a.string(key) == b.string(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = ::memfd_create("Settings.plist", MFD_CLOEXEC);
  Require(fd >= 0);
  Require(::ftruncate(fd, 0) == 0);
  Require(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  MIDocumentSettings settings;
  const bool loaded = settings.load("/proc/self/fd/" + std::to_string(fd));
  const std::vector<std::string> keys = settings.keys();
  if (!loaded)
    Require(keys.empty());
  for (const char* key : {kMISettingHZoomIndex, kMISettingVZoomIndex, kMISettingScrollPoint, kMISettingWindowFrame,
                          kMISettingPlayPos, kMISettingFollowPlaybar, kMISettingViewerTopLeftLocation,
                          kMISettingViewerMagnification})
    AskEverything(settings, key);
  for (const std::string& key : keys)
    AskEverything(settings, key);
  if (!loaded)
    return 0;

  // What the document writes at close, read back as the next open reads it.
  const std::string path = Folder() + "/Settings.plist";
  settings.setReal(kMISettingPlayPos, 44100);
  settings.setBoolean(kMISettingFollowPlaybar, true);
  Require(settings.save(path));
  MIDocumentSettings again;
  Require(again.load(path));
  std::remove(path.c_str());
  Require(again.keys().size() == settings.keys().size());
  for (const std::string& key : settings.keys())
    Require(again.has(key) && SameValue(settings, again, key));
  return 0;
}
