#pragma once
// A DV source that replays a raw DV file (a run of whole DIF frames, as a camera sends them)
// at the pace of real time on its own thread: frame k is handed over k frame durations after
// Start. The file is checked before anything is delivered: a file that does not start with a
// DV frame, or whose length is not a whole number of frames, puts the source in its error
// state; so does a frame further on that is not DV, or a failing read.

#include "Platform/Capture/DvPacedSource.h"

class DvFileSource : public DvPacedSource {
public:
  struct Options {
    bool loop = false;   // start again at the first frame instead of ending
    double speed = 1.0;  // multiples of real time; 0 delivers as fast as the receiver takes
  };

  explicit DvFileSource(std::string path);
  DvFileSource(std::string path, Options options);
  ~DvFileSource() override;

  std::string GetName() const override;
  bool Start(Receiver receiver) override;
  void Stop() override;

  // The system of the file, known after a successful Start.
  DvSystem GetSystem() const { return fSystem; }

private:
  void Run();

  std::string fPath;
  Options fOptions;
  int fFile = -1;
  DvSystem fSystem = DvSystem::kUnknown;
  int64_t fFrameCount = 0;
};
