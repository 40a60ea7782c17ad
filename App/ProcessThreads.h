#pragma once
// The threads of this process, as the system lists them.
#include <string_view>

// How many threads of this process carry `name` (the name the system keeps: at most 15
// characters, as pthread_setname_np sets it).
int ThreadsNamed(std::string_view name);
