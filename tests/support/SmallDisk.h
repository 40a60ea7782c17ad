#pragma once
// A small file system of its own (a tmpfs mounted for a test, where the test may mount one),
// unmounted when it goes: what a full disk does to a writer, with the system's own errors.

#include <sys/mount.h>

#include <cstddef>
#include <filesystem>
#include <string>

class SmallDisk {
public:
  SmallDisk(const std::string& path, size_t bytes) : fPath(path) {
    std::filesystem::create_directory(fPath);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    fMounted = ::mount("tmpfs", fPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (fMounted)
      ::umount2(fPath.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return fMounted; }

private:
  std::string fPath;
  bool fMounted = false;
};
