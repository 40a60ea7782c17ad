#pragma once
// The rules of the generic effect editor and its pad, without widgets: the slider's
// mapping between a fraction and a parameter value (logarithmic for frequencies), the
// clamping of typed values, the choice of the preset pop-up item, the editor's height, the
// link codes, and the pad's cursor. Every result is finite whatever the range: a value
// that reaches a running effect must never be NaN or infinite.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mi_rv {

// The unit code of a frequency parameter, whose slider is logarithmic.
inline constexpr int kHertzUnit = 8;
inline constexpr int kMaxParams = 32;
inline constexpr int kRowHeight = 37;
inline constexpr int kFixedHeight = 363;
inline constexpr int kEditorWidth = 434;

inline bool IsLinear(int unit) { return unit != kHertzUnit; }

// The slider's fraction (0 to 1) to a value of the control range [min, max] and back.
// A log range uses max x 0.0001 for an end too close to zero; a range of zero width
// gives fraction 0 and the value min; a log range whose ends are not of one sign, or
// a value on the other side of zero, is mapped linearly.
float ValueFromFraction(float fraction, float min, float max, bool linear);
float FractionFromValue(float value, float min, float max, bool linear);

// A typed value: into the control range, whichever end is lower.
float ClampValue(float typed, float min, float max);
// A typed lower end: between the absolute limits, whichever is lower.
float ClampMin(float typed, float absMin, float absMax);
// A typed upper end: at most absMax, then at least absMin.
float ClampMax(float typed, float absMin, float absMax);
// What a field's text says: a finite number, or nothing (the old value stays).
std::optional<float> ParseTypedValue(std::string_view text);

// The editor for n parameters: 37 n + 363 points high; more than 32 are refused.
inline bool AcceptsParamCount(long n) { return n >= 0 && n <= kMaxParams; }
inline int EditorHeight(long n) { return kRowHeight * static_cast<int>(n) + kFixedHeight; }
// The y (upwards) of row i's base among n rows, and of the preset pop-up above them.
inline int RowBase(long i, long n) { return 330 + kRowHeight * static_cast<int>(n - 1 - i); }
inline int TopRowY(long n) { return 330 + kRowHeight * static_cast<int>(n); }

// The pop-up item a preset of that name selects: the first factory title exactly equal,
// else the "User Preset" item (index = number of factory titles).
int PresetItemForName(std::string_view name, const std::vector<std::string>& factoryTitles);

// Link codes: 0 none, 1 pad horizontal, 2 pad vertical, 3 pressure; a click steps to the
// next, 3 returns to 0.
inline int NextLinkSource(int source) { return source >= 0 && source < 3 ? source + 1 : 0; }
const char* LinkImageName(int source);

// The pad. Source values from the cursor's lower-left corner, 0 to 1 per axis.
struct PadGeometry {
  double width = 0.0;
  double height = 0.0;
  double cursorWidth = 0.0;
  double cursorHeight = 0.0;
};
struct PadPoint {
  double x = 0.0;
  double y = 0.0;
};
// The cursor's origin for a click at p: p pinned to the pad, the cursor centred on it and
// kept inside.
PadPoint CursorOriginForClick(PadPoint p, const PadGeometry& pad);
// Source values from a cursor origin (0 when the pad is no larger than the cursor).
double SourceX(double originX, const PadGeometry& pad);
double SourceY(double originY, const PadGeometry& pad);
// The cursor origin from source values (clamped to 0 to 1).
PadPoint CursorOriginForSources(double x, double y, const PadGeometry& pad);

}  // namespace mi_rv
