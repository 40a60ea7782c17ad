#include "Zz/ZzUserCommandLog.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

char* UserCommandsLogFileName = nullptr;

namespace {

std::mutex gLogMutex;
std::string gLogFileName;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

std::string TimeStamp() {
  // ctime_r writes at most 26 bytes into the buffer it is given.
  std::array<char, 64> text{};
  const time_t now = std::time(nullptr);
  if (ctime_r(&now, text.data()) == nullptr)
    return std::string();
  std::string stamp(text.data());
  if (!stamp.empty() && stamp.back() == '\n')
    stamp.pop_back();
  return stamp;
}

std::string Sanitized(const char* command) {
  std::string text(command != nullptr ? command : "");
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
      c = '?';
  }
  return text;
}

// Opens a new file next to the log that nobody else can have prepared for us.
FilePtr CreateTrimFile(const std::string& path, std::string* tempPath) {
  *tempPath = path + ".trimXXXXXX";
  const int fd = mkostemp(tempPath->data(), O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  FilePtr file(fdopen(fd, "w"));
  if (!file)
    close(fd);
  return file;
}

// Keeps all lines of the log but the first ones. The kept tail goes to a new file that
// replaces the log in one rename, so a crash midway leaves the old log whole.
void TrimLog(const std::string& path) {
  FilePtr in(std::fopen(path.c_str(), "r"));
  if (!in)
    return;
  std::string tempPath;
  FilePtr out = CreateTrimFile(path, &tempPath);
  if (!out)
    return;
  int dropped = 0;
  bool ok = true;
  for (int c = std::fgetc(in.get()); c != EOF; c = std::fgetc(in.get())) {
    if (dropped < kUserCommandsLogTrimLines) {
      if (c == '\n')
        ++dropped;
      continue;
    }
    if (std::fputc(c, out.get()) == EOF) {
      ok = false;
      break;
    }
  }
  ok = ok && !std::ferror(in.get());
  ok = std::fflush(out.get()) == 0 && ok;
  out.reset();
  if (!ok || std::rename(tempPath.c_str(), path.c_str()) != 0)
    std::remove(tempPath.c_str());
}

void AppendToLog(const char* path, const std::string& line) {
  long position = 0;
  {
    FilePtr file(std::fopen(path, "a+"));
    if (!file)
      return;
    if (std::fputs(line.c_str(), file.get()) == EOF)
      return;
    position = std::ftell(file.get());
  }
  if (position > kUserCommandsLogMaxBytes)
    TrimLog(path);
}

}  // namespace

void ZzSetUserCommandsLogFileName(const char* path) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (path == nullptr) {
    UserCommandsLogFileName = nullptr;
    return;
  }
  gLogFileName = path;
  UserCommandsLogFileName = gLogFileName.data();
}

void LogUserCommand(const char* command) {
  const std::string line = "USRCMD " + TimeStamp() + " : " + Sanitized(command) + "\n";
  std::lock_guard<std::mutex> lock(gLogMutex);
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  if (UserCommandsLogFileName != nullptr)
    AppendToLog(UserCommandsLogFileName, line);
}

void LogUserCommandF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  va_end(args);
  LogUserCommand(text.c_str());
}
