#pragma once
// What laying an effect description into a working-movie track needs of the document: the
// conversion of document times to movie times and the working movie's picture size and
// frame length. The document root provides this; tests use a small stand-in.

#include <cstdint>

#include "Platform/Movie/QTTypes.h"
#include "Source/Vost/VostTime.h"

class VostEffectDocumentServices {
public:
  // A document time in the working movie's time scale.
  virtual QTTimeValue TimeValueFromVostTime(VostTime time) const = 0;
  virtual int32_t GetWorkingMovieWidth() const = 0;
  virtual int32_t GetWorkingMovieHeight() const = 0;
  // One video frame in the working movie's time scale.
  virtual QTTimeValue GetWorkingMovieFrameDuration() const = 0;

protected:
  ~VostEffectDocumentServices() = default;
};
