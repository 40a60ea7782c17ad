#include "Zz/ZzUserCommandLog.h"

#include <algorithm>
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
#include <vector>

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

// Appends the command up to its first NUL, its control characters shown as "?" so that a
// command cannot forge a line.
void AppendSanitized(std::string* text, const char* command) {
  if (command == nullptr)
    return;
  for (const char* c = command; *c != '\0'; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    text->push_back(u < 0x20 || u == 0x7F ? '?' : *c);
  }
}

// Lines ready for the log, in one text: `lengths` holds each line's length, its break included.
struct LogText {
  std::string text;
  std::vector<size_t> lengths;
};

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

// The offset just past the `count`-th line break from `from`, or `end` when there are fewer.
size_t PastLines(const std::string& text, size_t from, size_t end, int count) {
  for (int i = 0; i < count && from < end; ++i) {
    const size_t lineBreak = text.find('\n', from);
    from = (lineBreak == std::string::npos || lineBreak >= end) ? end : lineBreak + 1;
  }
  return from;
}

// Reads the whole file; false when it cannot be read back.
bool ReadWhole(const std::string& path, std::string* text) {
  FilePtr in(std::fopen(path.c_str(), "r"));
  if (!in)
    return false;
  std::array<char, 65536> piece{};
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), in.get())) > 0;)
    text->append(piece.data(), n);
  return !std::ferror(in.get());
}

// The log has just had `lines` appended and grew beyond its limit. It loses its oldest lines as
// it would have had each line been appended alone: after each line that leaves it beyond the
// limit, its first kUserCommandsLogTrimLines lines go. The kept text goes to a new file that
// replaces the log in one rename, so a crash midway leaves the old log whole.
void TrimLog(const std::string& path, const LogText& lines) {
  std::string text;
  if (!ReadWhole(path, &text))
    return;
  const size_t appended = lines.text.size();
  size_t start = 0;
  size_t end = text.size() >= appended ? text.size() - appended : 0;
  for (const size_t length : lines.lengths) {
    end = std::min(end + length, text.size());
    if (static_cast<long>(end - start) > kUserCommandsLogMaxBytes)
      start = PastLines(text, start, end, kUserCommandsLogTrimLines);
  }
  std::string tempPath;
  FilePtr out = CreateTrimFile(path, &tempPath);
  if (!out)
    return;
  const size_t kept = text.size() - start;
  bool ok = std::fwrite(text.data() + start, 1, kept, out.get()) == kept;
  ok = std::fflush(out.get()) == 0 && ok;
  out.reset();
  if (!ok || std::rename(tempPath.c_str(), path.c_str()) != 0)
    std::remove(tempPath.c_str());
}

// Appends the lines in one write and trims the log once when it grew beyond its limit.
void AppendToLog(const char* path, const LogText& lines) {
  long position = 0;
  {
    FilePtr file(std::fopen(path, "a+"));
    if (!file)
      return;
    if (std::fwrite(lines.text.data(), 1, lines.text.size(), file.get()) != lines.text.size())
      return;
    position = std::ftell(file.get());
  }
  if (position > kUserCommandsLogMaxBytes)
    TrimLog(path, lines);
}

// "USRCMD <time> : <command>\n" for each command, with one time stamp for all.
LogText StampedLines(const std::vector<std::string>& commands) {
  const std::string prefix = "USRCMD " + TimeStamp() + " : ";
  LogText lines;
  size_t bytes = 0;
  for (const std::string& command : commands)
    bytes += prefix.size() + command.size() + 1;
  lines.text.reserve(bytes);
  lines.lengths.reserve(commands.size());
  for (const std::string& command : commands) {
    const size_t start = lines.text.size();
    lines.text += prefix;
    AppendSanitized(&lines.text, command.c_str());
    lines.text.push_back('\n');
    lines.lengths.push_back(lines.text.size() - start);
  }
  return lines;
}

void LogLines(const LogText& lines) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  std::fwrite(lines.text.data(), 1, lines.text.size(), stdout);
  std::fflush(stdout);
  if (UserCommandsLogFileName != nullptr)
    AppendToLog(UserCommandsLogFileName, lines);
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
  LogLines(StampedLines({command != nullptr ? command : ""}));
}

void LogUserCommands(const std::vector<std::string>& commands) {
  if (!commands.empty())
    LogLines(StampedLines(commands));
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
