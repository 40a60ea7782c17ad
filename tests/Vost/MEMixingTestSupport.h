#pragma once
// A document stand-in for the mixing model (its broadcaster and lock, archivable so that
// the model's record can refer to it) and an output device set up for a test.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEMixingDocument.h"
#include "Zz/ZzBroadcaster.h"
#include "Zz/ZzLocker.h"

namespace mixing_test {

class MixDoc : public VostArchivable, public MEMixingDocument {
 public:
  ZzBroadcaster* GetBroadcaster() override { return &fBroadcaster; }
  int LockWrite() override { return fLock.LockWrite(); }
  int UnlockWrite() override { return fLock.UnlockWrite(); }

  ZzBroadcaster fBroadcaster;
  ZzRwLocker fLock;
};

class Recorder : public ZzListener {
 public:
  void NotificationReceived(ZzBroadcaster*, unsigned long code, void* param) override {
    fReceived.emplace_back(code, static_cast<long>(reinterpret_cast<intptr_t>(param)));
  }
  std::vector<std::pair<unsigned long, long>> fReceived;
};

inline void UseDevice(uint32_t rate, uint32_t channels, uint32_t frames,
                      const std::string& name = "Desk") {
  TVostOutputDeviceInfo info;
  info.frameRate = rate;
  info.outputChannels = channels;
  info.bufferFrames = frames;
  info.shortName = name;
  TVostMediaEngine::SetOutputDeviceInfo(info);
}

}  // namespace mixing_test
