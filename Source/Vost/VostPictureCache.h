#pragma once
// The pictures the working movie's original track has made, kept by file position and
// track time, bounded by bytes: a new picture pushes out the least recently used ones until
// the kept pictures fit the limit again.
//
// Pictures are shared (QTImage): dropping one here drops only the cache's share, so a
// picture handed out stays whole for as long as its holder keeps it. Not thread-safe: the
// working movie's pictures are asked for on the interface thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <utility>

#include "Platform/Movie/QTImage.h"

class VostPictureCache {
public:
  // 64 MiB: about forty pictures of the largest working size.
  static constexpr size_t kDefaultLimit = size_t(64) << 20;

  explicit VostPictureCache(size_t limit = kDefaultLimit) : fLimit(limit) {}

  // The picture kept for (position, time), made the most recently used; null when none.
  QTImage Find(long position, int64_t time);
  // Keeps a picture, pushing out the least recently used ones as needed. A picture larger
  // than the whole limit is not kept.
  void Insert(long position, int64_t time, const QTImage& picture);
  // Drops every picture of one file position.
  void ForgetPosition(long position);
  void Clear();

  // A smaller limit pushes out pictures at once.
  void SetLimit(size_t bytes);
  size_t GetLimit() const { return fLimit; }
  size_t GetBytes() const { return fBytes; }
  size_t GetCount() const { return fEntries.size(); }
  bool Contains(long position, int64_t time) const { return fIndex.count({position, time}) != 0; }

  // What a picture counts for against the limit: its pixels.
  static size_t BytesOf(const QTImage& picture) { return picture.Stride() * size_t(picture.Height()); }

private:
  using Key = std::pair<long, int64_t>;
  struct Entry {
    Key key;
    QTImage picture;
    size_t bytes = 0;
  };
  void Erase(std::list<Entry>::iterator at);
  void Trim(size_t limit);

  size_t fLimit;
  size_t fBytes = 0;
  // Most recently used first.
  std::list<Entry> fEntries;
  std::map<Key, std::list<Entry>::iterator> fIndex;
};
