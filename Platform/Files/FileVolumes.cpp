// Volumes: every mounted file system, numbered per device the way volume reference
// numbers were (-100, -101, ...).
#include "Platform/Files/FileManager.h"

#include "Platform/Files/SidecarStore.h"

#include <cerrno>
#include <mntent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// One device of the mount table with the path of the first entry that led to it; `device` is the
// st_dev value that volume numbers are keyed by.
struct Mount {
  std::string path;
  std::uint64_t device = 0;
};

// Held while the map and the counter are read and changed together, so two threads cannot give one
// device two numbers.
std::mutex gVolumeMutex;
// Entries are not removed, so a device seen again gets the number it had before.
std::map<std::uint64_t, FSVolumeRefNum> gVolumeNumbers;
FSVolumeRefNum gNextVolume = -100;

std::vector<Mount> mountedVolumes() {
  std::vector<Mount> mounts;
  // The deleter calls endmntent on every way out of the function.
  std::unique_ptr<FILE, decltype(&::endmntent)> table(::setmntent("/proc/self/mounts", "r"), &::endmntent);
  if (!table) return mounts;
  while (const mntent* entry = ::getmntent(table.get())) {
    struct stat info {};
    // A mount point that cannot be examined is left out and takes up no volume index.
    if (::stat(entry->mnt_dir, &info) != 0) continue;
    const auto device = static_cast<std::uint64_t>(info.st_dev);
    bool seen = false;
    // One device may be mounted at several places; only the first path in table order is kept, so
    // an index counts devices and not table entries.
    for (const Mount& m : mounts) seen = seen || m.device == device;
    if (!seen) mounts.push_back({entry->mnt_dir, device});
  }
  return mounts;
}

std::string volumeName(const std::string& mountPath) {
  if (mountPath == "/") return "/";
  const std::size_t slash = mountPath.find_last_of('/');
  // "/media/disk" has its last slash at 6 and gives "disk".
  return mountPath.substr(slash + 1);
}

OSErr fillVolumeInfo(const Mount& mount, FSVolumeInfo* info) {
  struct statvfs space {};
  if (::statvfs(mount.path.c_str(), &space) != 0) return SidecarStore::errorFromErrno(errno);
  info->blockSize = static_cast<std::uint32_t>(space.f_frsize);
  info->totalBlocks = space.f_blocks;
  info->freeBlocks = space.f_bavail;
  // Both block counts are in units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes.
  info->totalBytes = static_cast<std::uint64_t>(space.f_blocks) * space.f_frsize;
  info->freeBytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  info->flags = (space.f_flag & ST_RDONLY) ? kFSVolFlagSoftwareLockedMask : 0;
  struct statfs kind {};
  // Only the low 16 bits are kept, so 0x12345678 would become 0x5678; when statfs fails, the field
  // stays as the caller had it.
  if (::statfs(mount.path.c_str(), &kind) == 0) info->filesystemID = static_cast<std::uint16_t>(kind.f_type);
  info->signature = 0x4C58;  // 'LX': a Linux file system
  struct stat root {};
  if (::stat(mount.path.c_str(), &root) == 0) info->createDate = UTCDateTimeFromUnix(root.st_ctim.tv_sec, 0);
  return noErr;
}

}  // namespace

FSVolumeRefNum FSVolumeRefNumForDevice(std::uint64_t device) {
  const std::lock_guard<std::mutex> lock(gVolumeMutex);
  const auto it = gVolumeNumbers.find(device);
  if (it != gVolumeNumbers.end()) return it->second;
  const FSVolumeRefNum number = gNextVolume;
  // The first device gets -100 and the next -101; the counter halts at INT16_MIN so that it cannot
  // leave the 16-bit range.
  if (gNextVolume > INT16_MIN) --gNextVolume;
  gVolumeNumbers[device] = number;
  return number;
}

OSErr FSGetVolumeInfo(FSVolumeRefNum volume, std::size_t volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfo* info, std::string* name, FSRef* rootDirectory) {
  const std::vector<Mount> mounts = mountedVolumes();
  const Mount* found = nullptr;
  // An index counts from 1 and takes precedence over `volume`; index 0 means look up by number,
  // which also numbers devices not met before.
  if (volumeIndex > 0) {
    if (volumeIndex > mounts.size()) return nsvErr;
    found = &mounts[volumeIndex - 1];
  } else {
    for (const Mount& m : mounts)
      if (FSVolumeRefNumForDevice(m.device) == volume) found = &m;
  }
  if (found == nullptr) return nsvErr;
  if (actualVolume != nullptr) *actualVolume = FSVolumeRefNumForDevice(found->device);
  if (info != nullptr) {
    if (const OSErr err = fillVolumeInfo(*found, info); err != noErr) return err;
  }
  if (name != nullptr) *name = volumeName(found->path);
  if (rootDirectory != nullptr) return FSPathMakeRef(found->path.c_str(), rootDirectory, nullptr);
  return noErr;
}
