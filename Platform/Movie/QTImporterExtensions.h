#pragma once
// The file-name extensions the movie layer's demuxers declare, one declaration per demuxer
// that names any, in the library's order; a declaration may hold several extensions
// separated by commas ("mov,mp4,m4a,3gp").

#include <string>
#include <vector>

std::vector<std::string> QTImporterExtensionDeclarations();
