/*
 * Provides a working plug-in, a class that describes and creates it, and a set that lists classes,
 * for tests that need a host with something in it. A test builds the classes first and hands their
 * addresses to a set and to plug-ins. Nothing here owns a class, so the test must keep each one
 * alive as long as they are in use.
 */
#pragma once

// A small plug-in set of the tests' own: a gain effect whose class can be given any names,
// version-independent parameters and an optional editor of its own.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Source/QUEX/QUEXParamInfo.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/QUEX/VQUEXPluginSet.h"

namespace quex_test {

// Processing adds gain × input into the output; it counts its calls.
class GainPlugin : public VQUEXPlugin {
 public:
  explicit GainPlugin(const VQUEXPluginClass* pluginClass) : VQUEXPlugin(pluginClass) {}

  // Index 0 is the one parameter that can be set; any other index is refused and leaves the gain
  // as it was.
  bool SetParamValue(long index, float value) override {
    if (index != 0) {
      return false;
    }
    // Relaxed order is enough because the gain is a single value and no other data is handed over
    // with it.
    fGain.store(value, std::memory_order_relaxed);
    return true;
  }
  // The index is ignored, so each index reads back the gain.
  float GetParamValue(long) const override { return fGain.load(std::memory_order_relaxed); }

  void ProcessFramesAdd(long n) override {
    ++fProcessCalls;
    // Loaded once, so a whole block uses one gain even if the parameter is set meanwhile.
    const float gain = fGain.load(std::memory_order_relaxed);
    // Buffer 0 holds the channels interleaved: 64 frames of 2 channels are 128 samples.
    const long samples = n * fNbInChannels[0];
    for (long i = 0; i < samples; ++i) {
      fOutBufferPtr[0][i] += gain * fInBufferPtr[0][i];
    }
  }

  int fProcessCalls = 0;

 private:
  std::atomic<float> fGain{1.0f};
};

struct TestParam {
  const char* name;
  float minVal;
  float maxVal;
  float defVal;
};

class TestPluginClass : public VQUEXPluginClass {
 public:
  TestPluginClass(std::string manufacturer, std::string name, std::vector<TestParam> params = {},
                  long nbOutputs = 1)
      : fManufacturer(std::move(manufacturer)), fName(std::move(name)), fParams(std::move(params)),
        fNbOutputs(nbOutputs) {}

  const char* GetManufacturerName() const override { return fManufacturer.c_str(); }
  const char* GetPluginName() const override { return fName.c_str(); }
  // The caller owns the new plug-in and must delete it.
  VQUEXPlugin* CreatePlugin() const override { return new GainPlugin(this); }
  void* CreateView(void* object) const override {
    // Recorded even when the answer is null, so a test can tell whether the host asked the class
    // at all.
    fLastViewObject = object;
    return fOwnView;
  }
  long GetNbParams() const override { return static_cast<long>(fParams.size()); }
  void GetParamInfo(QUEXParamInfo* info, long index) const override {
    // An index out of range throws instead of returning.
    const TestParam& param = fParams.at(static_cast<std::size_t>(index));
    *info = QUEXParamInfo{};
    // Copying at most one byte less than the field leaves the zero from the reset above as the
    // terminator of a long name.
    std::strncpy(info->name, param.name, sizeof(info->name) - 1);
    // The absolute range is 100 wider on each side, so the two ranges cannot be confused: 0 to 1
    // gives -100 to 101.
    info->absMinVal = param.minVal - 100.0f;
    info->absMaxVal = param.maxVal + 100.0f;
    info->minVal = param.minVal;
    info->maxVal = param.maxVal;
    info->defVal = param.defVal;
  }
  long GetNbAudioOutputs() const override { return fNbOutputs; }

  // What CreateView answers: null makes the host fall back to the generic editor.
  void* fOwnView = nullptr;
  mutable void* fLastViewObject = nullptr;

 private:
  std::string fManufacturer;
  std::string fName;
  std::vector<TestParam> fParams;
  long fNbOutputs;
};

class TestPluginSet : public VQUEXPluginSet {
 public:
  explicit TestPluginSet(std::vector<VQUEXPluginClass*> classes) : fClasses(std::move(classes)) {}

  long GetNbPluginClasses() const override { return static_cast<long>(fClasses.size()); }
  VQUEXPluginClass* GetPluginClass(long index) const override {
    return fClasses.at(static_cast<std::size_t>(index));
  }

 private:
  std::vector<VQUEXPluginClass*> fClasses;
};

}  // namespace quex_test
