/*
 * Copies frames between flat buffers and a ring whose storage it owns. GetSpans turns a
 * free-running position into one or two contiguous pieces; WriteFrames and ReadFrames copy those
 * pieces and then publish the advanced position for the other thread. The two free functions do
 * similar wrapping on raw byte pointers, without positions or synchronisation.
 */
#include "Zz/ZzRingBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

constexpr long kMaxLog2Frames = 40;

} // namespace

ZzRingBuffer::ZzRingBuffer(long frameSize, long log2Frames, long framesToClear) {
  if (frameSize <= 0 || log2Frames < 0 || log2Frames > kMaxLog2Frames)
    throw std::invalid_argument("ZzRingBuffer: bad frame size or frame count");
  fFrameCount = uint64_t{1} << log2Frames;
  fFrameSize = static_cast<uint64_t>(frameSize);
  fData = new unsigned char[fFrameCount * fFrameSize];
  // The limit keeps memset inside the buffer; frames beyond the cleared ones hold indeterminate
  // bytes until they are written.
  const uint64_t cleared =
      framesToClear <= 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(framesToClear), fFrameCount);
  std::memset(fData, 0, cleared * fFrameSize);
}

ZzRingBuffer::~ZzRingBuffer() { delete[] fData; }

void ZzRingBuffer::GetSpans(uint64_t position, long frames, unsigned char** first,
                            long* firstFrames, unsigned char** second, long* secondFrames) const {
  // More frames than the ring holds would send the second span past the buffer's end.
  if (frames > 0 && static_cast<uint64_t>(frames) > fFrameCount) {
    std::fputs("ZzRingBuffer: assertion failed: frames <= frame count\n", stderr);
    std::abort();
  }
  // With 8 frames, position 14 gives slot 14 & 7 = 6, so 2 frames remain before the end, and a
  // request for 5 yields spans of 2 and 3.
  const uint64_t slot = position & (fFrameCount - 1);
  *first = fData + slot * fFrameSize;
  const uint64_t toEnd = fFrameCount - slot;
  const auto wanted = static_cast<uint64_t>(frames < 0 ? 0 : frames);
  // A request that stops exactly at the ring's end stays one span.
  if (wanted > toEnd) {
    *firstFrames = static_cast<long>(toEnd);
    *second = fData;
    *secondFrames = static_cast<long>(wanted - toEnd);
    return;
  }
  *firstFrames = static_cast<long>(wanted);
  *second = nullptr;
  *secondFrames = 0;
}

void ZzRingBuffer::GetWriteFromFlatBufferInfo(long frames, unsigned char** first,
                                              long* firstFrames, unsigned char** second,
                                              long* secondFrames) const {
  GetSpans(fWritePosition.load(std::memory_order_relaxed), frames, first, firstFrames, second,
           secondFrames);
}

void ZzRingBuffer::GetReadFromFlatBufferInfo(long frames, unsigned char** first,
                                             long* firstFrames, unsigned char** second,
                                             long* secondFrames) const {
  GetSpans(fReadPosition.load(std::memory_order_relaxed), frames, first, firstFrames, second,
           secondFrames);
}

void ZzRingBuffer::WriteFrames(const void* source, long frames) {
  unsigned char* first = nullptr;
  unsigned char* second = nullptr;
  long firstFrames = 0;
  long secondFrames = 0;
  // The reader's last published position tells which slots it has finished with.
  (void)fReadPosition.load(std::memory_order_acquire);
  GetWriteFromFlatBufferInfo(frames, &first, &firstFrames, &second, &secondFrames);
  const auto* bytes = static_cast<const unsigned char*>(source);
  const uint64_t firstBytes = static_cast<uint64_t>(firstFrames) * fFrameSize;
  std::memcpy(first, bytes, firstBytes);
  if (secondFrames > 0)
    std::memcpy(second, bytes + firstBytes, static_cast<uint64_t>(secondFrames) * fFrameSize);
  // The release store must follow both copies: a reader that acquires the new position then also
  // sees the frames. Stored earlier, it would expose slots still being filled.
  fWritePosition.store(fWritePosition.load(std::memory_order_relaxed)
                           + static_cast<uint64_t>(firstFrames + secondFrames),
                       std::memory_order_release);
}

void ZzRingBuffer::ReadFrames(void* destination, long frames) {
  unsigned char* first = nullptr;
  unsigned char* second = nullptr;
  long firstFrames = 0;
  long secondFrames = 0;
  (void)fWritePosition.load(std::memory_order_acquire);
  GetReadFromFlatBufferInfo(frames, &first, &firstFrames, &second, &secondFrames);
  auto* bytes = static_cast<unsigned char*>(destination);
  const uint64_t firstBytes = static_cast<uint64_t>(firstFrames) * fFrameSize;
  std::memcpy(bytes, first, firstBytes);
  if (secondFrames > 0)
    std::memcpy(bytes + firstBytes, second, static_cast<uint64_t>(secondFrames) * fFrameSize);
  // Publishing after the copies keeps the writer from counting these slots as free while they are
  // still being read.
  fReadPosition.store(fReadPosition.load(std::memory_order_relaxed)
                          + static_cast<uint64_t>(firstFrames + secondFrames),
                      std::memory_order_release);
}

// Expects source inside the ring and count no larger than ringSize, because it wraps only once. In
// a ring of 8 bytes, with source at offset 6 and count 5, it copies 2 bytes up to the end and 3
// from the start.
void ZzCopyFromRingBufferToNormalBuffer(unsigned char* destination, unsigned char* ringStart,
                                        unsigned char* source, unsigned long ringSize,
                                        unsigned long count) {
  unsigned char* const ringEnd = ringStart + ringSize;
  const auto toEnd = static_cast<unsigned long>(ringEnd - source);
  // An exact fit takes the path below, where the second copy has length zero.
  if (count < toEnd) {
    std::memcpy(destination, source, count);
    return;
  }
  std::memcpy(destination, source, toEnd);
  std::memcpy(destination + toEnd, ringStart, count - toEnd);
}

// One subtraction stands in for a modulo, so offset plus count must stay below twice ringSize for
// the pointer to land inside. With ringSize 8, offset 6 and count 5 give 11, hence offset 3.
void ZzIncrementPointerInRingBuffer(unsigned char* ringStart, unsigned long ringSize,
                                    unsigned char*& pointer, unsigned long count) {
  const auto offset = static_cast<unsigned long>(pointer - ringStart) + count;
  pointer = ringStart + (offset >= ringSize ? offset - ringSize : offset);
}
