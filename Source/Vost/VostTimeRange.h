#pragma once
// One stretch of time in a singly linked list of stretches: where a part of the tree shows
// video. A range owns the rest of its list.

#include "Source/Vost/VostTime.h"

class VostTimeRange {
public:
  VostTimeRange(VostTime start, VostTime end) : fStart(start), fEnd(end) {}
  VostTimeRange(const VostTimeRange&) = delete;
  VostTimeRange& operator=(const VostTimeRange&) = delete;
  // Deletes the rest of the list (without recursing, however long it is).
  ~VostTimeRange();

  // Merges one range (whose own next must be null) into the list and returns the list's
  // head. The list takes the range: it is linked in, or deleted when it merged into
  // ranges of the list. Both ends of a range count as inside it for the merge, and a
  // merge always keeps the union of what it joins.
  static VostTimeRange* AddOneRangeToList(VostTimeRange* list, VostTimeRange* range);

  VostTime fStart;
  VostTime fEnd;
  VostTimeRange* fNext = nullptr;

private:
  static bool MergeInto(VostTimeRange* list, const VostTimeRange& range);
  static void FoldList(VostTimeRange* list);
  static VostTimeRange* LinkByStart(VostTimeRange* list, VostTimeRange* range);
};
