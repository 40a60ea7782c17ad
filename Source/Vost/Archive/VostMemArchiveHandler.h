#pragma once
// The archive's values in a caller's fixed memory block (no header): the preferences keep
// an atom container this way. A transfer that would reach the capacity is refused, so at
// most capacity - 1 bytes of a block are ever used.

#include <cstdint>

#include "Source/Vost/Archive/DivirizArchiveHandler.h"

class VostMemArchiveHandler : public DivirizArchiveHandler {
public:
  VostMemArchiveHandler(void* block, unsigned long capacity, bool forWriting);

  bool WriteInFile(const void* buf, unsigned long size, unsigned long n) override;
  bool ReadFromFile(void* buf, unsigned long size, unsigned long n) override;

  void ResetPos() { fPos = 0; }
  unsigned long GetSizeWritten() const { return fPos; }
  unsigned long GetSizeRead() const { return fPos; }
  bool IsForWriting() const { return fForWriting; }

  // The bytes WriteQTAtomContainer takes for this container: a block of one byte more
  // holds it.
  static unsigned long GetArchivedSizeOfQTAtomContainer(QTAtomContainer container);

protected:
  unsigned long long ReadBytesRemaining() const override;
  // The top-level calls work on the block from its start; the path is not used.
  bool OpenSink(const char* path) override;
  bool CommitSink(bool complete) override { return complete; }
  bool OpenSource(const char* path) override;
  void CloseSource() override {}

private:
  // The length of n items of `size` bytes, when it neither overflows nor runs past the
  // block.
  bool Fits(unsigned long size, unsigned long n, unsigned long long* bytes) const;

  uint32_t fPos = 0;
  uint8_t* fBlock = nullptr;
  uint32_t fCapacity = 0;
  bool fForWriting = false;
};
