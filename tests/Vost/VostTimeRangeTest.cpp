// Merging one range into a list of time ranges.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Source/Vost/VostTimeRange.h"

namespace {

using Spans = std::vector<std::pair<VostTime, VostTime>>;

// Links the spans in the order given and merges nothing. An empty list of spans gives a null head.
VostTimeRange* MakeList(const Spans& spans) {
  VostTimeRange* head = nullptr;
  // The slot to fill next: first the head itself, then the last range's fNext, so the first range
  // needs no special case.
  VostTimeRange** tail = &head;
  for (const auto& [start, end] : spans) {
    *tail = new VostTimeRange(start, end);
    tail = &(*tail)->fNext;
  }
  return head;
}

Spans SpansOf(const VostTimeRange* list) {
  Spans spans;
  for (const VostTimeRange* r = list; r != nullptr; r = r->fNext)
    spans.emplace_back(r->fStart, r->fEnd);
  return spans;
}

TEST(VostTimeRange, AddOneRangeToListCases) {
  struct Case {
    const char* what;
    Spans list;
    std::pair<VostTime, VostTime> added;
    Spans expected;
  };
  // Ranges that only touch are merged: {20, 25} joins {10, 20} as {10, 25}. The bridging case
  // closes the gap from 20 to 30, so three ranges become one.
  const Case cases[] = {
      {"apart, before", {{30, 40}}, {10, 20}, {{10, 20}, {30, 40}}},
      {"overlaps the second", {{10, 20}, {30, 40}}, {25, 35}, {{10, 20}, {25, 40}}},
      {"bridges both", {{10, 20}, {30, 40}}, {15, 35}, {{10, 40}}},
      {"inside", {{10, 20}}, {12, 18}, {{10, 20}}},
      {"covers", {{10, 20}}, {5, 30}, {{5, 30}}},
      {"touches an end", {{10, 20}}, {20, 25}, {{10, 25}}},
      {"apart, after", {{10, 20}}, {30, 40}, {{10, 20}, {30, 40}}},
      {"same start as the head goes after it", {{10, 20}, {50, 60}}, {10, 10}, {{10, 20}, {50, 60}}},
      {"into an empty list", {}, {1, 2}, {{1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VostTimeRange* list = MakeList(c.list);
    // The head can change, as when {10, 20} goes before {30, 40}, so the returned pointer must
    // replace the old one.
    list = VostTimeRange::AddOneRangeToList(list, new VostTimeRange(c.added.first, c.added.second));
    EXPECT_EQ(SpansOf(list), c.expected);
    delete list;
  }
}

// A destructor calling itself through fNext would need 200000 nested calls, enough to risk running
// out of stack. The test passes if the delete returns.
TEST(VostTimeRange, ALongListIsDeletedWithoutRecursion) {
  Spans spans;
  for (VostTime i = 0; i < 200000; ++i)
    spans.emplace_back(i * 10, i * 10 + 1);
  delete MakeList(spans);
}

}  // namespace
