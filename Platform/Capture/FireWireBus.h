#pragma once
// What the FireWire sources, sinks and the AV/C bus share of the 1394 bus, in libraw1394's
// terms.

#include <libraw1394/raw1394.h>

// The libraw1394 handle kept behind a `void*` (so that headers need not include libraw1394).
inline raw1394handle_t FireWireHandle(void* handle) { return static_cast<raw1394handle_t>(handle); }

// The id of node `node` on the local bus (bus number 0x3FF in the top ten bits).
inline nodeid_t FireWireLocalNode(int node) { return nodeid_t(0xFFC0 | node); }

// The isochronous channel taken when no point-to-point connection could be made.
inline constexpr int kFireWireBroadcastChannel = 63;
