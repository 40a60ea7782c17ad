/*
 * Connects a reverb engine to the plug-in interface and supplies its parameters and presets. The
 * plug-in owns the engine and passes on sample rate changes and resets; for each block it gives
 * the engine the current parameters through Prepare, then has Process run from the input buffer to
 * the output buffer.
 */
#include "Effects/ZarpVerb.h"

#include "Effects/BuiltinDenormalGuard.h"

namespace {

// Row order is the parameter index, shared by the preset builder and by the constructor, which
// sets 6 (room size) and 7 (early-reflection spread).
constexpr QUEXParamInfo kZarpVerbParams[kZarpVerb_Params] = {
    {"Pre Delay (ms)", kUnitMillisecond, 0.0f, 500.0f, 0.0f, 500.0f, 25.0f, 0, nullptr},
    {"Diffusion (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 100.0f, 0, nullptr},
    {"Brightness (Hz)", kUnitHertz, 2500.0f, 20000.0f, 2500.0f, 20000.0f, 10000.0f, 0, nullptr},
    {"Reverb Time (s)", kUnitSecond, 0.0f, 300.0f, 0.0f, 300.0f, 1.5f, 0, nullptr},
    {"ER Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Master Mix (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"Room Size (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
    {"ER Spread (%)", kUnitPercent, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, 0, nullptr},
};

// Every preset shares the pre-delay, diffusion, mix and size shapes; what varies is given.
struct Row {
  // The presets fill these fields by position, and nearly all are floats, so a swapped pair would
  // still compile.
  const char* name;
  float preDelay, diffusion, brightness, brightMin, brightMax, time, timeMin, timeMax, master,
      room, roomMin, roomMax, h, v;
};

// Room size and early-reflection spread both take the room value and range, and the
// early-reflection mix is fixed at 50.
constexpr BuiltinFactoryPreset<kZarpVerb_Params> Preset(const Row& r) {
  return {r.name,
          {{{r.preDelay, 0, 500, 0},
            {r.diffusion, 0, 100, 0},
            {r.brightness, r.brightMin, r.brightMax, 1},
            {r.time, r.timeMin, r.timeMax, 2},
            {50, 0, 100, 0},
            {r.master, 0, 100, 0},
            {r.room, r.roomMin, r.roomMax, 0},
            {r.room, r.roomMin, r.roomMax, 0}}},
          r.h,
          r.v,
          1.0f};
}

// Equal room limits leave no range to move in: "Large Closet" holds both room parameters at 15.
// Only "Small Closet" leaves some room, from 0 to 5.
constexpr BuiltinFactoryPreset<kZarpVerb_Params> kZarpVerbPresets[] = {
    Preset({"Small Closet", 0, 100, 3500, 2500, 20000, 0.2f, 0, 0.5f, 50, 0, 0, 5, 0.15f,
            0.202797f}),
    Preset({"Large Closet", 0, 100, 9000, 2500, 20000, 0.3f, 0, 0.5f, 50, 15, 15, 15, 0.615789f,
            0.618881f}),
    Preset({"Small Room", 0, 50, 10000, 5000, 20000, 0.5f, 0.3f, 0.6f, 50, 25, 25, 25, 0.497368f,
            0.674825f}),
    Preset({"Medium Room", 0, 100, 10000, 5000, 20000, 0.6f, 0.3f, 0.8f, 50, 35, 35, 35, 0.5f,
            0.601399f}),
    Preset({"Large Room", 10, 100, 13000, 7000, 20000, 0.7f, 0.5f, 1, 50, 45, 45, 45, 0.594737f,
            0.405594f}),
    Preset({"Small Hall", 10, 100, 12000, 7000, 20000, 1, 0.5f, 1.5f, 50, 55, 55, 55, 0.521053f,
            0.5f}),
    Preset({"Medium Hall", 10, 100, 12000, 7000, 20000, 1.2f, 1, 1.5f, 50, 65, 65, 65, 0.518421f,
            0.381119f}),
    Preset({"Large Hall", 10, 100, 13000, 7000, 20000, 1.6f, 1, 2, 50, 75, 75, 75, 0.592105f,
            0.604895f}),
    Preset({"Small Cathedral", 10, 100, 14000, 7000, 20000, 2, 1, 3, 50, 85, 85, 85, 0.671053f,
            0.493007f}),
    Preset({"Large Cathedral", 10, 100, 15000, 7000, 20000, 3, 1, 5, 50, 95, 95, 95, 0.728947f,
            0.5f}),
    Preset({"Thunder Reverb", 10, 100, 8000, 2500, 20000, 7, 0.1f, 50, 80, 95, 95, 95, 0.563158f,
            0.136364f}),
};

constexpr BuiltinEffectDescription<kZarpVerb_Params> kZarpVerbDescription{
    "ZarpVerb", "kZarpVerb_Params", kZarpVerbParams, kZarpVerbPresets};

}  // namespace

ZarpVerbPlugin::ZarpVerbPlugin(const ZarpVerbPluginClass* pluginClass)
    : BuiltinEffectPlugin(pluginClass, kZarpVerbDescription), fEngine(std::make_unique<Engine>()) {
  // These two starting values differ from the 50 given for both parameters in the table above.
  SetParamValue(6, 18.75f);
  SetParamValue(7, 4.0f);
}

bool ZarpVerbPlugin::FormatChange() {
  fEngine->FormatChange(fSampleRate);
  return true;
}

// Resets the engine as well as the base, because the reverb tail lives in the engine's own delay
// memory.
void ZarpVerbPlugin::Reset() {
  fEngine->Reset();
  BuiltinEffectPlugin::Reset();
}

void ZarpVerbPlugin::ProcessFramesAdd(long n) {
  if (n <= 0) {
    return;
  }
  // The guard has to be a named object so that it lasts until the function returns and covers both
  // engine calls. A decaying feedback tail otherwise drifts into denormal numbers, which can be
  // very slow to compute.
  const BuiltinDenormalGuard denormals;
  // Must come before Process, so that the block runs with the current parameters.
  fEngine->Prepare(Params());
  fEngine->Process(fInBufferPtr[0], fNbInChannels[0], fOutBufferPtr[0], fNbOutChannels[0], n);
}

ZarpVerbPluginClass::ZarpVerbPluginClass() : BuiltinEffectClass(kZarpVerbDescription) {}
