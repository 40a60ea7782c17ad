/*
 * Receives DV over IEEE 1394 through callbacks on one thread. Start connects, registers Receive
 * with libiec61883 and launches Loop; Loop polls the handle and lets libraw1394 process what
 * arrived, which leads to Receive, then Deliver, then the receiver. fIndex and fReceiver need no
 * lock, since Start sets them before the thread begins and Stop clears the receiver only after
 * joining it.
 */
#include "Platform/Capture/DvFireWireSource.h"

#include <poll.h>

#include <libiec61883/iec61883.h>
#include <libraw1394/raw1394.h>

#include "Platform/Capture/FireWireBus.h"

DvFireWireSource::DvFireWireSource(std::optional<QTDVFireWireDevice> device) : fDevice(std::move(device))
{
  if (!fDevice)
    Fail(DvSourceError::kNoDevice, "No FireWire device");
}

DvFireWireSource::~DvFireWireSource()
{
  Stop();
}

std::optional<QTDVFireWireDevice> DvFireWireSource::FirstDevice()
{
  std::vector<QTDVFireWireDevice> devices = QTDVFireWireSink::FindDevices();
  if (devices.empty())
    return std::nullopt;
  return devices.front();
}

std::string DvFireWireSource::GetName() const
{
  return fDevice ? fDevice->name : std::string("None");
}

bool DvFireWireSource::Start(Receiver receiver)
{
  Stop();
  if (!fDevice) {
    Fail(DvSourceError::kNoDevice, "No FireWire device");
    return false;
  }
  ClearError();
  raw1394handle_t handle = raw1394_new_handle_on_port(fDevice->port);
  if (!handle) {
    Fail(DvSourceError::kOpenFailed, "The FireWire port could not be opened.");
    return false;
  }
  fHandle = handle;
  const nodeid_t device = FireWireLocalNode(fDevice->node);
  // Release needs the plugs and bandwidth filled in here to undo the connection; a negative result
  // means none was made.
  fChannel = iec61883_cmp_connect(handle, device, &fOutputPlug, raw1394_get_local_id(handle), &fInputPlug, &fBandwidth);
  fConnected = fChannel >= 0;
  if (!fConnected)
    fChannel = kFireWireBroadcastChannel;
  iec61883_dv_fb_t frames = iec61883_dv_fb_init(handle, &DvFireWireSource::Receive, this);
  // fFrames is not set yet, so Release would not close this one; it is closed here, before Release
  // destroys the handle it uses.
  if (!frames || iec61883_dv_fb_start(frames, fChannel) != 0) {
    if (frames)
      iec61883_dv_fb_close(frames);
    Release();
    Fail(DvSourceError::kOpenFailed, "Receiving from " + fDevice->name + " could not start.");
    return false;
  }
  fFrames = frames;
  fReceiver = std::move(receiver);
  fIndex = 0;
  fDelivered.store(0);
  fDropped.store(0);
  fStart = std::chrono::steady_clock::now();
  fRunning.store(true);
  // Set before the thread starts, so that kRunning cannot overwrite a kDeviceLost error from Loop.
  SetState(DvSourceState::kRunning);
  fThread = std::thread([this] { Loop(); });
  return true;
}

void DvFireWireSource::Loop()
{
  raw1394handle_t handle = FireWireHandle(fHandle);
  pollfd fd{raw1394_get_fd(handle), POLLIN | POLLPRI, 0};
  while (fRunning.load()) {
    // The timeout lets the loop look at fRunning about every 100 ms even when nothing arrives, so
    // Stop is not held up.
    const int ready = ::poll(&fd, 1, 100);
    if (ready > 0 && raw1394_loop_iterate(handle) != 0) {
      Fail(DvSourceError::kDeviceLost, "The DV device stopped sending.");
      return;
    }
  }
}

int DvFireWireSource::Receive(unsigned char* data, int length, int complete, void* self)
{
  auto* source = static_cast<DvFireWireSource*>(self);
  if (!complete || length <= 0) {
    source->fDropped.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  source->Deliver(data, size_t(length));
  return 0;
}

void DvFireWireSource::Deliver(const uint8_t* data, size_t size)
{
  // The system is read afresh from each frame; an unknown one fails the sound decoding and counts
  // as dropped.
  const DvSystem system = DvSystemOfHeader(data, size);
  if (!DvDecodeSound(data, size, system, fSound)) {
    fDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  DvSourceFrame frame;
  frame.data = data;
  frame.size = size;
  frame.system = system;
  // Only delivered frames advance the index, so a drop leaves no gap in it; the time stamp is the
  // time of arrival.
  frame.index = fIndex++;
  frame.timeStamp =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - fStart).count();
  frame.sound = &fSound;
  fReceiver(frame);
  fDelivered.fetch_add(1, std::memory_order_relaxed);
}

// Closes the frame receiver and the connection before the handle, which both still need. Cleared
// fields make a repeated call harmless, and a Start that failed half way can be undone too.
void DvFireWireSource::Release()
{
  if (fFrames)
    iec61883_dv_fb_close(static_cast<iec61883_dv_fb_t>(fFrames));
  fFrames = nullptr;
  if (fHandle && fConnected)
    iec61883_cmp_disconnect(FireWireHandle(fHandle), FireWireLocalNode(fDevice->node), fOutputPlug,
                            raw1394_get_local_id(FireWireHandle(fHandle)), fInputPlug, unsigned(fChannel),
                            unsigned(fBandwidth));
  if (fHandle)
    raw1394_destroy_handle(FireWireHandle(fHandle));
  fHandle = nullptr;
  fConnected = false;
}

void DvFireWireSource::Stop()
{
  fRunning.store(false);
  if (fThread.joinable())
    fThread.join();
  Release();
  fReceiver = nullptr;
  if (GetState() == DvSourceState::kRunning)
    SetState(DvSourceState::kIdle);
}
