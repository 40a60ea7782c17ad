#pragma once
// Plays a recorded take back as a DV source: the DV frames of a take movie (what
// DvTakeWriter writes: 'dvcp' or 'dvc ' pictures, each frame carrying its sound) handed to a
// receiver on the source's own thread at the pace of real time, from a given frame on, until
// the end of the movie (state kEnded) or Stop. The movie is opened through QTMediaFile, so
// only a plain local file is ever read.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Platform/Capture/DvPacedSource.h"

struct AVFormatContext;

class DvTakeSource : public DvPacedSource {
public:
  // `speed`: multiples of real time; 0 delivers as fast as the receiver takes.
  explicit DvTakeSource(std::string path, double speed = 1.0);
  ~DvTakeSource() override;

  std::string GetName() const override;
  // Delivers from the frame set by SetPosition (the first one at construction).
  bool Start(Receiver receiver) override;
  void Stop() override;

  // The frame the next Start begins with; while running, the frame after the last one
  // delivered. Stop keeps it, so that Start goes on where the play-back was stopped.
  int64_t GetPosition() const { return fPosition.load(std::memory_order_acquire); }
  void SetPosition(int64_t frame);

  // Reads one frame of a take movie into `frame`; false when the movie has no such frame or
  // is not a DV movie.
  static bool ReadFrame(const std::string& path, int64_t index, std::vector<uint8_t>& frame, DvSystem& system);

private:
  void Run();

  std::string fPath;
  AVFormatContext* fFormat = nullptr;
  int fStream = -1;
  DvSystem fSystem = DvSystem::kUnknown;
  std::atomic<int64_t> fPosition{0};
};
