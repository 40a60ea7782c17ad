#pragma once
// A DV output to a device on IEEE 1394: the stream is sent isochronously (IEC 61883) on the
// channel a plug connection to the device gives, or on the broadcast channel when the
// device has no plugs to connect. The device is driven at its own rate: frames wait in a
// short queue, and the last frame is repeated when the queue runs dry.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Capture/QTDVSink.h"

struct QTDVFireWireDevice {
  int port = 0;
  int node = 0; // on the local bus
  std::string name;
};

class QTDVFireWireSink : public QTDVSink {
public:
  explicit QTDVFireWireSink(const QTDVFireWireDevice& device) : fDevice(device) {}
  ~QTDVFireWireSink() override;

  // The tape and camera units (AV/C VCR subunits) on every 1394 port this process may use;
  // none where the machine has no 1394 interface or no access to it.
  static std::vector<QTDVFireWireDevice> FindDevices();

  QTStatus Open(bool pal) override;
  QTStatus WriteFrame(const uint8_t* frame, size_t size) override;
  QTStatus Close() override;

private:
  static int Fill(unsigned char* data, int blocks, unsigned int dropped, void* self);
  int FillBlocks(unsigned char* data, int blocks);
  void Loop();

  QTDVFireWireDevice fDevice;
  void* fHandle = nullptr; // raw1394handle_t
  void* fStream = nullptr; // iec61883_dv_t
  int fChannel = -1;
  int fOutputPlug = -1;
  int fInputPlug = -1;
  int fBandwidth = 0;
  bool fConnected = false;

  std::mutex fLock;
  std::condition_variable fRoom;
  std::deque<std::vector<uint8_t>> fQueue;
  std::vector<uint8_t> fCurrent;
  size_t fOffset = 0;
  bool fRunning = false;
  std::thread fThread;
};
