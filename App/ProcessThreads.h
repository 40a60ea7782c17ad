#pragma once
// The threads of this process, as the system lists them.
#include <initializer_list>
#include <string_view>

// How many threads of this process carry one of `names` (the names the system keeps: at most
// 15 characters, as pthread_setname_np sets them).
int ThreadsNamed(std::initializer_list<std::string_view> names);
