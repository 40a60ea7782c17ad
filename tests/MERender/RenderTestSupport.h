#pragma once
// A document of ramp clips, containers and processors (the playback tests' fixture) with
// helpers that render a set of its objects.
#include <cmath>
#include <vector>

#include "MEPlayback/ObjectPlayerTestSupport.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/_ME/MEAudioObjRenderer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Vost/MEMixingTestSupport.h"
#include "Zz/ZzException.h"

namespace render_test {

using playback_test::Ramp;

// A stereo signal whose sides do not cancel: (f + 1) / 1000 left, (f + 1) / 500 right.
inline float Unequal(long long frame, long channel) {
  const float v = static_cast<float>(frame + 1) / 1000.0f;
  return channel == 0 ? v : 2.0f * v;
}

// The message of a thrown engine exception, which the call deletes; "" when none was thrown.
template <class F>
std::string ThrownMessage(F&& f) {
  try {
    f();
  } catch (ZzException* e) {
    const char* text = e->ErrorMessage();
    std::string message = text == nullptr ? "(no text)" : text;
    delete e;
    return message;
  }
  return "";
}

class RenderTest : public playback_test::ObjectPlayerTest {
 protected:
  // Without an output device: a render does not depend on one.
  RenderTest() {
    mixing_test::UseDevice(48000, 0, 256);
    fDoc.CoreAudioHasChanged();
  }

  // Renders `frames` frames of the objects from `start` in blocks of `block` frames.
  static std::vector<float> Render(const std::vector<TVostWSObj*>& objects, VostTime start, long frames,
                                   bool mixer, unsigned long channels, long block = 4096) {
    ZzArchPtrArray set;
    for (TVostWSObj* object : objects) set.AddItem(object);
    MEAudioObjRenderer renderer(&set, true, start, start + frames, static_cast<unsigned long>(block), mixer,
                                channels);
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (long done = 0; done < frames; done += block)
      renderer.ReadNextFloatFrames(out.data() + done * static_cast<long>(channels), std::min(block, frames - done));
    EXPECT_EQ(renderer.GetCurrentPosition(), start + frames);
    return out;
  }
};

}  // namespace render_test
