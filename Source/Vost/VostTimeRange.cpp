#include "Source/Vost/VostTimeRange.h"

#include <algorithm>

namespace {

bool Inside(VostTime time, const VostTimeRange& range) {
  return range.fStart <= time && time <= range.fEnd;
}

// Extends `into` by `other` when they touch or overlap; false when they are apart.
bool Absorb(VostTimeRange& into, const VostTimeRange& other) {
  const bool touches = Inside(into.fStart, other) || Inside(into.fEnd, other) ||
                       (into.fStart <= other.fStart && other.fEnd <= into.fEnd);
  if (!touches)
    return false;
  into.fStart = std::min(into.fStart, other.fStart);
  into.fEnd = std::max(into.fEnd, other.fEnd);
  return true;
}

}  // namespace

VostTimeRange::~VostTimeRange() {
  VostTimeRange* next = fNext;
  while (next != nullptr) {
    VostTimeRange* after = next->fNext;
    next->fNext = nullptr;
    delete next;
    next = after;
  }
}

VostTimeRange* VostTimeRange::AddOneRangeToList(VostTimeRange* list, VostTimeRange* range) {
  if (list == nullptr)
    return range;
  if (!MergeInto(list, *range))
    return LinkByStart(list, range);
  delete range;
  FoldList(list);
  return list;
}

bool VostTimeRange::MergeInto(VostTimeRange* list, const VostTimeRange& range) {
  bool merged = false;
  for (VostTimeRange* r = list; r != nullptr; r = r->fNext)
    merged = Absorb(*r, range) || merged;
  return merged;
}

// Every later range that now touches an earlier one is absorbed into it and deleted.
void VostTimeRange::FoldList(VostTimeRange* list) {
  for (VostTimeRange* a = list; a != nullptr; a = a->fNext) {
    VostTimeRange* before = a;
    while (before->fNext != nullptr) {
      VostTimeRange* b = before->fNext;
      if (!Absorb(*a, *b)) {
        before = b;
        continue;
      }
      before->fNext = b->fNext;
      b->fNext = nullptr;
      delete b;
    }
  }
}

// Before the head when it starts earlier; otherwise after the last range that starts
// earlier than it, so a range with the head's start goes after the head.
VostTimeRange* VostTimeRange::LinkByStart(VostTimeRange* list, VostTimeRange* range) {
  if (range->fStart < list->fStart) {
    range->fNext = list;
    return range;
  }
  VostTimeRange* after = list;
  while (after->fNext != nullptr && after->fNext->fStart < range->fStart)
    after = after->fNext;
  range->fNext = after->fNext;
  after->fNext = range;
  return list;
}
