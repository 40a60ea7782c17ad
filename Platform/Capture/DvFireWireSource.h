#pragma once
// A DV source receiving from a camera or deck on IEEE 1394 (IEC 61883): a plug connection to
// the device gives the isochronous channel (the broadcast channel when the device has no plugs
// to connect), and whole frames are received on a thread of the source. Frames that arrive
// incomplete are counted as dropped and not delivered. Without a device the source stays in
// its error state kNoDevice.

#include <chrono>
#include <optional>
#include <thread>

#include "Platform/Capture/DvSource.h"
#include "Platform/Capture/QTDVFireWireSink.h"

class DvFireWireSource : public DvSource {
public:
  explicit DvFireWireSource(std::optional<QTDVFireWireDevice> device);
  ~DvFireWireSource() override;

  // The first camera or deck on any 1394 port this process may use; none where the machine
  // has no 1394 interface, no access to it, or nothing attached.
  static std::optional<QTDVFireWireDevice> FirstDevice();

  std::string GetName() const override;
  bool Start(Receiver receiver) override;
  void Stop() override;

private:
  static int Receive(unsigned char* data, int length, int complete, void* self);
  void Deliver(const uint8_t* data, size_t size);
  void Loop();
  void Release();

  std::optional<QTDVFireWireDevice> fDevice;
  void* fHandle = nullptr; // raw1394handle_t
  void* fFrames = nullptr; // iec61883_dv_fb_t
  int fChannel = -1;
  int fOutputPlug = -1;
  int fInputPlug = -1;
  int fBandwidth = 0;
  bool fConnected = false;
  Receiver fReceiver;
  DvSound fSound;
  int64_t fIndex = 0;
  std::chrono::steady_clock::time_point fStart;
  std::atomic<bool> fRunning{false};
  std::thread fThread;
};
