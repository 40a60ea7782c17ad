#pragma once

// A LADSPA plug-in loaded through its C interface, for benchmarks that run a peer beside
// our effects on the same input. Control inputs start at the plug-in's declared defaults;
// audio ports get buffers of a fixed block size owned here.

#include <dlfcn.h>
#include <ladspa.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// A LADSPA library opened with dlopen and the descriptor labelled `label` in it: library is
// null when it cannot be opened (dlerror() says why), descriptor when it has no such label.
// The caller owns the open library.
struct LadspaLookup {
  void* library = nullptr;
  const LADSPA_Descriptor* descriptor = nullptr;
};

inline LadspaLookup LadspaFind(const std::string& path, const char* label)
{
  LadspaLookup found;
  found.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (found.library == nullptr) {
    return found;
  }
  auto descriptorOf =
      reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(found.library, "ladspa_descriptor"));
  for (unsigned long i = 0; descriptorOf != nullptr; ++i) {
    const LADSPA_Descriptor* d = descriptorOf(i);
    if (d == nullptr) {
      break;
    }
    if (std::strcmp(d->Label, label) == 0) {
      found.descriptor = d;
      break;
    }
  }
  return found;
}

class LadspaPeer {
 public:
  LadspaPeer(const std::string& library, const char* label, unsigned long rate, unsigned long block)
      : fBlock(block)
  {
    const LadspaLookup found = LadspaFind(library, label);
    fHandle = found.library;
    if (fHandle == nullptr) {
      fError = "cannot load " + library + ": " + dlerror();
      return;
    }
    fDescriptor = found.descriptor;
    if (fDescriptor == nullptr) {
      fError = std::string("no plug-in labelled ") + label + " in " + library;
      return;
    }
    fInstance = fDescriptor->instantiate(fDescriptor, rate);
    if (fInstance == nullptr) {
      fError = std::string("cannot instantiate ") + label;
      return;
    }
    fControls.resize(fDescriptor->PortCount, 0.0f);
    for (unsigned long p = 0; p < fDescriptor->PortCount; ++p) {
      const LADSPA_PortDescriptor port = fDescriptor->PortDescriptors[p];
      if (LADSPA_IS_PORT_CONTROL(port)) {
        fControls[p] = DefaultOf(p, rate);
        fDescriptor->connect_port(fInstance, p, &fControls[p]);
      } else {
        std::vector<float>& buffer = LADSPA_IS_PORT_INPUT(port) ? fInputs.emplace_back(block, 0.0f)
                                                                : fOutputs.emplace_back(block, 0.0f);
        fDescriptor->connect_port(fInstance, p, buffer.data());
      }
    }
    if (fDescriptor->activate != nullptr) {
      fDescriptor->activate(fInstance);
    }
  }

  LadspaPeer(const LadspaPeer&) = delete;
  LadspaPeer& operator=(const LadspaPeer&) = delete;

  ~LadspaPeer()
  {
    if (fInstance != nullptr) {
      if (fDescriptor->deactivate != nullptr) {
        fDescriptor->deactivate(fInstance);
      }
      fDescriptor->cleanup(fInstance);
    }
    if (fHandle != nullptr) {
      dlclose(fHandle);
    }
  }

  bool Ok() const { return fInstance != nullptr; }
  const std::string& Error() const { return fError; }

  // Sets the control input whose name starts with `name`; false when there is none.
  bool Set(const char* name, float value)
  {
    for (unsigned long p = 0; p < fDescriptor->PortCount; ++p) {
      const LADSPA_PortDescriptor port = fDescriptor->PortDescriptors[p];
      if (LADSPA_IS_PORT_CONTROL(port) && LADSPA_IS_PORT_INPUT(port) &&
          std::strncmp(fDescriptor->PortNames[p], name, std::strlen(name)) == 0) {
        fControls[p] = value;
        return true;
      }
    }
    fError = std::string("no control ") + name;
    return false;
  }

  // Fills audio input i with channel `channel` of an interleaved block.
  void Feed(size_t i, const float* interleaved, int channels, int channel)
  {
    for (unsigned long t = 0; t < fBlock; ++t) {
      fInputs[i][t] = interleaved[t * channels + channel];
    }
  }

  size_t NbInputs() const { return fInputs.size(); }
  void Run() { fDescriptor->run(fInstance, fBlock); }
  const float* Output(size_t i) const { return fOutputs[i].data(); }

  static std::string Library(const char* file) { return std::string("/usr/lib/ladspa/") + file; }

 private:
  float DefaultOf(unsigned long p, unsigned long rate) const
  {
    const LADSPA_PortRangeHint& hint = fDescriptor->PortRangeHints[p];
    const LADSPA_PortRangeHintDescriptor h = hint.HintDescriptor;
    const float scale = LADSPA_IS_HINT_SAMPLE_RATE(h) ? static_cast<float>(rate) : 1.0f;
    const float lo = hint.LowerBound * scale;
    const float hi = hint.UpperBound * scale;
    auto between = [&](float w) {
      if (LADSPA_IS_HINT_LOGARITHMIC(h) && lo > 0.0f && hi > 0.0f) {
        return std::exp(std::log(lo) * (1.0f - w) + std::log(hi) * w);
      }
      return lo * (1.0f - w) + hi * w;
    };
    switch (h & LADSPA_HINT_DEFAULT_MASK) {
      case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
      case LADSPA_HINT_DEFAULT_LOW: return between(0.25f);
      case LADSPA_HINT_DEFAULT_MIDDLE: return between(0.5f);
      case LADSPA_HINT_DEFAULT_HIGH: return between(0.75f);
      case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
      case LADSPA_HINT_DEFAULT_0: return 0.0f;
      case LADSPA_HINT_DEFAULT_1: return 1.0f;
      case LADSPA_HINT_DEFAULT_100: return 100.0f;
      case LADSPA_HINT_DEFAULT_440: return 440.0f;
      default: return LADSPA_IS_HINT_BOUNDED_BELOW(h) ? lo : 0.0f;
    }
  }

  unsigned long fBlock;
  void* fHandle = nullptr;
  const LADSPA_Descriptor* fDescriptor = nullptr;
  LADSPA_Handle fInstance = nullptr;
  std::vector<float> fControls;
  std::vector<std::vector<float>> fInputs;
  std::vector<std::vector<float>> fOutputs;
  std::string fError;
};
