#pragma once
// Where the bytes of a folder's journal of file origins come from when it is read: read() by
// default; tests install one that fails part way to fake a failing disk.
#include <functional>
#include <sys/types.h>

using VostOriginsReadFunction = std::function<ssize_t(int file, void* data, size_t size)>;
// Installs `read` (empty: the default); answers the function installed before.
VostOriginsReadFunction VostSetOriginsReadFunction(VostOriginsReadFunction read);
