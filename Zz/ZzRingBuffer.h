#pragma once
// A power-of-two ring of fixed-size frames for one writer thread and one reader thread.
// Positions are free-running 64-bit frame counts; the slot of a position is the position
// AND (frame count - 1). The writer copies frames in and then publishes the write position
// with release; the reader acquires it before copying out, and publishes the read position
// the same way, so frames are never seen before they are complete.

#include <atomic>
#include <cstdint>

class ZzRingBuffer {
public:
  // frameSize bytes per frame, 2^log2Frames frames; the first framesToClear frames start
  // zeroed (the whole ring when framesToClear is at least the frame count).
  ZzRingBuffer(long frameSize, long log2Frames, long framesToClear);
  ~ZzRingBuffer();
  ZzRingBuffer(const ZzRingBuffer&) = delete;
  ZzRingBuffer& operator=(const ZzRingBuffer&) = delete;

  // Where a write of frames (< the frame count) at the write position goes: up to two spans
  // split at the ring's end; the second is null with 0 frames when there is no split. The
  // write position does not move.
  void GetWriteFromFlatBufferInfo(long frames, unsigned char** first, long* firstFrames,
                                  unsigned char** second, long* secondFrames) const;
  // The same for a read of frames at the read position.
  void GetReadFromFlatBufferInfo(long frames, unsigned char** first, long* firstFrames,
                                 unsigned char** second, long* secondFrames) const;

  // Copies frames into the ring at the write position, then publishes the advanced write
  // position. For the writer thread; does not check for room (see GetNbFramesFree).
  void WriteFrames(const void* source, long frames);
  // Copies frames out at the read position, then publishes the advanced read position.
  // For the reader thread; does not check for data (see GetNbFramesReadable).
  void ReadFrames(void* destination, long frames);

  uint64_t GetWritePosition() const { return fWritePosition.load(std::memory_order_acquire); }
  uint64_t GetReadPosition() const { return fReadPosition.load(std::memory_order_acquire); }
  void SetWritePosition(uint64_t position) {
    fWritePosition.store(position, std::memory_order_release);
  }
  void SetReadPosition(uint64_t position) {
    fReadPosition.store(position, std::memory_order_release);
  }
  // Frames written and not yet read, and room left for the writer.
  uint64_t GetNbFramesReadable() const { return GetWritePosition() - GetReadPosition(); }
  uint64_t GetNbFramesFree() const { return fFrameCount - GetNbFramesReadable(); }

  unsigned char* GetFrameAddress(uint64_t position) const {
    return fData + (position & (fFrameCount - 1)) * fFrameSize;
  }

  std::atomic<uint64_t> fReadPosition{0};
  std::atomic<uint64_t> fWritePosition{0};
  unsigned char* fData = nullptr;
  uint64_t fFrameCount = 0;
  uint64_t fFrameSize = 0;

private:
  void GetSpans(uint64_t position, long frames, unsigned char** first, long* firstFrames,
                unsigned char** second, long* secondFrames) const;
};

// Copies count bytes from source (inside the ring that starts at ringStart and holds
// ringSize bytes) into destination, continuing at the ring's start past its end.
void ZzCopyFromRingBufferToNormalBuffer(unsigned char* destination, unsigned char* ringStart,
                                        unsigned char* source, unsigned long ringSize,
                                        unsigned long count);

// Advances pointer by count bytes inside the ring; at or past the end it wraps to the
// start plus the excess.
void ZzIncrementPointerInRingBuffer(unsigned char* ringStart, unsigned long ringSize,
                                    unsigned char*& pointer, unsigned long count);
