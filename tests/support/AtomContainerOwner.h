#pragma once
// An atom container a test owns for its scope, and its flattened bytes.

#include <cstdint>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"

struct AtomContainerOwner {
  AtomContainerOwner() { QTNewAtomContainer(&c); }
  ~AtomContainerOwner() { QTDisposeAtomContainer(c); }
  AtomContainerOwner(const AtomContainerOwner&) = delete;
  AtomContainerOwner& operator=(const AtomContainerOwner&) = delete;
  std::vector<uint8_t> Flat() const {
    std::vector<uint8_t> out;
    QTFlattenAtomContainer(c, &out);
    return out;
  }
  QTAtomContainer c = nullptr;
};
