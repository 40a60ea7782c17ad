#pragma once
// The view settings of a document ("Settings.plist" in its package): zoom indexes, scroll
// point, window frame, play position, follow-play-bar flag and the viewer's place. Read
// from an XML or binary property list; written back as XML in one step, keeping every key
// it holds, the ones this version does not know among them. A file that is missing,
// unreadable, too large or not a dictionary gives an empty map, so every key takes its
// default.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Keys of the settings.
inline constexpr const char* kMISettingHZoomIndex = "hZoomIndex";
inline constexpr const char* kMISettingVZoomIndex = "vZoomIndex";
inline constexpr const char* kMISettingScrollPoint = "scrollPoint";
inline constexpr const char* kMISettingWindowFrame = "windowFrame";
inline constexpr const char* kMISettingPlayPos = "playpos";
inline constexpr const char* kMISettingFollowPlaybar = "FollowPlaybar";
inline constexpr const char* kMISettingViewerTopLeftLocation = "viewerTopLeftLocation";
inline constexpr const char* kMISettingViewerMagnification = "viewerMagnification";

struct MISettingsPoint {
  double x = 0;
  double y = 0;
  bool operator==(const MISettingsPoint&) const = default;
};
struct MISettingsRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const MISettingsRect&) const = default;
};

// "{x, y}" and "{{x, y}, {w, h}}", numbers in their shortest exact form.
std::string MIStringFromPoint(const MISettingsPoint& p);
std::string MIStringFromRect(const MISettingsRect& r);
// Null for a string of another shape or with numbers that are not finite.
std::optional<MISettingsPoint> MIPointFromString(const std::string& s);
std::optional<MISettingsRect> MIRectFromString(const std::string& s);

class MIDocumentSettings {
public:
  // Files beyond this size are not read.
  static constexpr int64_t kMaxFileSize = 4 << 20;

  MIDocumentSettings();
  ~MIDocumentSettings();
  MIDocumentSettings(MIDocumentSettings&&) noexcept;
  MIDocumentSettings& operator=(MIDocumentSettings&&) noexcept;

  // Replaces the map by the file's; false (and an empty map) when it cannot be used.
  bool load(const std::string& path);
  // Writes the map as an XML property list beside `path`, flushed, then renamed over it.
  bool save(const std::string& path) const;

  bool has(const std::string& key) const;
  void remove(const std::string& key);
  std::vector<std::string> keys() const;

  // Each answers null when the key is missing or holds another type (numbers convert
  // between integer and real; a real that is not finite is refused).
  std::optional<double> real(const std::string& key) const;
  std::optional<int64_t> integer(const std::string& key) const;
  std::optional<bool> boolean(const std::string& key) const;
  std::optional<std::string> string(const std::string& key) const;
  std::optional<MISettingsPoint> point(const std::string& key) const;
  std::optional<MISettingsRect> rect(const std::string& key) const;

  // A package may come from anyone: an index outside [0, count) or a position that is not
  // a finite number within [0, length] is not used, and the caller's default stands.
  uint32_t indexOr(const std::string& key, uint32_t count, uint32_t fallback) const;
  std::optional<int64_t> position(const std::string& key, int64_t length) const;

  void setReal(const std::string& key, double value);
  void setInteger(const std::string& key, int64_t value);
  void setBoolean(const std::string& key, bool value);
  void setString(const std::string& key, const std::string& value);
  void setPoint(const std::string& key, const MISettingsPoint& p) { setString(key, MIStringFromPoint(p)); }
  void setRect(const std::string& key, const MISettingsRect& r) { setString(key, MIStringFromRect(r)); }

private:
  struct Dict;
  std::unique_ptr<Dict> fDict;
};
