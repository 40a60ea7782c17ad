#pragma once

#include <atomic>
#include <cstdint>

class VQUEXPluginClass;

// The base of one running effect instance. The owner fills in the buffer and format fields;
// effects write only the "add" form of processing, and the base builds the "overwrite" form
// and the bypass crossfade on it.
//
// Threads: processing runs on the engine's rendering thread; SetByPass and the effects'
// SetParamValue come from the interface thread, so everything they write is atomic.
class VQUEXPlugin {
 public:
  static constexpr int kMaxBuses = 4;

  explicit VQUEXPlugin(const VQUEXPluginClass* pluginClass);
  VQUEXPlugin(const VQUEXPlugin&) = delete;
  VQUEXPlugin& operator=(const VQUEXPlugin&) = delete;

  // Called once the owner has set fSampleRate and fMaxFramesPerCall; effects size their
  // state here, never while processing.
  virtual bool FormatChange();
  virtual bool SetParamValue(long index, float value) = 0;
  virtual float GetParamValue(long index) const = 0;
  // Adds n processed frames into the output buses.
  virtual void ProcessFramesAdd(long n) = 0;
  // Replaces the output buses with n processed frames. Input and output must differ.
  virtual void ProcessFramesOverwrite(long n);
  virtual void Reset();
  // Frames by which the processed output lags its input (a look-ahead, a block's framing),
  // 0 for an effect whose output answers its input at once. An effect whose latency follows
  // a parameter answers for the next block.
  virtual long LatencyNbFrames() const { return 0; }
  virtual ~VQUEXPlugin();

  const VQUEXPluginClass* GetPluginClass() const { return fPluginClass; }

  void OutputBuffersClear(long n);
  // For mixing a processed object into a bus; bypass does not apply on this path.
  void ProtectedProcessFramesAdd(long n);
  // For insert effects: processes with bypass, crossfading over one block when it changed.
  void ProtectedProcessFramesOverwrite(long n);
  // Takes effect, crossfaded, at the next ProtectedProcessFramesOverwrite.
  void SetByPass(bool byPass);
  bool GetByPass() const;
  void IncrParamValue(long index, float delta);
  // Per frame: out = in * g + out * (1 - g), g starting at g0 and moving by step.
  void CrossfadeInputOutput(long n, float g0, float step);

  const VQUEXPluginClass* const fPluginClass;
  float* fInBufferPtr[kMaxBuses] = {};
  float* fOutBufferPtr[kMaxBuses] = {};
  int32_t fNbInChannels[kMaxBuses] = {};
  int32_t fNbOutChannels[kMaxBuses] = {};
  int32_t fMaxFramesPerCall = -1;
  float fSampleRate = 0.0f;

 private:
  long NbInputBuses() const;
  long NbOutputBuses() const;
  void CopyInputToOutput(long n);

  std::atomic<bool> fByPass{false};
  // Only the rendering thread touches this one.
  bool fPrevByPass = true;
};
