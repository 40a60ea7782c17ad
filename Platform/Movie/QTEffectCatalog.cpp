/*
 * Draws video effects on RGBA pictures as told by a flattened atom description. A render parses
 * the description, takes the effect code and the parameters at the given position from it, and
 * runs either a per-pixel operation or the common cross-fade over sources scaled to the output
 * size. A description without a usable code takes the same path as an unknown one: cross-fade plus
 * a report. The warning handler and the set of codes already reported are shared between threads
 * behind one lock.
 */
#include "Platform/Movie/QTEffectCatalog.h"

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTPixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

constexpr QTFourCC kWhat = QTMakeFourCC("what");
constexpr QTFourCC kData = QTMakeFourCC("data");
constexpr QTFourCC kProgress = QTMakeFourCC("pcnt");

// Serves the listing and lookup only. Render picks its branch by code on its own, so an entry
// added here without a branch there is drawn as a cross-fade and reported as unknown.
const std::vector<QTEffectInfo> kEffects = {
    {QTMakeFourCC("rgbb"), "RGB Balance", 1},
    {QTMakeFourCC("bril"), "Brightness", 1},
    {QTMakeFourCC("mono"), "Monochrome", 1},
    {QTMakeFourCC("invr"), "Invert Colours", 1},
    {QTMakeFourCC("dslv"), "Cross Fade", 2},
    {QTMakeFourCC("wipe"), "Wipe", 2},
    {QTMakeFourCC("blnd"), "Blend", 2},
    {QTMakeFourCC("chan"), "Channel Composite", 2},
};

std::mutex gWarningLock;
std::function<void(const std::string&)> gWarningHandler;
std::set<QTFourCC> gReported;

// The handler runs while gWarningLock is held, and that mutex is not recursive: a handler must not
// call SetWarningHandler or come back here.
void ReportOnce(QTFourCC code)
{
  std::lock_guard<std::mutex> lock(gWarningLock);
  if (!gReported.insert(code).second)
    return;
  const std::string text = "Unknown video effect '" + QTFourCCText(code) + "' is shown as a cross fade";
  if (gWarningHandler)
    gWarningHandler(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

int32_t ReadInt32(const uint8_t* p)
{
  // The cast to signed lets parameters be negative, as a darkening 'brit' is.
  return int32_t(LoadBE32(p));
}

// A parsed description: the container, released with the object.
struct Description {
  QTAtomContainer container = nullptr;
  explicit Description(std::span<const uint8_t> bytes)
  {
    if (QTUnflattenAtomContainer(bytes.data(), bytes.size(), &container) != kQTAtomNoErr)
      container = nullptr;
  }
  ~Description() { QTDisposeAtomContainer(container); }
  // The destructor disposes of the container, so a copy would dispose of it a second time.
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  // Answers 0 when the container did not parse, 'what' is missing or it holds fewer than 4 bytes.
  // No entry of kEffects has code 0, so Render treats all these as an unknown effect.
  QTFourCC Code() const
  {
    if (!container)
      return 0;
    const QTAtom what = QTFindChildByIndex(container, kParentAtomIsContainer, kWhat, 1, nullptr);
    int32_t size = 0;
    const uint8_t* data = nullptr;
    if (!what || QTGetAtomDataPtr(container, what, &size, &data) != kQTAtomNoErr || size < 4)
      return 0;
    return QTFourCC(ReadInt32(data));
  }

  // The raw 32-bit value of a parameter at `fraction`: a tweened pair runs from its first
  // to its second value; a plain value is constant. `fallback` when absent.
  double Raw(QTFourCC type, double fraction, double fallback) const
  {
    if (!container)
      return fallback;
    const QTAtom atom = QTFindChildByIndex(container, kParentAtomIsContainer, type, 1, nullptr);
    if (!atom)
      return fallback;
    int32_t size = 0;
    const uint8_t* data = nullptr;
    const QTAtom pair = QTFindChildByIndex(container, atom, kData, 1, nullptr);
    // A 'data' child of 8 bytes or more is a pair: 0 and 65536 at fraction 0.25 give 16384, which
    // Fixed turns into 0.25. One of 4 to 7 bytes is a constant. Without a usable child the atom's
    // own data is tried; an atom with children has none and ends at the fallback.
    if (pair && QTGetAtomDataPtr(container, pair, &size, &data) == kQTAtomNoErr && size >= 8) {
      const double from = ReadInt32(data);
      const double to = ReadInt32(data + 4);
      return from + (to - from) * fraction;
    }
    if (pair && QTGetAtomDataPtr(container, pair, &size, &data) == kQTAtomNoErr && size >= 4)
      return ReadInt32(data);
    if (QTGetAtomDataPtr(container, atom, &size, &data) == kQTAtomNoErr && size >= 4)
      return ReadInt32(data);
    return fallback;
  }

  // A 16.16 fixed parameter.
  double Fixed(QTFourCC type, double fraction, double fallback) const
  {
    // The fallback is scaled up first so that the division brings it back unchanged.
    return Raw(type, fraction, fallback * 65536.0) / 65536.0;
  }
};

uint8_t Clamp8(double v)
{
  // Rounding comes before clamping, so 254.6 gives 255, 300 gives 255 and -3 gives 0. The long
  // bounds match what lround returns, as std::clamp needs one type.
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

QTImage Prepare(const QTImage& source, int width, int height)
{
  // Scaled hands a null picture back as it is, which would leave the pixel loops without data to
  // read.
  if (source.IsNull())
    return QTImage(width, height);
  return source.Scaled(width, height);
}

// Calls `op` with the matching pixel of both sources, the output pixel and the column. The output
// starts with undefined contents, so `op` has to write all four bytes. Effects with one source
// pass it twice.
template <typename Op>
QTImage PerPixel(const QTImage& a, const QTImage& b, int width, int height, Op op)
{
  const QTImage pa = Prepare(a, width, height);
  const QTImage pb = Prepare(b, width, height);
  QTImage out = QTImage::ForOverwrite(width, height);
  uint8_t* o = out.MakeWritable();
  const uint8_t* x = pa.Data();
  const uint8_t* y = pb.Data();
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const size_t i = (size_t(row) * size_t(width) + size_t(col)) * 4;
      op(x + i, y + i, o + i, col);
    }
  return out;
}

QTImage CrossFade(const QTImage& a, const QTImage& b, int width, int height, double p)
{
  const QTImage pa = Prepare(a, width, height);
  const QTImage pb = Prepare(b, width, height);
  const uint32_t weight = QTPixelKernels::FadeWeight(p);
  // The ends of the fade are one of the sources as it stands.
  if (weight == 0)
    return pa;
  if (weight == QTPixelKernels::kFadeUnit)
    return pb;
  // The length is in bytes, not pixels, so alpha is blended like the colours.
  QTImage out = QTImage::ForOverwrite(width, height);
  QTPixelKernels::CrossFade(pa.Data(), pb.Data(), out.MakeWritable(), size_t(width) * size_t(height) * 4, weight);
  return out;
}

} // namespace

const std::vector<QTEffectInfo>& QTEffectCatalog::Effects()
{
  return kEffects;
}

const QTEffectInfo* QTEffectCatalog::Find(QTFourCC code)
{
  for (const QTEffectInfo& info : kEffects)
    if (info.code == code)
      return &info;
  return nullptr;
}

QTStatus QTEffectCatalog::GetEffectsList(int minSources, int maxSources, QTAtomContainer* list)
{
  if (!list)
    return kQTParamErr;
  QTAtomContainer container = nullptr;
  // A failure here is caught by the check at the top of the loop, and the disposal below accepts
  // the null container.
  QTStatus status = QTNewAtomContainer(&container);
  for (const QTEffectInfo& info : kEffects) {
    if (status != kQTAtomNoErr)
      break;
    if (info.sources < minSources || info.sources > maxSources)
      continue;
    uint8_t code[4];
    StoreBE32(code, info.code);
    // The name goes in without its terminating zero, so "RGB Balance" takes 11 bytes. Both atoms
    // are appended in the same pass, which keeps the i-th name beside the i-th type.
    status = QTInsertChild(container, kParentAtomIsContainer, QTMakeFourCC("name"), 0, 0,
                           int32_t(std::char_traits<char>::length(info.name)), info.name, nullptr);
    if (status == kQTAtomNoErr)
      status = QTInsertChild(container, kParentAtomIsContainer, QTMakeFourCC("type"), 0, 0, 4, code, nullptr);
  }
  if (status != kQTAtomNoErr) {
    QTDisposeAtomContainer(container);
    return status;
  }
  *list = container;
  return kQTNoErr;
}

void QTEffectCatalog::SetWarningHandler(std::function<void(const std::string&)> handler)
{
  std::lock_guard<std::mutex> lock(gWarningLock);
  gWarningHandler = std::move(handler);
  // Forgetting the reported codes lets a new handler hear of each one again.
  gReported.clear();
}

// Must read the same parameters with the same fallbacks as Render, or the two would disagree on
// the weight. `weight` is left alone when the answer is false, which includes unknown codes
// although Render cross-fades those too.
bool QTEffectCatalog::FadeWeight(std::span<const uint8_t> description, double fraction, uint32_t& weight)
{
  const Description desc(description);
  const QTFourCC code = desc.Code();
  const double t = std::clamp(fraction, 0.0, 1.0);
  // As Render reads them.
  if (code == kCrossFade)
    weight = QTPixelKernels::FadeWeight(desc.Fixed(kProgress, t, t));
  else if (code == QTMakeFourCC("blnd"))
    weight = QTPixelKernels::FadeWeight(desc.Fixed(QTMakeFourCC("amnt"), t, 0.5));
  else
    return false;
  return true;
}

QTImage QTEffectCatalog::Render(std::span<const uint8_t> description, double fraction, const QTImage& sourceA,
                                const QTImage& sourceB, int width, int height)
{
  if (width <= 0 || height <= 0)
    return QTImage();
  const Description desc(description);
  const QTFourCC code = desc.Code();
  const double t = std::clamp(fraction, 0.0, 1.0);
  // Progress of two-source effects: 'pcnt' as 16.16 fixed, 0 to 1.
  const double progress = desc.Fixed(kProgress, t, t);

  if (code == QTMakeFourCC("rgbb")) {
    // Multipliers in percent, stored as plain 32-bit integers.
    const double m[3] = {desc.Raw(QTMakeFourCC("rmul"), t, 100) / 100.0, desc.Raw(QTMakeFourCC("gmul"), t, 100) / 100.0,
                         desc.Raw(QTMakeFourCC("bmul"), t, 100) / 100.0};
    return PerPixel(sourceA, sourceA, width, height, [&m](const uint8_t* x, const uint8_t*, uint8_t* o, int) {
      for (int c = 0; c < 3; ++c)
        o[c] = Clamp8(x[c] * m[c]);
      o[3] = x[3];
    });
  }
  if (code == QTMakeFourCC("bril")) {
    // A percentage of the full channel range: 20 adds 51, -100 subtracts 255 and gives black.
    const double shift = desc.Raw(QTMakeFourCC("brit"), t, 0) * 255.0 / 100.0;
    return PerPixel(sourceA, sourceA, width, height, [shift](const uint8_t* x, const uint8_t*, uint8_t* o, int) {
      for (int c = 0; c < 3; ++c)
        o[c] = Clamp8(x[c] + shift);
      o[3] = x[3];
    });
  }
  if (code == QTMakeFourCC("mono")) {
    return PerPixel(sourceA, sourceA, width, height, [](const uint8_t* x, const uint8_t*, uint8_t* o, int) {
      // The weights add up to 1, so greys keep their value; pure red (255, 0, 0) becomes 76.
      const uint8_t luma = Clamp8(0.299 * x[0] + 0.587 * x[1] + 0.114 * x[2]);
      o[0] = o[1] = o[2] = luma;
      o[3] = x[3];
    });
  }
  if (code == QTMakeFourCC("invr")) {
    return PerPixel(sourceA, sourceA, width, height, [](const uint8_t* x, const uint8_t*, uint8_t* o, int) {
      for (int c = 0; c < 3; ++c)
        o[c] = uint8_t(255 - x[c]);
      o[3] = x[3];
    });
  }
  if (code == QTMakeFourCC("wipe")) {
    // Tweened values may lie outside 0 to 1, hence the clamp. At width 320 and progress 0.25 the
    // edge is 80: columns 0 to 79 show the second source, the rest the first.
    const int edge = int(std::lround(std::clamp(progress, 0.0, 1.0) * width));
    return PerPixel(sourceA, sourceB, width, height, [edge](const uint8_t* x, const uint8_t* y, uint8_t* o, int col) {
      const uint8_t* from = col < edge ? y : x;
      std::copy(from, from + 4, o);
    });
  }
  if (code == QTMakeFourCC("blnd")) {
    const double amount = desc.Fixed(QTMakeFourCC("amnt"), t, 0.5);
    return CrossFade(sourceA, sourceB, width, height, amount);
  }
  if (code == QTMakeFourCC("chan")) {
    // Red comes from the first source, green and blue from the second, and alpha is the larger of
    // the two.
    return PerPixel(sourceA, sourceB, width, height, [](const uint8_t* x, const uint8_t* y, uint8_t* o, int) {
      o[0] = x[0];
      o[1] = y[1];
      o[2] = y[2];
      o[3] = std::max(x[3], y[3]);
    });
  }
  // Code 0 from an unreadable description arrives here too; its progress is then simply `t`.
  if (code != kCrossFade)
    ReportOnce(code);
  return CrossFade(sourceA, sourceB, width, height, progress);
}
