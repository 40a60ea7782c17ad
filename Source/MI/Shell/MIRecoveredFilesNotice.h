#pragma once
// The text that tells, at an open, what a session that ended without saving left in the
// package and where the open put it: recordings, captures, copies made at imports and
// files of unknown origin, each group named for what it is.

#include <string>
#include <vector>

#include "Source/Vost/VostDataFileRef.h"

std::string MIRecoveredFilesNotice(const std::vector<VostRecoveredFile>& kept, const std::string& package);
