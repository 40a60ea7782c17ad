// Where the file utilities' few warnings go: standard error unless the application routes
// them to its own log.
#pragma once

#include <functional>
#include <string>

using ZxLogSink = std::function<void(const std::string& line)>;

// An empty sink restores standard error.
void ZxSetLogSink(ZxLogSink sink);
void ZxLog(const std::string& line);
