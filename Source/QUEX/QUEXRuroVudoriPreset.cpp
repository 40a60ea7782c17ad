/*
 * Builds, edits and archives a fixed-size preset. The Add calls append until a table is full,
 * while the indexed setters and getters reach only slots below the current count, so entries or a
 * count must come first. The archive instead holds both tables at full size and then the two
 * counts, and reading must consume the fields in exactly the order writing emits them.
 */
#include "Source/QUEX/QUEXRuroVudoriPreset.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "Source/Vost/Archive/VostArchiveHandler.h"

namespace {

constexpr const char* kUnnamedPresetName = "Unnamed Preset";

bool IsUTF8Continuation(char c) {
  // Continuation bytes have the bit form 10xxxxxx, so keeping the top two bits gives 0x80 for them
  // and for no other byte.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

long ClampCount(long count, long limit) {
  return std::clamp(count, 0L, limit);
}

}  // namespace

QUEXRuroVudoriPreset::QUEXRuroVudoriPreset()
    : fName{}, fParams{}, fSourceValues{}, fNbParams(0), fNbSources(0) {
  SetName(kUnnamedPresetName);
}

void QUEXRuroVudoriPreset::SetName(const char* name) {
  // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
  // name, which would otherwise reach the archive, since all 64 bytes are stored. A null name
  // leaves the field empty.
  std::memset(fName, 0, sizeof(fName));
  if (name == nullptr) {
    return;
  }
  // The scan stops at 64 bytes, so a length of 64 means "64 or more" and is enough to tell that
  // the name must be cut.
  const std::size_t length = strnlen(name, kNameSize);
  std::size_t kept = std::min<std::size_t>(length, kNameSize - 1);
  if (length > kept) {
    // The byte at kept is the first one dropped. If it continues a character, the cut steps back
    // to that character's lead byte, which is dropped too: with a two-byte character at bytes 62
    // and 63, kept goes from 63 to 62.
    while (kept > 0 && IsUTF8Continuation(name[kept])) {
      --kept;
    }
  }
  std::memcpy(fName, name, kept);
}

void QUEXRuroVudoriPreset::AddSource(float value) {
  // Once the table is full, further values are dropped without a report, so AddSourceArray keeps
  // the first ones that fit.
  if (fNbSources >= kMaxSources) {
    return;
  }
  fSourceValues[fNbSources++] = value;
}

void QUEXRuroVudoriPreset::AddSourceArray(const float* values, long count) {
  for (long i = 0; i < count; ++i) {
    AddSource(values[i]);
  }
}

void QUEXRuroVudoriPreset::AddParam(const QUEXRuroVudoriParamState* state) {
  if (fNbParams >= kMaxParams) {
    return;
  }
  fParams[fNbParams++] = *state;
}

void QUEXRuroVudoriPreset::AddParamArray(const QUEXRuroVudoriParamState* states, long count) {
  for (long i = 0; i < count; ++i) {
    AddParam(&states[i]);
  }
}

void QUEXRuroVudoriPreset::SetNbParams(long count) {
  // The clamp works on the long, before narrowing, so a huge count cannot wrap: 40 becomes 32 and
  // -1 becomes 0. Slot contents are untouched, so lowering the count hides states and raising it
  // shows them again.
  fNbParams = static_cast<int32_t>(ClampCount(count, kMaxParams));
}

void QUEXRuroVudoriPreset::SetNbSources(long count) {
  fNbSources = static_cast<int32_t>(ClampCount(count, kMaxSources));
}

void QUEXRuroVudoriPreset::SetSourceValue(long index, float value) {
  assert(index >= 0 && index < fNbSources);
  fSourceValues[index] = value;
}

float QUEXRuroVudoriPreset::GetSourceValue(long index) const {
  assert(index >= 0 && index < fNbSources);
  return fSourceValues[index];
}

QUEXRuroVudoriParamState& QUEXRuroVudoriPreset::Param(long index) {
  // The limit is the current count, not kMaxParams. The assert checks it only in builds that keep
  // asserts, so callers must hold to it themselves.
  assert(index >= 0 && index < fNbParams);
  return fParams[index];
}

const QUEXRuroVudoriParamState& QUEXRuroVudoriPreset::Param(long index) const {
  assert(index >= 0 && index < fNbParams);
  return fParams[index];
}

void QUEXRuroVudoriPreset::SetParamValue(long index, float value) { Param(index).value = value; }
void QUEXRuroVudoriPreset::SetParamMinValue(long index, float value) { Param(index).minimum = value; }
void QUEXRuroVudoriPreset::SetParamMaxValue(long index, float value) { Param(index).maximum = value; }
void QUEXRuroVudoriPreset::SetParamSource(long index, long source) {
  Param(index).source = static_cast<int32_t>(source);
}
float QUEXRuroVudoriPreset::GetParamValue(long index) const { return Param(index).value; }
float QUEXRuroVudoriPreset::GetParamMinValue(long index) const { return Param(index).minimum; }
float QUEXRuroVudoriPreset::GetParamMaxValue(long index) const { return Param(index).maximum; }
long QUEXRuroVudoriPreset::GetParamSource(long index) const { return Param(index).source; }

// Every state and source slot is written, used or not, so that a preset reads back
// exactly as it was, hidden states included.
bool QUEXRuroVudoriPreset::WriteToArchive(VostArchiveHandler* handler) const {
  bool written = handler->WriteRawData(fName, kNameSize);
  for (const QUEXRuroVudoriParamState& state : fParams) {
    const long source = state.source;
    // After one failed write the && skips all later ones, and the result stays false to the end.
    written = written && handler->WriteFloat(state.value) && handler->WriteFloat(state.minimum) &&
              handler->WriteFloat(state.maximum) && handler->WriteSInt32(source);
  }
  for (const float value : fSourceValues) {
    written = written && handler->WriteFloat(value);
  }
  const long nbParams = fNbParams;
  const long nbSources = fNbSources;
  return written && handler->WriteSInt32(nbParams) && handler->WriteSInt32(nbSources);
}

// A document is outside input: the name is terminated and the counts are brought within
// the preset's limits whatever the file says. Reading into a copy leaves this preset as it
// was when the read fails half-way.
void QUEXRuroVudoriPreset::ReadFromArchive(VostArchiveHandler* handler) {
  QUEXRuroVudoriPreset read;
  handler->ReadRawData(read.fName, kNameSize);
  read.fName[kNameSize - 1] = '\0';
  for (QUEXRuroVudoriParamState& state : read.fParams) {
    state.value = handler->ReadFloat();
    state.minimum = handler->ReadFloat();
    state.maximum = handler->ReadFloat();
    state.source = static_cast<int32_t>(handler->ReadSInt32());
  }
  for (float& value : read.fSourceValues) {
    value = handler->ReadFloat();
  }
  // The counts follow the tables in the archive, so the loops above read every slot without
  // depending on them.
  read.SetNbParams(handler->ReadSInt32());
  read.SetNbSources(handler->ReadSInt32());
  *this = read;
}
