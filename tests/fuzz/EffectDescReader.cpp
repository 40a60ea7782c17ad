// Effect descriptions come out of documents: every function that reads one must answer
// or throw the engine's exception on arbitrary atoms, never crash, and leave the
// description it copies from unchanged.
#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTMovie.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Source/Vost/VostEffectDocumentServices.h"
#include "Zz/ZzException.h"

#include <cstdlib>
#include <vector>

namespace {

class Document : public VostEffectDocumentServices {
public:
  // Rescales from 48000 units a second to the 600 of the movie built below: the length of 48000
  // passed there comes to 600, one second.
  QTTimeValue TimeValueFromVostTime(VostTime time) const override { return QTRescale(time, 600, 48000); }
  int32_t GetWorkingMovieWidth() const override { return 720; }
  int32_t GetWorkingMovieHeight() const override { return 576; }
  // 24 units at 600 a second make 1/25 second a frame.
  QTTimeValue GetWorkingMovieFrameDuration() const override { return 24; }
};

template <typename F>
void Guarded(F f)
{
  // The engine throws its exceptions by pointer, so whoever catches one must delete it; an
  // exception of another type passes through and ends the run.
  try {
    f();
  } catch (ZzException* e) {
    delete e;
  }
}

std::vector<uint8_t> Flat(QTAtomContainer c)
{
  std::vector<uint8_t> bytes;
  QTFlattenAtomContainer(c, &bytes);
  return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  QTAtomContainer desc = nullptr;
  if (QTUnflattenAtomContainer(data, size, &desc) != kQTAtomNoErr)
    return 0;
  // Taken before the first call, since the check further down compares the flattened bytes, not
  // the handle.
  const std::vector<uint8_t> before = Flat(desc);
  float from = 0, to = 0;
  Guarded([&] { GetFromAndToParamOfTransition(desc, from, to); });
  GetEffectName(desc);
  char name[16];
  GetEffectName(desc, name, sizeof name);
  // Stays null if both copying calls throw before setting it, so the extraction and the final
  // dispose may be handed null.
  QTAtomContainer copy = nullptr;
  Guarded([&] { GetCopyOfTransitionEffect(desc, copy, 0.25f, 0.75f); });
  Guarded([&] { GetCopyOfEffectDesc(desc, copy, 0.25f, 0.75f); });
  // The range runs backwards and lies outside 0 to 1, unlike the 0.25 to 0.75 above.
  Guarded([&] { ExtractEffectDesc(copy, kParentAtomIsContainer, 2.0f, -1.0f); });
  if (Flat(desc) != before)
    std::abort();
  QTMovie movie(600);
  QTTrack* track = movie.NewTrack(720, 576, 0);
  track->NewMedia(kQTVideoMediaType, 600);
  const Document document;
  Guarded([&] { CopyEffectDescIntoTrack(document, track, desc, 0, 48000); });
  QTDisposeAtomContainer(copy);
  QTDisposeAtomContainer(desc);
  return 0;
}
