#pragma once
// The real file operations with one step made to fail, or to stop the run there as a
// crash would (an exception the code under test does not catch). Steps are the calls that
// change the file system (remove, rename, copy, mkdir, fsync) and whatever else the test
// counts through Step(); reads are never steps. A read-only volume can be pretended.

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/MI/Document/MIFileOps.h"

namespace mi_test {

struct StopHere : std::runtime_error {
  StopHere() : std::runtime_error("stopped as by a crash") {}
};

class FaultyFileOps : public MIPosixFileOps {
public:
  enum class Mode { kFail, kStop };

  // Step number (from 1) at which to fail or stop; 0 never. A second step may fail or stop
  // too, so that a failure meets another while it is being put right.
  void FailAt(int step, Mode mode, int alsoAt = 0) {
    fFailAt = step;
    fAlsoFailAt = alsoAt;
    fMode = mode;
    fSteps = 0;
    fLog.clear();
  }
  int Steps() const { return fSteps; }
  const std::vector<std::string>& Log() const { return fLog; }

  // Counts a step; false when it is the one to fail. Throws StopHere to stop.
  bool Step(const std::string& what) {
    ++fSteps;
    fLog.push_back(what);
    if (fSteps != fFailAt && fSteps != fAlsoFailAt)
      return true;
    if (fMode == Mode::kStop)
      throw StopHere();
    errno = fFailError;
    return false;
  }

  bool remove(const std::string& path) override { return Step("remove " + Name(path)) && MIPosixFileOps::remove(path); }
  bool rename(const std::string& from, const std::string& to) override {
    return Step("rename " + Name(from) + " " + Name(to)) && MIPosixFileOps::rename(from, to);
  }
  bool copy(const std::string& from, const std::string& to) override {
    return Step("copy " + Name(from) + " " + Name(to)) && MIPosixFileOps::copy(from, to);
  }
  bool mkdir(const std::string& path, uint32_t mode) override {
    return Step("mkdir " + Name(path)) && MIPosixFileOps::mkdir(path, mode);
  }
  bool fsync(const std::string& folder) override { return Step("fsync " + Name(folder)) && MIPosixFileOps::fsync(folder); }
  bool isOnReadOnlyVolume(const std::string& path) override {
    return fReadOnlyVolume || MIPosixFileOps::isOnReadOnlyVolume(path);
  }

  bool fReadOnlyVolume = false;
  // The error number a failing step leaves, as the system's call would.
  int fFailError = EIO;

private:
  static std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

  int fFailAt = 0;
  int fAlsoFailAt = 0;
  Mode fMode = Mode::kFail;
  int fSteps = 0;
  std::vector<std::string> fLog;
};

}  // namespace mi_test
