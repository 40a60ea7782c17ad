#pragma once
// The application's importable file lists: the movie layer's demuxer extensions and the
// picture formats Qt reads, then the engine's media-file handlers. Built on first use, after
// start-up has registered the handlers, and kept for the run.

#include <string>
#include <vector>

#include "Source/MI/Model/MIFileTypeLists.h"

MIFileTypeLists& MIApplicationFileTypes();

// The sources the application's lists are built from.
MIFileTypeLists::Sources MIApplicationFileTypeSources();
