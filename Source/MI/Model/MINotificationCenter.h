#pragma once
// Named notifications of the interface, delivered synchronously on the thread that posts
// them (the GUI thread): the selection's "Selection Changed" and the like. The widgets
// forward them to their own signals; tests observe them directly.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Source/MI/Model/MINotificationNames.h"

class MINotificationCenter {
public:
  using Observer = std::function<void(const std::string& name, const void* object)>;

  // The center every part of the interface posts to.
  static MINotificationCenter& Default();

  // Observes one name (an empty name observes all); the token removes the observer.
  uint64_t addObserver(const std::string& name, Observer observer);
  void removeObserver(uint64_t token);
  // Calls the observers of the name in the order they were added. An observer may add or
  // remove observers; those added during a post see the next post.
  void post(const std::string& name, const void* object);

private:
  struct Entry {
    uint64_t token;
    std::string name;
    Observer observer;
  };
  std::vector<Entry> fEntries;
  uint64_t fNextToken = 1;
};

