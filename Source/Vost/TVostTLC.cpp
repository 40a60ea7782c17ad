/*
 * Both constructors only pass their arguments on to the container class.
 */
#include "Source/Vost/TVostTLC.h"

TVostTLC::TVostTLC(const char* name, TVostDoc* doc) : TVostContainer(name, doc) {}

TVostTLC::TVostTLC(VostArchiveHandler* handler) : TVostContainer(handler) {}
