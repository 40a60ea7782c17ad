#pragma once
// Marks over the places 0..n-1 of a list, counted in logarithmic time (a Fenwick tree):
// how many marked places lie before a place, and which place is the k-th unmarked one.
// What turns many list edits made one after another into the places a single pass needs.

#include <cstddef>
#include <vector>

class MIPlaceCounter {
public:
  explicit MIPlaceCounter(long places) : fTree(static_cast<size_t>(places) + 1, 0) {}

  long places() const { return static_cast<long>(fTree.size()) - 1; }

  void mark(long place) {
    for (long i = place + 1; i <= places(); i += i & -i)
      ++fTree[static_cast<size_t>(i)];
  }

  void unmark(long place) {
    for (long i = place + 1; i <= places(); i += i & -i)
      --fTree[static_cast<size_t>(i)];
  }

  // The marked places below `place`.
  long markedBefore(long place) const {
    long marked = 0;
    for (long i = place; i > 0; i -= i & -i)
      marked += fTree[static_cast<size_t>(i)];
    return marked;
  }

  // The place of the unmarked place of rank k (from 0), or places() when there are fewer.
  long unmarkedAt(long k) const {
    long step = 1;
    while (step * 2 <= places())
      step *= 2;
    long place = 0;
    long left = k + 1;
    for (; step > 0; step /= 2) {
      const long next = place + step;
      if (next > places())
        continue;
      const long unmarked = step - fTree[static_cast<size_t>(next)];
      if (unmarked < left) {
        place = next;
        left -= unmarked;
      }
    }
    return place;
  }

private:
  std::vector<long> fTree;
};
