#pragma once
// The rules of the small interface-toolkit additions that need no widget: modifier flags
// from the keyboard's modifier bits, number text in a base, the mount point of a path,
// the split-view divider's lines and colours, and a timeline rectangle kept as an object.

#include <array>
#include <cstdint>
#include <string>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

// The keyboard's modifier bits as the window system reports them (the values of Qt's
// ShiftModifier, ControlModifier, AltModifier and MetaModifier).
inline constexpr uint32_t kMIKeyboardShift = 0x02000000;
inline constexpr uint32_t kMIKeyboardControl = 0x04000000;
inline constexpr uint32_t kMIKeyboardAlt = 0x08000000;
inline constexpr uint32_t kMIKeyboardMeta = 0x10000000;

// The modifier flags of the keyboard bits: Ctrl is Command (0x100000), Alt is Option
// (0x80000), Meta is Control (0x40000), Shift is 0x20000. No key gives Help, and Caps Lock
// is not reported by the keyboard reading.
uint32_t MIModifierFlagsFromKeyboard(uint32_t keyboardModifiers);

// The text read as digits of the base, its low 32 bits; 0 when a character is not a digit
// of the base (or the base is outside 2 to 32).
int32_t MIIntValueFromStringExpressedInBase(const std::string& text, long base);
// The value widened with its sign to 64 bits, written in the base; a negative value or a
// bad base gives the empty text.
std::string MIStringExpressedInBase(long base, int32_t value);

// For a path of at least three components whose second is "Volumes", the first three
// ("/Volumes/Disk"); "/" for every other path.
std::string MIMountPoint(const std::string& path);

// The split view's divider: six vertical lines at x0 + k, x0 the rectangle's x rounded to
// the nearest integer plus 0.5.
inline constexpr float kMISplitDividerThickness = 6.0f;
std::array<float, 6> MISplitDividerLineXs(float dividerX);
struct MIRGB8 {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const MIRGB8&) const = default;
};
// The colour variant: 1 is the blue set, every other value (0 counts as 1) the graphite set.
bool MIDividerUsesBlueSet(int colourVariant);
// The colour of line k (0 to 5) of the variant's set.
MIRGB8 MISplitDividerLineColour(int k, bool blue);
// The end marks at x0 + 1 and x0 + 2.
MIRGB8 MISplitDividerEndMarkColour(int offset, bool blue);

// A timeline rectangle held as an object, for collections of objects.
class MIRectObject : public VostObjCArchivable {
public:
  static VostObjCPtr<MIRectObject> rectObjectWithRect(const MIRect& r) {
    return VostObjCPtr<MIRectObject>::Adopt(new MIRectObject(r));
  }
  explicit MIRectObject(const MIRect& r = MIZeroRect) : fRect(r) {}
  const MIRect& rect() const { return fRect; }
  std::string archClassName() const override { return "MIRectObject"; }

protected:
  ~MIRectObject() override = default;

private:
  MIRect fRect;
};
