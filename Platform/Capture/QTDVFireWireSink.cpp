/*
 * Sends queued DV frames to a FireWire device. WriteFrame copies frames into a bounded queue,
 * while a thread in Loop drives libraw1394, whose requests for data reach FillBlocks through Fill.
 * fLock guards the queue, the frame being sent and fRunning, which both ends the thread and
 * releases a waiting writer. Open and Close share one teardown path, so Close has to cope with a
 * half-opened sink.
 */
#include "Platform/Capture/QTDVFireWireSink.h"

#include <chrono>
#include <cstring>
#include <poll.h>

#include <libavc1394/avc1394.h>
#include <libiec61883/iec61883.h>
#include <libraw1394/raw1394.h>

#include "Platform/Capture/FireWireBus.h"

namespace {

constexpr size_t kDIFBlockSize = 80;
// At 25 frames a second, 8 frames are 320 ms of picture.
constexpr size_t kMaxQueuedFrames = 8;
// How long a frame may wait for room before the device is taken as gone.
constexpr auto kQueueTimeout = std::chrono::seconds(2);

} // namespace

QTDVFireWireSink::~QTDVFireWireSink()
{
  Close();
}

std::vector<QTDVFireWireDevice> QTDVFireWireSink::FindDevices()
{
  std::vector<QTDVFireWireDevice> devices;
  raw1394handle_t probe = raw1394_new_handle();
  if (!probe)
    return devices;
  raw1394_portinfo ports[16];
  const int portCount = raw1394_get_port_info(probe, ports, 16);
  raw1394_destroy_handle(probe);
  // The port count can be larger than the array, and is negative on failure, which skips the loop.
  for (int port = 0; port < std::min(portCount, 16); ++port) {
    raw1394handle_t handle = raw1394_new_handle_on_port(port);
    if (!handle)
      continue;
    // Drops the bus number and keeps the node: 0xFFC1 becomes 1.
    const int local = raw1394_get_local_id(handle) & 0x3F;
    const int nodes = raw1394_get_nodecount(handle);
    for (int node = 0; node < nodes; ++node) {
      if (node == local || !avc1394_check_subunit_type(handle, FireWireLocalNode(node), AVC1394_SUBUNIT_TYPE_VCR))
        continue;
      devices.push_back({port, node, "DV device on FireWire port " + std::to_string(port) + ", node " + std::to_string(node)});
    }
    raw1394_destroy_handle(handle);
  }
  return devices;
}

QTStatus QTDVFireWireSink::Open(bool pal)
{
  if (fHandle)
    return kQTParamErr;
  raw1394handle_t handle = raw1394_new_handle_on_port(fDevice.port);
  if (!handle)
    return kQTIOErr;
  // Stored before anything else can fail, so that Close can release it.
  fHandle = handle;
  const nodeid_t device = FireWireLocalNode(fDevice.node);
  // The plugs and bandwidth filled in here are needed again to disconnect.
  fChannel = iec61883_cmp_connect(handle, raw1394_get_local_id(handle), &fOutputPlug, device, &fInputPlug,
                                  &fBandwidth);
  fConnected = fChannel >= 0;
  if (!fConnected)
    fChannel = kFireWireBroadcastChannel;
  iec61883_dv_t stream = iec61883_dv_xmit_init(handle, pal ? 1 : 0, &QTDVFireWireSink::Fill, this);
  if (!stream || iec61883_dv_xmit_start(stream, fChannel) != 0) {
    // fStream is not set yet, so Close would not release this stream.
    if (stream)
      iec61883_dv_close(stream);
    Close();
    return kQTIOErr;
  }
  fStream = stream;
  // Set before the thread starts, since Loop returns as soon as it reads false.
  fRunning = true;
  fThread = std::thread([this] { Loop(); });
  return kQTNoErr;
}

void QTDVFireWireSink::Loop()
{
  raw1394handle_t handle = FireWireHandle(fHandle);
  pollfd fd{raw1394_get_fd(handle), POLLIN | POLLPRI, 0};
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(fLock);
      if (!fRunning)
        return;
    }
    // The 100 ms limit bounds how long Close waits for the thread when the bus is quiet.
    if (::poll(&fd, 1, 100) > 0 && raw1394_loop_iterate(handle) != 0)
      return;
  }
}

int QTDVFireWireSink::Fill(unsigned char* data, int blocks, unsigned int, void* self)
{
  return static_cast<QTDVFireWireSink*>(self)->FillBlocks(data, blocks);
}

// Copies across frame boundaries: 6 blocks want 480 bytes, and if 80 are left in fCurrent, the
// other 400 come from the next frame.
int QTDVFireWireSink::FillBlocks(unsigned char* data, int blocks)
{
  std::lock_guard<std::mutex> lock(fLock);
  size_t wanted = size_t(blocks) * kDIFBlockSize;
  while (wanted > 0) {
    if (fOffset >= fCurrent.size()) {
      if (!fQueue.empty()) {
        fCurrent = std::move(fQueue.front());
        fQueue.pop_front();
        fRoom.notify_all();
      }
      // Starts the new frame or, with the queue empty, the same one again, as fCurrent is kept
      // after sending.
      fOffset = 0;
      if (fCurrent.empty()) {
        // Until a first frame arrives, the rest of the request is filled with zeros.
        std::memset(data, 0, wanted);
        return 0;
      }
    }
    const size_t n = std::min(wanted, fCurrent.size() - fOffset);
    std::memcpy(data, fCurrent.data() + fOffset, n);
    data += n;
    fOffset += n;
    wanted -= n;
  }
  return 0;
}

QTStatus QTDVFireWireSink::WriteFrame(const uint8_t* frame, size_t size)
{
  std::unique_lock<std::mutex> lock(fLock);
  if (!fRunning)
    return kQTParamErr;
  // Waiting gives up the lock, which FillBlocks needs to make room.
  if (!fRoom.wait_for(lock, kQueueTimeout, [this] { return fQueue.size() < kMaxQueuedFrames || !fRunning; }) ||
      !fRunning)
    return kQTIOErr;
  fQueue.emplace_back(frame, frame + size);
  return kQTNoErr;
}

QTStatus QTDVFireWireSink::Close()
{
  {
    std::lock_guard<std::mutex> lock(fLock);
    fRunning = false;
    fRoom.notify_all();
  }
  // Joined without holding fLock, which Loop takes on each round; afterwards the thread no longer
  // uses the handle.
  if (fThread.joinable())
    fThread.join();
  if (fStream)
    iec61883_dv_close(static_cast<iec61883_dv_t>(fStream));
  fStream = nullptr;
  if (fHandle && fConnected)
    iec61883_cmp_disconnect(FireWireHandle(fHandle), raw1394_get_local_id(FireWireHandle(fHandle)), fOutputPlug,
                            FireWireLocalNode(fDevice.node), fInputPlug, unsigned(fChannel), unsigned(fBandwidth));
  // Goes last, because closing the stream and disconnecting both use the handle.
  if (fHandle)
    raw1394_destroy_handle(FireWireHandle(fHandle));
  fHandle = nullptr;
  fConnected = false;
  // Emptied so that a reopened sink does not begin with an old frame.
  fQueue.clear();
  fCurrent.clear();
  fOffset = 0;
  return kQTNoErr;
}
