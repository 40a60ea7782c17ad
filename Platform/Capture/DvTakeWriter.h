#pragma once
// Writes a captured take: a QuickTime movie of the DV frames as they came ('dvcp' for PAL,
// 'dvc ' for NTSC) and their sound as 32-bit float stereo at the document's rate.
//
// A full disk or a failing device never costs the frames already written. Room is claimed
// ahead of the writing (for the next frames and for the movie's index), so a disk that fills
// up is noticed before a frame is half written; a write that fails anyway (EIO, or a disk
// that cannot claim room ahead) leaves the frames before it. Either way the first error
// number is kept in an atomic flag that any thread may read, the take stops growing, and
// Close writes an index of the whole frames: the file plays up to the last whole frame.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Platform/Capture/DvFrame.h"
#include "Platform/Movie/QTTypes.h"

class DvTakeWriter {
public:
  // Where the bytes go; tests replace these to fake a full disk or a failing device.
  struct Storage {
    // Claims [offset, offset + length) of the file without changing its length: 0, or an
    // error number (EOPNOTSUPP where the file system cannot, which turns claiming off).
    std::function<int(int file, off_t offset, off_t length)> reserve;
    // pwrite: the count written, or -1 with errno set.
    std::function<ssize_t(int file, const void* data, size_t size, off_t offset)> write;
  };
  static Storage FileStorage();

  DvTakeWriter();
  explicit DvTakeWriter(Storage storage);
  ~DvTakeWriter();
  DvTakeWriter(const DvTakeWriter&) = delete;
  DvTakeWriter& operator=(const DvTakeWriter&) = delete;

  // Makes the take file at `path`, which must not exist yet (an existing file or link there
  // is never replaced: kQTParamErr), for frames of `system` and sound at `soundRate`.
  QTStatus Open(const std::string& path, DvSystem system, int soundRate);
  // The same into `file`, a new empty file open for writing that the writer takes (and
  // closes on failure, when removing it is the caller's part): a take file made beneath a
  // folder the caller holds.
  QTStatus Open(int file, DvSystem system, int soundRate);
  // What Open answers when making the file failed with `error`.
  static QTStatus OpenFailure(int error);
  // Appends one whole DV frame and the sound decoded from it (resampled to the take's rate;
  // a frame without sound gets silence). Answers false when the take no longer grows.
  bool WriteFrame(const uint8_t* frame, size_t size, const DvSound& sound);
  // Writes the index and closes the file. kQTNoErr when the file plays every frame counted
  // by GetFramesWritten, also after a write failure; kQTIOErr when even the index could not
  // be written.
  QTStatus Close();

  bool IsOpen() const { return fFile >= 0; }
  // The error number of the first failed write or claim (ENOSPC, EIO, ...); 0 while none.
  int GetFailure() const { return fFailure.load(std::memory_order_acquire); }
  int64_t GetFramesWritten() const { return fFrames.load(std::memory_order_acquire); }
  // Bytes of the file taken by the whole frames so far.
  int64_t GetBytesWritten() const { return fGoodEnd.load(std::memory_order_acquire); }
  int GetSoundRate() const { return fSoundRate; }

private:
  struct Muxer;
  std::unique_ptr<Muxer> OpenMuxer(bool replay);
  bool Reserve(off_t end);
  bool PutFrame(Muxer& muxer, const uint8_t* frame, size_t size, const float* sound, int soundFrames);
  bool Rebuild();
  static int WriteBytes(void* opaque, uint8_t* data, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  Storage fStorage;
  int fFile = -1;
  DvSystem fSystem = DvSystem::kUnknown;
  int fSoundRate = 48000;
  std::unique_ptr<Muxer> fMuxer;
  struct Resampler;
  std::unique_ptr<Resampler> fResampler;
  std::vector<float> fSound;

  // The muxer's file position, where its bytes have reached, and whether they are dropped:
  // after a failed write, and while a replay rebuilds the index over frames already written.
  int64_t fPosition = 0;
  int64_t fEnd = 0;
  bool fDiscarding = false;
  bool fWriteFailed = false; // a write of the current muxer failed
  bool fReserving = true;
  int64_t fReserved = 0;
  std::vector<int> fSoundCounts; // per whole frame, to rebuild the index
  std::atomic<int> fFailure{0};
  std::atomic<int64_t> fFrames{0};
  std::atomic<int64_t> fGoodEnd{0};
};
