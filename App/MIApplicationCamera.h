#pragma once
// The application's one link to the camera bus, shared by the DV capture panel and the export
// to a camera: opened on first use (the fake deck when STROVANE_CAMERA is "fake", the 1394
// link otherwise) and kept until the application quits. Null when there is no bus.

class AvcBus;

AvcBus* MIApplicationCameraBus();
