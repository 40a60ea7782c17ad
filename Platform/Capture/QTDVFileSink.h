#pragma once
// A DV output that writes the stream a device would receive into a file ("raw" DV, the
// DIF frames one after the other). Tests and machines without FireWire use it.

#include <string>

#include "Platform/Capture/QTDVSink.h"

class QTDVFileSink : public QTDVSink {
public:
  explicit QTDVFileSink(std::string path) : fPath(std::move(path)) {}
  ~QTDVFileSink() override;

  QTStatus Open(bool pal) override;
  QTStatus WriteFrame(const uint8_t* frame, size_t size) override;
  QTStatus Close() override;

private:
  std::string fPath;
  int fFile = -1;
};
