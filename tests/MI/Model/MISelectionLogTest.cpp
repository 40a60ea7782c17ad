// The selection's log lines and its routing, read back from a real log file.

#include "Source/MI/Model/MISelectionLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "support/TestFolder.h"
#include "Zz/ZzUserCommandLog.h"

using namespace mi_test;

namespace {

// Checks what printing a selection or an object writes to the user command log, and which output
// routing a selection yields. The constructor points the log at a file in the fixture's folder,
// the tests build objects in the ModelTree tree and print them, and Lines() reads the file back.
// Printing appends, so Lines() returns all that the current test has logged so far, not only the
// last print. The routing tests compare the returned value and leave the log unread.
class MISelectionLogTest : public ModelTree {
protected:
  MISelectionLogTest() { ZzSetUserCommandsLogFileName(fFolder.File("commands.log").c_str()); }
  // The name is reset while fFolder still exists, since members are destroyed after this body.
  ~MISelectionLogTest() override { ZzSetUserCommandsLogFileName(nullptr); }

  // The logged texts, without the "USRCMD <time> : " head that carries the clock.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(fFolder.File("commands.log"));
    for (std::string line; std::getline(in, line);) {
      // Only the first " : " ends the head, so a later one stays in the text, as in "- Selection
      // (objects) : ". A line with no head is kept whole and still counts as an entry.
      const size_t head = line.find(" : ");
      lines.push_back(head == std::string::npos ? line : line.substr(head + 3));
    }
    return lines;
  }

  TestFolder fFolder{"mi-log"};
  VostObjCPtr<MIWSSelection> fSelection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
};

TEST_F(MISelectionLogTest, GoldenLinesForEachKind) {
  PrintSelection(fSelection.get());
  MIObject* clip = AddClip("Bass", fRoot.get(), 0, 0);
  MIObject* group = AddGroup("Drums", fRoot.get(), 0, 100);
  fSelection->addObject(clip, 1);
  fSelection->addObject(group, 1);
  PrintSelection(fSelection.get());
  auto slice = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  slice->setTimeSliceType();
  slice->addObject(clip, 1);
  slice->setStartTime(5000);
  // The end lies before the start here, yet the expected line reads from 1000 to 5000: the smaller
  // bound is printed first.
  slice->setEndxTime(1000);
  PrintSelection(slice.get());
  // Times are written in full, past 32 bits.
  slice->setEndxTime(int64_t{48000} * 3600 * 13);
  PrintSelection(slice.get());
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "- no selection",
                         "- Selection (objects) : ",
                         "-- Bass (audio clip)",
                         "-- Drums (group)",
                         "- Selection (slice) from 1000 to 5000 in",
                         "-- Bass (audio clip)",
                         "- Selection (slice) from 5000 to 2246400000 in",
                         "-- Bass (audio clip)",
                     }));
}

// Past the named objects, the rest of a large selection is one line of counts by kind, which
// the readers of the "-- " object lines skip; a selection just at the limit is named whole.
TEST_F(MISelectionLogTest, ObjectsPastTheNamedOnesAreCountedByKind) {
  const long named = static_cast<long>(kMILoggedSelectionObjects);
  for (long i = 0; i < named; ++i)
    fSelection->addObject(AddClip(("clip " + std::to_string(i)).c_str(), fRoot.get(), 0, i * 100), 1);
  PrintSelection(fSelection.get());
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), kMILoggedSelectionObjects + 1);
  EXPECT_EQ(lines.back(), "-- clip " + std::to_string(named - 1) + " (audio clip)");

  for (long i = 0; i < 3; ++i)
    fSelection->addObject(AddClip("late clip", fRoot.get(), 0, (named + i) * 100), 1);
  fSelection->addObject(AddGroup("late group", fRoot.get(), 0, (named + 3) * 100), 1);
  PrintSelection(fSelection.get());
  lines = Lines();
  // The first print left a heading and the named objects; the second adds the same again plus one
  // line of counts, hence 2 * (limit + 1) + 1.
  ASSERT_EQ(lines.size(), 2 * (kMILoggedSelectionObjects + 1) + 1);
  EXPECT_EQ(lines[kMILoggedSelectionObjects + 1], "- Selection (objects) : ");
  EXPECT_EQ(lines[lines.size() - 2], "-- clip " + std::to_string(named - 1) + " (audio clip)");
  // The group was added last but is counted first, so the kinds do not follow the order of
  // addition.
  EXPECT_EQ(lines.back(), "- and 4 more objects (1 group, 3 audio clip)");
}

TEST_F(MISelectionLogTest, TypeWordsCoverEveryCode) {
  // The index is the type code, so the order matters: 1 is a group, 4 an audio clip. Code 0 shares
  // its word with codes outside the table.
  const char* words[] = {"unknown type", "group",        "audio proc",       "tlc",       "audio clip",
                         "video clip",   "video effect", "video transition", "text clip", "midi clip"};
  for (int32_t type = 0; type < 10; ++type)
    EXPECT_STREQ(MITypeWordForLog(type), words[type]);
  EXPECT_STREQ(MITypeWordForLog(10), "unknown type");
  EXPECT_STREQ(MITypeWordForLog(-1), "unknown type");
}

TEST_F(MISelectionLogTest, NamesCannotForgeLinesAndLongTextsAreNotCut) {
  MIObject* clip = AddClip("evil\nUSRCMD x : Quit", fRoot.get(), 0, 0);
  PrintObject(clip);
  const std::string longPath(5000, 'p');
  LogUserCommandF("importing %s ", longPath.c_str());
  const std::vector<std::string> lines = Lines();
  // A newline let through from the name would make a third entry here.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "-- evil?USRCMD x : Quit (audio clip)");
  EXPECT_EQ(lines[1], "importing " + longPath + " ");
}

TEST_F(MISelectionLogTest, RoutingPrefersTheLowestStereoThenTheLowestMono) {
  struct Case {
    std::vector<MEVAORouting> routings;
    MEVAORouting expected;
  };
  // In the first row stereo 3 beats the lower mono 1; in the third, 7 beats 9 although 9 was added
  // first. An empty selection gives {0, true}.
  const Case cases[] = {
      {{{1, false}, {3, true}}, {3, true}},
      {{{4, false}, {2, false}}, {2, false}},
      {{{9, true}, {7, true}, {8, false}}, {7, true}},
      {{}, {0, true}},
  };
  for (const Case& c : cases) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    MIVPos v = 0;
    for (const MEVAORouting& routing : c.routings) {
      MIObject* clip = AddClip("clip", fRoot.get(), 0, v += 100);
      clip->WSObject()->SetVAORouting(routing);
      selection->addObject(clip, 1);
    }
    EXPECT_EQ(MIGetSelectionVAORouting(selection.get()), c.expected) << c.routings.size();
  }
}

TEST_F(MISelectionLogTest, OnlyTheOutermostObjectsRouteTheSelection) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
  group->WSObject()->SetVAORouting({5, false});
  MIObject* child = AddClip("child", group, 0, 0);
  // Stereo 1 would win if the child counted; with its group selected too, the group's mono 5 is
  // the answer.
  child->WSObject()->SetVAORouting({1, true});
  fSelection->addObject(group, 1);
  fSelection->addObject(child, 1);
  EXPECT_EQ(MIGetSelectionVAORouting(fSelection.get()), (MEVAORouting{5, false}));
}

}  // namespace
