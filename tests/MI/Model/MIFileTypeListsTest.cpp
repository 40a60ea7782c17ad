// The importable file lists built from a fake importer and handler list: the fixed first
// entries, comma-separated declarations, case and blanks, duplicates, order and the kept
// lists.

#include "Source/MI/Model/MIFileTypeLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The fake sources overlap on purpose, so that splitting, trimming, case and duplicates all show
// in one result. The counter is captured as a pointer and must outlive the lists.
MIFileTypeLists Lists(int* calls = nullptr) {
  MIFileTypeLists::Sources sources;
  sources.importerExtensions = [calls] {
    if (calls != nullptr) ++*calls;
    // The first entry declares three extensions with a blank after one comma, and "mov" repeats
    // the fixed first entry.
    return Strings{"mp4,m4a, 3gp", "WAV", "mov", "png", "", "aif,aiff"};
  };
  // "toolong" is missing from the expected types, while the four-character codes are kept.
  sources.importerTypes = [] { return Strings{"JPEG", "MooV", "toolong"}; };
  sources.handlerExtensions = [] { return Strings{"wav ", "aiff", "txt", "AIFC"}; };
  sources.handlerTypes = [] { return Strings{"TEXT", "JPEG"}; };
  return MIFileTypeLists(sources);
}

TEST(MIFileTypeLists, ExtensionsAreSplitTrimmedLowerCasedAndListedOnce) {
  MIFileTypeLists lists = Lists();
  // The handler's "wav " and "aiff" are already known from the importer once trimmed, so it adds
  // just "txt" and "aifc" to these eight.
  EXPECT_EQ(lists.quickTimeFileExtensions(), (Strings{"mov", "mp4", "m4a", "3gp", "wav", "png", "aif", "aiff"}));
  EXPECT_EQ(lists.fileExtensions(),
            (Strings{"mov", "mp4", "m4a", "3gp", "wav", "png", "aif", "aiff", "txt", "aifc"}));
}

TEST(MIFileTypeLists, TypesAreQuotedWithMooVFirstAndComeBeforeExtensions) {
  MIFileTypeLists lists = Lists();
  EXPECT_EQ(lists.quickTimeFileTypes(), (Strings{"'MooV'", "'JPEG'"}));
  EXPECT_EQ(lists.fileTypes(), (Strings{"'MooV'", "'JPEG'", "'TEXT'"}));
  const Strings& all = lists.fileTypesAndExtensions();
  // Three types come before ten extensions, which puts "mov" at index 3.
  ASSERT_EQ(all.size(), 3u + 10u);
  EXPECT_EQ(all[0], "'MooV'");
  EXPECT_EQ(all[3], "mov");
  EXPECT_EQ(lists.pasteboardTypes(), (Strings{"NSFilenamesPboardType", "MILibraryElementsPboardType"}));
}

TEST(MIFileTypeLists, ListsAreBuiltOnceAndMatchedInAnyCase) {
  int calls = 0;
  MIFileTypeLists lists = Lists(&calls);
  // The address is compared, not the content: the list must be kept and returned by reference,
  // without asking the sources again.
  const Strings* first = &lists.fileExtensions();
  EXPECT_EQ(&lists.fileExtensions(), first);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(lists.isImportableExtension("/a/b/Song.WAV"));
  EXPECT_TRUE(lists.isImportableExtension("clip.Mp4"));
  // A dot in a folder name does not count, and neither does a leading dot with no name before it.
  EXPECT_FALSE(lists.isImportableExtension("/a.wav/readme"));
  EXPECT_FALSE(lists.isImportableExtension(".wav"));
  EXPECT_FALSE(lists.isImportableExtension("x.zok"));
}

TEST(MIFileTypeLists, WithNoSourcesTheFixedEntriesRemain) {
  MIFileTypeLists lists{MIFileTypeLists::Sources{}};
  EXPECT_EQ(lists.fileExtensions(), Strings{"mov"});
  EXPECT_EQ(lists.fileTypes(), Strings{"'MooV'"});
  Strings list;
  MIFileTypeLists::AddExtensions(list, std::string(300, 'a'));
  ASSERT_EQ(list.size(), 1u);
  // An overlong extension is cut to 255 characters and still listed.
  EXPECT_EQ(list[0].size(), 255u);
}

}  // namespace
