// The document's settings file: XML and binary property lists read, unknown keys kept on
// writing, the point and rectangle strings, and files that cannot be used giving an empty
// map.

#include "Source/MI/Document/MIDocumentSettings.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <fstream>
#include <string>

#include "support/TestFolder.h"

namespace {

// Checks a settings object by passing property lists through real files: each test writes a file
// in its own temporary folder or sets values in memory, then reads them back through typed
// getters. A getter gives a value only when the stored entry has the right type and a usable
// value; otherwise the result is empty or the caller's default. Loading replaces what the object
// held, and saving writes out every key it holds, including keys no getter knows. The text forms
// of points and rectangles are also tested directly, without a file.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>hZoomIndex</key><integer>30</integer>
  <key>scrollPoint</key><string>{0, 250.5}</string>
  <key>windowFrame</key><string>{{12, 34}, {800, 600}}</string>
  <key>playpos</key><real>44100</real>
  <key>FollowPlaybar</key><false/>
  <key>somethingNewer</key><dict><key>inner</key><string>kept</string></dict>
</dict>
</plist>
)";

TEST(MIDocumentSettingsTest, AnXmlFileRoundTripsKeepingAnUnknownKey) {
  TestFolder folder("mi-settings");
  WriteText(folder.File("Settings.plist"), kXml);
  MIDocumentSettings settings;
  ASSERT_TRUE(settings.load(folder.File("Settings.plist")));
  EXPECT_EQ(settings.integer(kMISettingHZoomIndex), 30);
  EXPECT_EQ(settings.point(kMISettingScrollPoint), (MISettingsPoint{0, 250.5}));
  EXPECT_EQ(settings.rect(kMISettingWindowFrame), (MISettingsRect{12, 34, 800, 600}));
  EXPECT_EQ(settings.real(kMISettingPlayPos), 44100.0);
  EXPECT_EQ(settings.boolean(kMISettingFollowPlaybar), false);
  EXPECT_FALSE(settings.has(kMISettingVZoomIndex));

  settings.setInteger(kMISettingVZoomIndex, 3);
  settings.setBoolean(kMISettingFollowPlaybar, true);
  ASSERT_TRUE(settings.save(folder.File("Settings.plist")));
  MIDocumentSettings again;
  ASSERT_TRUE(again.load(folder.File("Settings.plist")));
  EXPECT_EQ(again.integer(kMISettingVZoomIndex), 3);
  EXPECT_EQ(again.boolean(kMISettingFollowPlaybar), true);
  // The frame was not set after loading, so its string must come back from the saved file exactly
  // as it was read.
  EXPECT_EQ(again.string(kMISettingWindowFrame), "{{12, 34}, {800, 600}}");
  ASSERT_TRUE(again.has("somethingNewer"));
  // Six keys come from the file and the vertical zoom index is added. FollowPlaybar replaces its
  // old entry, so the count is 7 and not 8.
  EXPECT_EQ(again.keys().size(), 7u);
  // Written as XML, and nothing left beside it.
  std::ifstream in(folder.File("Settings.plist"));
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "<?xml");
  EXPECT_EQ(folder.ItemsBesideWorkingMovie(), std::vector<std::string>{"Settings.plist"});
}

TEST(MIDocumentSettingsTest, ABinaryFileIsRead) {
  TestFolder folder("mi-settings-bin");
  plist_t dict = plist_new_dict();
  // The dictionary takes ownership of each node put into it, so freeing it at the end frees these
  // too. The keys are spelled out here, which ties the constants used for reading to the names in
  // the file.
  plist_dict_set_item(dict, "vZoomIndex", plist_new_uint(2));
  plist_dict_set_item(dict, "viewerTopLeftLocation", plist_new_string("{100, 200}"));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict, &bytes, &length);
  // The length has to be passed, since binary data may hold zero bytes that would end a C string
  // early. The bytes are copied into the string before the library's buffer is released.
  WriteText(folder.File("Settings.plist"), std::string(bytes, length));
  plist_to_bin_free(bytes);
  plist_free(dict);
  MIDocumentSettings settings;
  ASSERT_TRUE(settings.load(folder.File("Settings.plist")));
  EXPECT_EQ(settings.integer(kMISettingVZoomIndex), 2);
  EXPECT_EQ(settings.point(kMISettingViewerTopLeftLocation), (MISettingsPoint{100, 200}));
}

TEST(MIDocumentSettingsTest, FilesThatCannotBeUsedGiveAnEmptyMap) {
  TestFolder folder("mi-settings-bad");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage", "not a property list at all"},
      {"an array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
      {"truncated", std::string(kXml).substr(0, 200)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    WriteText(folder.File("Settings.plist"), c.bytes);
    MIDocumentSettings settings;
    // Put in before loading so that a failed load which only returned false, leaving old entries
    // in place, would be noticed.
    settings.setInteger("stale", 1);
    EXPECT_FALSE(settings.load(folder.File("Settings.plist"))) << c.name;
    EXPECT_TRUE(settings.keys().empty()) << c.name;
  }
  MIDocumentSettings missing;
  EXPECT_FALSE(missing.load(folder.File("none.plist")));
  EXPECT_TRUE(missing.keys().empty());
}

TEST(MIDocumentSettingsTest, PointsAndRectsHaveTheirStringForm) {
  EXPECT_EQ(MIStringFromPoint({0, 250}), "{0, 250}");
  // Numbers are written in their short form: 250 has no decimal point, and 0.1 does not show its
  // binary rounding error.
  EXPECT_EQ(MIStringFromPoint({-12.5, 0.1}), "{-12.5, 0.1}");
  EXPECT_EQ(MIStringFromRect({12, 34, 800, 600}), "{{12, 34}, {800, 600}}");
  // Reading is looser about spaces than writing is: they may stand inside the braces and before
  // the comma.
  EXPECT_EQ(MIPointFromString("{ 3 ,4 }"), (MISettingsPoint{3, 4}));
  EXPECT_EQ(MIRectFromString("{{1, 2}, {3, 4}}"), (MISettingsRect{1, 2, 3, 4}));
  // Both parsers get every string, and the check fails if either accepts it. The list covers
  // missing numbers or braces, text after the closing brace, and nan and inf, which common number
  // parsers would accept.
  for (const char* bad : {"", "{1}", "{1, 2", "{1, 2} x", "{nan, 2}", "{inf, 1}", "{{1, 2}, {3}}", "1, 2"})
    EXPECT_FALSE(MIPointFromString(bad).has_value() || MIRectFromString(bad).has_value()) << bad;
}

TEST(MIDocumentSettingsTest, NumbersOfTheWrongTypeOrNotFiniteAreRefused) {
  MIDocumentSettings settings;
  // A string of digits is still a string: it is not converted when an integer is asked for.
  settings.setString(kMISettingHZoomIndex, "30");
  settings.setReal(kMISettingPlayPos, std::nan(""));
  settings.setReal(kMISettingViewerMagnification, 1.5);
  EXPECT_FALSE(settings.integer(kMISettingHZoomIndex).has_value());
  EXPECT_FALSE(settings.real(kMISettingPlayPos).has_value());
  EXPECT_FALSE(settings.integer(kMISettingPlayPos).has_value());
  EXPECT_EQ(settings.real(kMISettingViewerMagnification), 1.5);
}

TEST(MIDocumentSettingsTest, IndexesAndPositionsOutOfRangeGiveTheDefault) {
  MIDocumentSettings settings;
  // The zoom tables' defaults: 44 horizontally, 2 vertically.
  const struct {
    const char* what;
    int64_t stored;
    uint32_t h;
    uint32_t v;
  } cases[] = {{"inside", 3, 3, 3}, {"negative", -1, 44, 2}, {"one past the end", 60, 44, 2}, {"huge", 1LL << 40, 44, 2}};
  // The same stored value is tried against a table of 60 and one of 4, so 3 is the last index the
  // smaller one accepts. The huge value, 2 to the power 40, becomes 0 when cut to 32 bits, which
  // would pass as a valid index, so the range must be checked before narrowing.
  for (const auto& c : cases) {
    settings.setInteger(kMISettingHZoomIndex, c.stored);
    settings.setInteger(kMISettingVZoomIndex, c.stored);
    EXPECT_EQ(settings.indexOr(kMISettingHZoomIndex, 60, 44), c.h) << c.what;
    EXPECT_EQ(settings.indexOr(kMISettingVZoomIndex, 4, 2), c.stored < 4 ? c.v : 2u) << c.what;
  }
  // 7 would be in range as a number, so only its type leads to the default here.
  settings.setString(kMISettingHZoomIndex, "7");
  EXPECT_EQ(settings.indexOr(kMISettingHZoomIndex, 60, 44), 44u);

  settings.setReal(kMISettingPlayPos, 44100.75);
  // The fraction is dropped, not rounded: 44100.75 gives 44100, where rounding would give 44101.
  // With a limit of 1000 the same value is refused.
  EXPECT_EQ(settings.position(kMISettingPlayPos, 100000), 44100);
  EXPECT_FALSE(settings.position(kMISettingPlayPos, 1000).has_value());
  // These must be refused before the conversion to an integer, which C++ leaves undefined for NaN
  // and for values out of range. NaN also compares false with any bound, so a plain "too small or
  // too large" test would let it through.
  for (const double bad : {-1.0, std::nan(""), HUGE_VAL, 1e300}) {
    settings.setReal(kMISettingPlayPos, bad);
    EXPECT_FALSE(settings.position(kMISettingPlayPos, 1LL << 62).has_value()) << bad;
  }
}

}  // namespace
