#pragma once
// Shared pieces of the document-tree tests: leaf objects standing in for the audio and
// video clips, an engine with a 48 kHz output player of 512-frame buffers, a plug-in host
// holding a test effect class, a recorder of missing-plug-in complaints and of broadcasts,
// and archive byte builders.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QUEX/QUEXTestPlugins.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Zz/ZzBroadcaster.h"
#include "support/ArchiveBytes.h"

namespace vost_test {

// An audio clip stand-in: holds audio everywhere unless it is muted and muted objects are
// left out.
class AudioLeaf : public TVostWSObj {
public:
  AudioLeaf(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return VostWSObjType::kAudioClip; }
  bool ContainsAudioDuring(VostTime, VostTime, bool includeMuted) const override {
    return includeMuted || !IsMuted();
  }
};

// A video clip stand-in: shows video over its own span.
class VideoLeaf : public TVideoObject {
public:
  VideoLeaf(const char* name, TVostDoc* doc) : TVideoObject(name, doc) {}
  VostWSObjType GetType() const override { return VostWSObjType::kVideoClip; }
  bool ContainsVideoDuring(VostTime, VostTime, bool includeHidden, bool) const override {
    return includeHidden || IsVisible();
  }
  bool ContainsVideoAtTime(VostTime time) const override {
    return time >= GetAbsoluteStartTime() && time < GetAbsoluteStartTime() + GetDuration();
  }
  void Move() override {}
  VostTime GetAbsoluteStartTimeOfVideoClip(bool) const override { return GetAbsoluteStartTime(); }
  VostTime GetAbsoluteEndxTimeOfVideoClip(bool) const override {
    return GetAbsoluteStartTime() + GetDuration();
  }
};

class ComplaintRecorder : public MEApplicationServices {
public:
  void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig sig) override { fComplaints.push_back(sig); }
  std::vector<VQUEXPluginClassSig> fComplaints;
};

class BroadcastRecorder : public ZzListener {
public:
  void NotificationReceived(ZzBroadcaster*, unsigned long code, void* param) override {
    fReceived.emplace_back(code, reinterpret_cast<intptr_t>(param));
  }
  std::vector<std::pair<unsigned long, intptr_t>> fReceived;
};

inline constexpr uint32_t kRate = 48000;
inline constexpr uint32_t kBufferFrames = 512;

// The engine a document runs in: installed for the test, removed after it.
class EngineFixture : public ::testing::Test {
protected:
  EngineFixture()
      : fPlayer(kRate, kBufferFrames * 8, 8),
        fPluginClass("Tolvarine Systems, Inc.", "Test Gain", {{"Gain", 0.0f, 2.0f, 0.75f}}),
        fPluginSet({&fPluginClass}) {
    VostRegisterDocumentModelClasses();
    fHost.AddPluginSet(&fPluginSet);
    TVostMediaEngine::SetCoreAudioPlayer(&fPlayer);
    TVostMediaEngine::SetQUEXHost(&fHost);
    TVostMediaEngine::SetApplicationServices(&fServices);
  }
  ~EngineFixture() override {
    TVostMediaEngine::SetCoreAudioPlayer(nullptr);
    TVostMediaEngine::SetQUEXHost(nullptr);
    TVostMediaEngine::SetApplicationServices(nullptr);
  }

  MECoreAudioPlayer fPlayer;
  quex_test::TestPluginClass fPluginClass;
  quex_test::TestPluginSet fPluginSet;
  TQUEXHost fHost;
  ComplaintRecorder fServices;
};

using archive_test::Bytes;

inline constexpr uint32_t kContainerClassID = 1026;
inline constexpr uint32_t kTLCClassID = 1027;
inline constexpr uint32_t kMementoClassID = 1028;
inline constexpr uint32_t kArrayClassID = 1039;
inline constexpr uint32_t kVideoMementoClassID = 1041;

// Writes an engine root through a memory archive of the application's handler.
inline std::vector<uint8_t> WriteRoot(const VostArchivable* root, std::string* reason = nullptr) {
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  if (handler.WriteArchiveWithCPPHead(nullptr, root) != kVostArchiveWriteOK) {
    if (reason != nullptr)
      *reason = handler.GetFailureReason();
    return {};
  }
  block.resize(handler.GetSizeWritten());
  return block;
}

// Reads an engine root back from bytes; null with the reason when refused.
template <class T>
std::unique_ptr<T> ReadRoot(std::vector<uint8_t> bytes, std::string* reason = nullptr) {
  bytes.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  std::unique_ptr<T> root = handler.ReadArchiveWithCPPHeadOf<T>(nullptr);
  if (reason != nullptr)
    *reason = handler.GetFailureReason();
  return root;
}

}  // namespace vost_test
