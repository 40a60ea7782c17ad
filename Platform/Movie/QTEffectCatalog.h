#pragma once
// The video effects this system renders: codes, display names, number of sources and
// parameters. Effect descriptions are atom containers (flattened in effect samples): a
// 'what' atom with the code, and per parameter an atom holding its value, or a 'twnt'
// tween type with a 'data' pair of start and end values that the effect runs through
// over the sample's duration.

#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTTypes.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

struct QTEffectInfo {
  QTFourCC code;
  const char* name;
  int sources;
};

class QTEffectCatalog {
public:
  static constexpr QTFourCC kCrossFade = QTMakeFourCC("dslv");
  static constexpr QTFourCC kRGBBalance = QTMakeFourCC("rgbb");

  static const std::vector<QTEffectInfo>& Effects();
  static const QTEffectInfo* Find(QTFourCC code);

  // A new list of the effects taking minSources to maxSources sources: at the root,
  // parallel 'name' and 'type' atoms, entry i being the i-th of each.
  static QTStatus GetEffectsList(int minSources, int maxSources, QTAtomContainer* list);

  // Renders one effect sample. `description` is the flattened description, `fraction`
  // the position in the sample (0 at its start, 1 at its end). The sources are pictures of
  // the effect's size or null. An unknown code renders as a cross-fade and is reported
  // once through the warning handler.
  static QTImage Render(std::span<const uint8_t> description, double fraction, const QTImage& sourceA,
                        const QTImage& sourceB, int width, int height);

  // Whether Render makes of this sample a plain cross-fade of its two sources (a Cross Fade,
  // or a Blend), and then the second source's weight in QTPixelKernels::FadeWeight's steps.
  static bool FadeWeight(std::span<const uint8_t> description, double fraction, uint32_t& weight);

  // Where "rendered as a cross-fade" reports go (standard error until set).
  static void SetWarningHandler(std::function<void(const std::string&)> handler);
};
