#pragma once
// Files that a long operation makes beside a file the user chose (a movie export's movie while
// it is written, the sound it renders for it) go when the operation ends, after a failure too;
// a process that is killed leaves them, in a folder no clean-up of the application looks at.
// While such a file exists, a note in the user's state folder names it: a small file that the
// process holds locked (flock) from before the note is readable until the file is gone. The
// system lets go of the lock when the process ends in any way, so a note that nobody holds is
// what a killed process left. PlatformRemoveLeftBehind removes the file of such a note when it
// is still the very file the note names (a regular file of a hidden name, with the device and
// inode the note gives), and the note with it: a file the user put at that name since is kept.
// A note goes with its file; one whose file could not be looked at or removed stays for the
// next clean-up.
//
// A note holds "<device> <inode>\n<path>\n": the path is everything between the first line's
// end and the last byte, so it may hold newlines of its own (a folder may be named so).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// "$XDG_STATE_HOME/strovane-av/left-behind", or under "$HOME/.local/state" when that is not
// set; empty when neither is.
inline std::string PlatformLeftBehindFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
      return {};
    base = std::string(home) + "/.local/state";
  }
  return base + "/strovane-av/left-behind";
}

// The most a note may hold: a note longer than this is never written, so that every note
// written is one the clean-up reads.
inline constexpr size_t kPlatformLeftBehindNoteBytes = 8192;

// The note of one file, from construction (the file must exist then) to destruction, which
// comes once the file is gone or has taken its final name. Without a state folder, or when
// the note cannot be written, nothing is noted: the operation goes on all the same.
class PlatformLeftBehindNote {
 public:
  explicit PlatformLeftBehindNote(const std::string& path) {
    struct stat info {};
    const std::string folder = PlatformLeftBehindFolder();
    if (folder.empty() || path.empty() || path[0] != '/' || ::lstat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
      return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Written under a name the clean-up skips, locked, then renamed: a note is never seen
    // unlocked before its owner is gone.
    std::string making = folder + "/.making-XXXXXX";
    const int fd = ::mkstemp(making.data());
    if (fd < 0)
      return;
    const std::string text =
        std::to_string(static_cast<unsigned long long>(info.st_dev)) + " " +
        std::to_string(static_cast<unsigned long long>(info.st_ino)) + "\n" + path + "\n";
    if (text.size() > kPlatformLeftBehindNoteBytes) {
      ::unlink(making.c_str());
      ::close(fd);
      return;
    }
    const std::string note = folder + "/" + making.substr(making.size() - 6) + ".note";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::rename(making.c_str(), note.c_str()) != 0) {
      ::unlink(making.c_str());
      ::close(fd);
      return;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    fFd = fd;
    fNote = note;
  }
  PlatformLeftBehindNote(const PlatformLeftBehindNote&) = delete;
  PlatformLeftBehindNote& operator=(const PlatformLeftBehindNote&) = delete;
  ~PlatformLeftBehindNote() {
    if (fFd < 0)
      return;
    ::unlink(fNote.c_str());
    ::close(fFd);
  }
  // The note's own path; empty when nothing was noted.
  const std::string& NotePath() const { return fNote; }

 private:
  int fFd = -1;
  std::string fNote;
};

// Removes what the notes nobody holds name, and those notes. Answers the files removed.
inline std::vector<std::string> PlatformRemoveLeftBehind() {
  std::vector<std::string> removed;
  const std::string folder = PlatformLeftBehindFolder();
  if (folder.empty())
    return removed;
  std::error_code error;
  std::vector<std::string> notes;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".note") == 0)
      notes.push_back(entry.path().string());
  }
  for (const std::string& note : notes) {
    const int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      continue;
    struct stat noteInfo {};
    if (::fstat(fd, &noteInfo) != 0 || !S_ISREG(noteInfo.st_mode) ||
        static_cast<size_t>(noteInfo.st_size) > kPlatformLeftBehindNoteBytes ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::string text(static_cast<size_t>(noteInfo.st_size), '\0');
    const bool read = ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    unsigned long long device = 0, inode = 0;
    int used = 0;
    const size_t lineEnd = text.find('\n');
    // Kept while its file may still be there: one that could not be looked at or removed.
    bool keep = false;
    if (read && lineEnd != std::string::npos && text.size() > lineEnd + 2 && text.back() == '\n' &&
        std::sscanf(text.c_str(), "%llu %llu%n", &device, &inode, &used) == 2 && size_t(used) == lineEnd) {
      const std::string path = text.substr(lineEnd + 1, text.size() - lineEnd - 2);
      const size_t slash = path.find_last_of('/');
      struct stat info {};
      if (path[0] == '/' && path.find('\0') == std::string::npos && slash != std::string::npos &&
          slash + 1 < path.size() && path[slash + 1] == '.') {
        if (::lstat(path.c_str(), &info) != 0)
          keep = errno != ENOENT && errno != ENOTDIR;
        else if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_dev) == device &&
                 static_cast<unsigned long long>(info.st_ino) == inode) {
          keep = ::unlink(path.c_str()) != 0;
          if (!keep)
            removed.push_back(path);
        }
      }
    }
    if (!keep)
      ::unlink(note.c_str());
    ::close(fd);
  }
  return removed;
}
