#pragma once
// The user-command log: one line "USRCMD <time> : <command>" per user command, printed
// and appended to a file that keeps itself below a size limit by dropping its oldest lines.

#include <cstddef>
#include <string>
#include <vector>

// The path of the log file; null until the application sets it (ZzSetUserCommandsLogFileName),
// and while it is null commands are only printed.
extern char* UserCommandsLogFileName;

// A log that grows beyond this many bytes loses its oldest kUserCommandsLogTrimLines lines.
inline constexpr long kUserCommandsLogMaxBytes = 128000;
inline constexpr int kUserCommandsLogTrimLines = 100;

// Sets (a copy of) the path of the log file; null stops writing to a file.
void ZzSetUserCommandsLogFileName(const char* path);

// Logs one command. Control characters in the text (a line break in a file name, say)
// are shown as "?" so that no text can forge a line of its own.
void LogUserCommand(const char* command);

// Logs several commands at once, under one time stamp, in one write: the log ends as it would
// had each been logged alone.
void LogUserCommands(const std::vector<std::string>& commands);

// Formats the command as printf does and logs it; the text is never cut short.
void LogUserCommandF(const char* format, ...) __attribute__((format(printf, 1, 2)));
