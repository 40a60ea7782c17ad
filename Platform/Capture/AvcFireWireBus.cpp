// The AV/C link over IEEE 1394: libraw1394 for the bus, librom1394 to tell AV/C units from
// other nodes, libavc1394 for the subunits and the transactions.

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include <libavc1394/avc1394.h>
#include <libavc1394/rom1394.h>
#include <libraw1394/raw1394.h>

#include "Platform/Capture/FireWireBus.h"

#include "Platform/Capture/AvcTransport.h"

namespace {

constexpr int kMaxPorts = 16;
// libavc1394's own retries of a transaction that got no response.
constexpr int kLinkRetries = 2;

// Keeps two handles: fWatch lives as long as the object and receives bus-reset events, while
// fHandle exists only between Open and Close and carries the transactions. The object owns both.
class AvcFireWireBus : public AvcBus {
public:
  explicit AvcFireWireBus(raw1394handle_t watch) : fWatch(watch) { raw1394_busreset_notify(fWatch, RAW1394_NOTIFY_ON); }
  ~AvcFireWireBus() override
  {
    Close();
    raw1394_destroy_handle(fWatch);
  }

  std::vector<AvcNode> ListNodes() override
  {
    std::vector<AvcNode> nodes;
    raw1394_portinfo ports[kMaxPorts];
    // The library may report more ports than the array holds, hence the cap; a negative error
    // result simply skips the loop.
    const int portCount = std::min(raw1394_get_port_info(fWatch, ports, kMaxPorts), kMaxPorts);
    for (int port = 0; port < portCount; ++port) {
      raw1394handle_t handle = raw1394_new_handle_on_port(port);
      if (!handle)
        continue;
      // The low 6 bits of a node ID are the node number and the rest the bus: 0xFFC1 gives node 1.
      const int local = raw1394_get_local_id(handle) & 0x3F;
      const int count = raw1394_get_nodecount(handle);
      for (int node = 0; node < count; ++node) {
        if (node == local)
          continue;
        const nodeid_t id = FireWireLocalNode(node);
        AvcNode entry;
        entry.port = port;
        entry.node = node;
        entry.guid = rom1394_get_guid(handle, id);
        rom1394_directory directory{};
        // A node whose directory cannot be read is still listed, with a made-up name and
        // isTapeUnit false.
        if (rom1394_get_directory(handle, id, &directory) >= 0) {
          if (directory.label)
            entry.name = directory.label;
          // The subunit query goes only to nodes whose ROM says AV/C. The label was copied into
          // entry.name above, before the directory is freed.
          entry.isTapeUnit = rom1394_get_node_type(&directory) == ROM1394_NODE_TYPE_AVC &&
                             avc1394_check_subunit_type(handle, id, AVC1394_SUBUNIT_TYPE_VCR);
          rom1394_free_directory(&directory);
        }
        if (entry.name.empty())
          entry.name = "FireWire port " + std::to_string(port) + ", node " + std::to_string(node);
        nodes.push_back(std::move(entry));
      }
      raw1394_destroy_handle(handle);
    }
    return nodes;
  }

  // Success means a handle on the port exists; the node itself is not contacted, so one that has
  // gone shows up only in Transact.
  bool Open(const AvcNode& node) override
  {
    Close();
    fHandle = raw1394_new_handle_on_port(node.port);
    if (!fHandle)
      return false;
    fNode = FireWireLocalNode(node.node);
    return true;
  }

  void Close() override
  {
    if (fHandle)
      raw1394_destroy_handle(fHandle);
    fHandle = nullptr;
  }

  uint32_t Transact(const uint8_t* command, size_t length, uint8_t response[kAvcResponseSize]) override
  {
    if (!fHandle)
      return kAvcStatusNoDevice;
    if (length != 4 && length != 8)
      return kAvcStatusRejected;
    quadlet_t request[2];
    // Packs the bytes most significant first: 00 20 C3 75 becomes the quadlet 0x0020C375.
    for (size_t q = 0; q < length / 4; ++q)
      request[q] = quadlet_t(command[4 * q]) << 24 | quadlet_t(command[4 * q + 1]) << 16 |
                   quadlet_t(command[4 * q + 2]) << 8 | command[4 * q + 3];
    unsigned int replyLength = 0;
    // Cleared so that a null reply is judged by this transaction's errno alone. None, a timeout or
    // a busy bus counts as offline, which DeviceControl retries; anything else is an I/O error,
    // which ends its attempts.
    errno = 0;
    const quadlet_t* reply =
        avc1394_transaction_block2(fHandle, fNode, request, int(length / 4), &replyLength, kLinkRetries);
    if (!reply)
      return errno == 0 || errno == EAGAIN || errno == ETIMEDOUT || errno == EBUSY ? kAvcStatusOffline
                                                                                   : kAvcStatusIOError;
    // At most 4 quadlets fit the 16-byte buffer. After a shorter reply the rest of `response`
    // keeps what the caller put there.
    replyLength = std::min<unsigned int>(replyLength, kAvcResponseSize / 4);
    for (unsigned int q = 0; q < replyLength; ++q) {
      response[4 * q] = uint8_t(reply[q] >> 24);
      response[4 * q + 1] = uint8_t(reply[q] >> 16);
      response[4 * q + 2] = uint8_t(reply[q] >> 8);
      response[4 * q + 3] = uint8_t(reply[q]);
    }
    // The response code is the low half of the first byte: 0x0920C375 masks to 0x09000000,
    // accepted. An empty reply gives 0, which counts as rejected.
    const quadlet_t code = replyLength > 0 ? reply[0] & 0x0F000000 : 0;
    if (code == AVC1394_RESPONSE_ACCEPTED || code == AVC1394_RESPONSE_STABLE || code == AVC1394_RESPONSE_CHANGED)
      return kAvcStatusOK;
    return kAvcStatusRejected;
  }

  uint32_t ResetGeneration() override
  {
    // Bus-reset events come in on the watching handle; take any that are waiting.
    pollfd fd{raw1394_get_fd(fWatch), POLLIN | POLLPRI, 0};
    // The zero timeout keeps this from waiting. Pending events are handled before the generation
    // is read, so that it takes in resets already queued.
    while (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLPRI)))
      if (raw1394_loop_iterate(fWatch) != 0)
        break;
    return raw1394_get_generation(fWatch);
  }

  AvcClock& Clock() override { return AvcClock::System(); }

private:
  raw1394handle_t fWatch;
  raw1394handle_t fHandle = nullptr;
  nodeid_t fNode = 0;
};

} // namespace

std::unique_ptr<AvcBus> AvcOpenFireWireBus()
{
  raw1394handle_t watch = raw1394_new_handle();
  if (!watch)
    return nullptr;
  raw1394_portinfo ports[kMaxPorts];
  // The watching handle must be bound to a port before it can be used; on success the new bus
  // takes it over.
  if (raw1394_get_port_info(watch, ports, kMaxPorts) <= 0 || raw1394_set_port(watch, 0) != 0) {
    raw1394_destroy_handle(watch);
    return nullptr;
  }
  return std::make_unique<AvcFireWireBus>(watch);
}
