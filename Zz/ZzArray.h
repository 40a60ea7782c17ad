#pragma once
// The engine's growable arrays. Both grow by 32 elements when an insertion finds them full
// and keep their fields public: several owners walk `data` up to `count` directly.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// An index at or past the count is a caller error: stop at once rather than read or write
// outside the buffer.
[[noreturn]] inline void ZzArrayIndexFault() {
  std::fputs("ZzArray: assertion failed: i < count\n", stderr);
  std::abort();
}

inline constexpr int32_t kZzArrayGrowBy = 32;

// What both arrays share: the public fields, the search and the walk over the items.
template <class T>
class ZzArrayBase {
public:
  T* data = nullptr;
  int32_t count = 0;
  int32_t _max = 0;

  long CountItems() const { return count; }

  // The index of the first element equal to item, or -1.
  long IndexOf(const T& item) const {
    for (int32_t i = 0; i < count; ++i) {
      if (data[i] == item)
        return i;
    }
    return -1;
  }

  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }

protected:
  ZzArrayBase() = default;
  ~ZzArrayBase() = default;

  void CheckIndex(long i) const {
    if (i < 0 || i >= count)
      ZzArrayIndexFault();
  }
};

template <class T>
class ZzArray : public ZzArrayBase<T> {
public:
  using ZzArrayBase<T>::data;
  using ZzArrayBase<T>::count;
  using ZzArrayBase<T>::_max;

  ZzArray() = default;
  explicit ZzArray(long capacity) { SetSize(capacity); }
  ZzArray(const ZzArray& other) { CopyFrom(other); }
  ZzArray(ZzArray&& other) noexcept { TakeFrom(other); }
  ~ZzArray() { delete[] data; }

  ZzArray& operator=(const ZzArray& other) {
    if (this != &other) {
      SetSize(0);
      CopyFrom(other);
    }
    return *this;
  }

  ZzArray& operator=(ZzArray&& other) noexcept {
    if (this != &other) {
      delete[] data;
      TakeFrom(other);
    }
    return *this;
  }

  // Sets the capacity to exactly n; elements past n are dropped.
  void SetSize(long n) {
    if (n < 0 || n > INT32_MAX)
      ZzArrayIndexFault();
    const auto newMax = static_cast<int32_t>(n);
    const int32_t kept = count < newMax ? count : newMax;
    T* newData = newMax == 0 ? nullptr : new T[newMax]();
    for (int32_t i = 0; i < kept; ++i)
      newData[i] = std::move(data[i]);
    delete[] data;
    data = newData;
    count = kept;
    _max = newMax;
  }

  // Inserts before index; index == count appends.
  void InsertItem(T item, long index) {
    if (index < 0 || index > count)
      ZzArrayIndexFault();
    if (count == _max)
      SetSize(static_cast<long>(count) + kZzArrayGrowBy);
    for (long i = count; i > index; --i)
      data[i] = std::move(data[i - 1]);
    data[index] = std::move(item);
    ++count;
  }

  void AddItem(T item) { InsertItem(std::move(item), count); }

  // Removes the element at index; later elements move down by one.
  void RemoveItem(long index) {
    CheckIndex(index);
    for (long i = index; i + 1 < count; ++i)
      data[i] = std::move(data[i + 1]);
    data[count - 1] = T();
    --count;
  }

  // Empties the array and keeps its capacity.
  void RemoveAll() {
    for (int32_t i = 0; i < count; ++i)
      data[i] = T();
    count = 0;
  }

  long GetCapacity() const { return _max; }

  T& operator[](long i) {
    CheckIndex(i);
    return data[i];
  }
  const T& operator[](long i) const {
    CheckIndex(i);
    return data[i];
  }
  T& GetItem(long i) { return (*this)[i]; }
  const T& GetItem(long i) const { return (*this)[i]; }

private:
  using ZzArrayBase<T>::CheckIndex;

  void CopyFrom(const ZzArray& other) {
    SetSize(other._max);
    for (int32_t i = 0; i < other.count; ++i)
      data[i] = other.data[i];
    count = other.count;
  }

  void TakeFrom(ZzArray& other) {
    data = std::exchange(other.data, nullptr);
    count = std::exchange(other.count, 0);
    _max = std::exchange(other._max, 0);
  }
};

// An array of pointers whose buffer moves as raw memory. With Owning = true the array owns
// the pointed-to objects: it deletes them when they are removed and when it is destroyed.
template <class T, bool Owning>
class ZzPtrArray : public ZzArrayBase<T> {
  static_assert(std::is_pointer_v<T>, "ZzPtrArray holds pointers");

public:
  using ZzArrayBase<T>::data;
  using ZzArrayBase<T>::count;
  using ZzArrayBase<T>::_max;

  ZzPtrArray() = default;
  explicit ZzPtrArray(long capacity) { SetSize(capacity); }
  ZzPtrArray(const ZzPtrArray&) = delete;
  ZzPtrArray& operator=(const ZzPtrArray&) = delete;
  ~ZzPtrArray() {
    DeleteOwned(0, count);
    std::free(data);
  }

  // Sets the capacity to exactly n. Pointers cut off by a smaller size are deleted when
  // the array owns them.
  void SetSize(long n) {
    if (n < 0 || n > INT32_MAX)
      ZzArrayIndexFault();
    const auto newMax = static_cast<int32_t>(n);
    if (count > newMax) {
      DeleteOwned(newMax, count);
      count = newMax;
    }
    Reallocate(newMax);
  }

  void InsertItem(T item, long index) {
    if (index < 0 || index > count)
      ZzArrayIndexFault();
    if (count == _max) {
      if (count > INT32_MAX - kZzArrayGrowBy)
        throw std::bad_alloc();
      Reallocate(count + kZzArrayGrowBy);
    }
    std::memmove(data + index + 1, data + index, static_cast<size_t>(count - index) * sizeof(T));
    data[index] = item;
    ++count;
  }

  void AddItem(T item) { InsertItem(item, count); }

  // Takes the pointer at index out of the array without deleting what it points to.
  T DetachItem(long index) {
    CheckIndex(index);
    T item = data[index];
    std::memmove(data + index, data + index + 1,
                 static_cast<size_t>(count - index - 1) * sizeof(T));
    --count;
    return item;
  }

  // Takes the pointers at the given indexes (ascending, distinct) out in one pass, without
  // deleting what they point to: the order of the others is kept.
  void DetachItems(const long* indexes, long n) {
    if (n <= 0)
      return;
    for (long k = 0; k < n; ++k) {
      CheckIndex(indexes[k]);
      if (k > 0 && indexes[k] <= indexes[k - 1])
        ZzArrayIndexFault();
    }
    long write = indexes[0];
    long next = 0;
    for (long read = indexes[0]; read < count; ++read) {
      if (next < n && indexes[next] == read) {
        ++next;
        continue;
      }
      data[write++] = data[read];
    }
    count = static_cast<int32_t>(write);
  }

  // Inserts the items in one pass, each at the index it has in the resulting array
  // (ascending, distinct, below the count plus n): the order of the others is kept.
  void InsertItems(const std::pair<long, T>* placed, long n) {
    if (n <= 0)
      return;
    if (n > INT32_MAX - count)
      throw std::bad_alloc();
    const long total = count + n;
    for (long k = 0; k < n; ++k) {
      if (placed[k].first < 0 || placed[k].first >= total || (k > 0 && placed[k].first <= placed[k - 1].first))
        ZzArrayIndexFault();
    }
    if (total > _max)
      Reallocate(static_cast<int32_t>(total));
    // From the end backwards, so that no pointer is overwritten before it has moved.
    long read = count - 1;
    long next = n - 1;
    for (long write = total - 1; write >= 0 && next >= 0; --write) {
      if (placed[next].first == write)
        data[write] = placed[next--].second;
      else
        data[write] = data[read--];
    }
    count = static_cast<int32_t>(total);
  }

  // Removes the pointer at index, deleting its object when the array owns it.
  void RemoveItem(long index) {
    T item = DetachItem(index);
    if constexpr (Owning)
      delete item;
  }

  void RemoveAll() {
    DeleteOwned(0, count);
    count = 0;
  }

  T& operator[](long i) {
    CheckIndex(i);
    return data[i];
  }
  T operator[](long i) const {
    CheckIndex(i);
    return data[i];
  }
  T GetItem(long i) const { return (*this)[i]; }

private:
  using ZzArrayBase<T>::CheckIndex;

  // Moves the kept pointers into a buffer of newMax slots (newMax >= count).
  void Reallocate(int32_t newMax) {
    T* newData = nullptr;
    if (newMax > 0) {
      newData = static_cast<T*>(std::calloc(static_cast<size_t>(newMax), sizeof(T)));
      if (newData == nullptr)
        throw std::bad_alloc();
      if (count > 0)
        std::memcpy(newData, data, static_cast<size_t>(count) * sizeof(T));
    }
    std::free(data);
    data = newData;
    _max = newMax;
  }

  void DeleteOwned(int32_t from, int32_t to) {
    if constexpr (Owning) {
      for (int32_t i = from; i < to; ++i)
        delete data[i];
    }
  }
};
