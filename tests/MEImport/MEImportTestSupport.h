#pragma once
// Shared pieces of the import tests: installed application services, a dialog presenter
// that records the alerts, and sound files and movies written into a temporary folder by
// libsndfile and the ffmpeg command line.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Zz/ZzDialogs.h"
#include "support/TestFolder.h"

namespace import_test {

class RecordingDialogs : public ZzDialogPresenter {
public:
  RecordingDialogs() { fPrevious = ZzSetDialogPresenter(this); }
  ~RecordingDialogs() override { ZzSetDialogPresenter(fPrevious); }
  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string& defaultButton,
                         const std::string&, const std::string&) override {
    fAlerts.push_back({title, message, defaultButton});
    return ZzAlertAnswer::kDefault;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  struct Alert {
    std::string title, message, button;
  };
  std::vector<Alert> fAlerts;

private:
  ZzDialogPresenter* fPrevious = nullptr;
};

// Application services installed for one test, referencing external files or not.
class InstalledServices : public MEApplicationServices {
public:
  explicit InstalledServices(bool reference) {
    MEApplicationPreferences preferences;
    preferences.referenceExternalFiles = reference;
    SetPreferences(preferences);
    TVostMediaEngine::SetApplicationServices(this);
  }
  ~InstalledServices() override { TVostMediaEngine::SetApplicationServices(nullptr); }
  void SetReferencing(bool reference) {
    MEApplicationPreferences preferences = GetPreferences();
    preferences.referenceExternalFiles = reference;
    SetPreferences(preferences);
  }
};

// Frame f of channel c: a ramp that differs per channel, exact in 16 bits.
inline float RampSample(long long frame, int channel) {
  return static_cast<float>((frame % 2000) - 1000 + channel * 7) / 2048.0f;
}

inline bool WriteSoundFile(const std::string& path, int format, int channels, int rate, long long frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (long long f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(f * channels + c)] = RampSample(f, c);
  const sf_count_t written = sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return written == frames;
}

// Runs the ffmpeg command line with the arguments (already quoted where needed).
inline bool RunFFmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " </dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace import_test
