/*
 * Checks that the owner list behaves like a plain vector in which a removal takes the first equal
 * entry and the others keep their order. The main test applies the same appends and removals to
 * the list and to a std::vector, and ExpectSameAs compares the two along the way. A second test
 * removes owners that are absent. The clips are made-up addresses and must not be dereferenced.
 */
#include "Source/Vost/_ME/MEAudioClipOwnerList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Stand-ins for clips: the list only compares their addresses.
MEAudioClip* Clip(int n) { return n == 0 ? nullptr : reinterpret_cast<MEAudioClip*>(static_cast<uintptr_t>(16 * n)); }

// The list as a plain vector: the first equal entry goes and the later ones move down.
void ExpectSameAs(const MEAudioClipOwnerList& list, const std::vector<MEAudioClip*>& plain) {
  // Stops here when the sizes differ, so that the loop below does not ask for entries past the
  // end.
  ASSERT_EQ(list.Size(), static_cast<long>(plain.size()));
  EXPECT_EQ(list.Entries(), plain);
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(list.At(static_cast<long>(i)), plain[i]) << "at " << i;
}

TEST(MEAudioClipOwnerListTest, RemovalsFromEitherEndOrAtRandomKeepThePlainListsOrder) {
  struct Case {
    const char* order;
    int owners;
  };
  const Case cases[] = {{"first to last", 300}, {"last to first", 300}, {"scattered", 300}, {"repeated owners", 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    MEAudioClipOwnerList list;
    std::vector<MEAudioClip*> plain;
    const bool repeated = std::string(c.order) == "repeated owners";
    // The creator's empty entry first, then the clips (some twice, some empty, when repeated).
    for (int i = 0; i <= c.owners; ++i) {
      // With i % 7 the 91 entries share 7 values, 13 of each, the empty one included.
      MEAudioClip* owner = repeated ? Clip(i % 7) : Clip(i);
      list.Append(owner);
      plain.push_back(owner);
    }
    std::vector<MEAudioClip*> removals = plain;
    if (std::string(c.order) == "last to first") std::reverse(removals.begin(), removals.end());
    if (std::string(c.order) == "scattered" || repeated) {
      // A fixed seed gives the same shuffle on every run.
      unsigned state = 7;
      for (size_t i = removals.size(); i > 1; --i)
        std::swap(removals[i - 1], removals[(state = state * 1103515245u + 12345u) % i]);
    }
    for (size_t r = 0; r < removals.size(); ++r) {
      ASSERT_TRUE(list.RemoveFirst(removals[r]));
      plain.erase(std::find(plain.begin(), plain.end(), removals[r]));
      // Still true after a removal when an equal owner remains.
      EXPECT_EQ(list.Contains(removals[r]), std::find(plain.begin(), plain.end(), removals[r]) != plain.end());
      if (r % 17 == 0 || plain.size() < 5) ExpectSameAs(list, plain);
      // Owners added among the holes come last.
      if (r == removals.size() / 2) {
        // No other entry is Clip(1000), so removing it takes exactly this one.
        list.Append(Clip(1000));
        plain.push_back(Clip(1000));
        ExpectSameAs(list, plain);
        ASSERT_TRUE(list.RemoveFirst(Clip(1000)));
        plain.pop_back();
      }
    }
    ExpectSameAs(list, plain);
    EXPECT_FALSE(list.Contains(nullptr));
  }
}

TEST(MEAudioClipOwnerListTest, RemovingWhatIsNotThereChangesNothing) {
  MEAudioClipOwnerList list;
  list.Append(nullptr);
  list.Append(Clip(1));
  EXPECT_FALSE(list.RemoveFirst(Clip(2)));
  ASSERT_TRUE(list.RemoveFirst(nullptr));
  EXPECT_FALSE(list.RemoveFirst(nullptr));
  ExpectSameAs(list, {Clip(1)});
}

}  // namespace
