/*
 * Makes uniquely named scratch folders and ties their removal to an object's lifetime. The factory
 * chooses the parent, appends a fresh identifier and builds the object only after mkdir has
 * succeeded, so the destructor deletes a folder this code made. A move tries a rename first and
 * falls back to copy and delete between file systems. fPath keeps the old name afterwards.
 */
#include "Source/MI/Model/MITemporaryDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

std::string MIUniqueString() {
  // Version 4 identifiers from the system's entropy source.
  static thread_local std::mt19937_64 engine{[] {
    // Runs once per thread, at its first call; with an engine of its own, no thread needs a lock
    // here.
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  unsigned char bytes[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t word = engine();
    for (int j = 0; j < 8; ++j)
      bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  // The high half of byte 6 becomes 4 and the top two bits of byte 8 become 10, so character 15 of
  // the text is 4 and character 20 is 8, 9, A or B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::unique_ptr<MITemporaryDirectory> MITemporaryDirectory::temporaryDirectory(const std::string& parent) {
  std::string base = parent;
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset, which also keeps base non-empty for the
    // back() call below.
    base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  if (base.back() != '/')
    base += '/';
  struct stat info {};
  if (stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return nullptr;
  const std::string path = base + MIUniqueString();
  // mkdir fails on anything already there, so nobody can have prepared the folder for us.
  if (mkdir(path.c_str(), 0700) != 0)
    return nullptr;
  return std::unique_ptr<MITemporaryDirectory>(new MITemporaryDirectory(path));
}

MITemporaryDirectory::~MITemporaryDirectory() {
  // The error_code overload reports failure without throwing, and a folder already moved away is
  // no error to it.
  std::error_code ignored;
  std::filesystem::remove_all(fPath, ignored);
}

bool MITemporaryDirectory::moveContentToPath(const std::string& destination) {
  // RENAME_NOREPLACE: a plain rename would silently replace an empty folder there.
  if (renameat2(AT_FDCWD, fPath.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // EXDEV means the destination lies on another file system; any other error ends the move with
  // the folder untouched.
  if (errno != EXDEV)
    return false;
  std::error_code error;
  // symlink_status does not follow links, so even a dangling link at the destination counts as
  // something there.
  if (std::filesystem::exists(std::filesystem::symlink_status(destination, error)))
    return false;
  std::filesystem::copy(fPath, destination,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
  if (error) {
    // Drops the partial copy; the source has not been touched yet.
    std::filesystem::remove_all(destination, error);
    return false;
  }
  std::filesystem::remove_all(fPath, error);
  return true;
}
