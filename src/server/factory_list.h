// The server's class factories: a singly linked list, newest first, guarded by a
// multi-reader, single-writer lock. Lookups take the read lock; adding, removing and walking
// the list for registration take the write lock. The list does not own the factories.
#pragma once

#include <functional>
#include <shared_mutex>

#include "com/base.h"

namespace scoop::server {

class ObjectFactory;

class FactoryList {
 public:
  void Add(ObjectFactory* factory);
  void Remove(ObjectFactory* factory);
  // The factory of a class, or null.
  ObjectFactory* Find(const com::CLSID& clsid) const;
  // Calls visit for each factory, newest first, under the write lock. visit may throw; the
  // lock is released and the walk ends.
  void ForEach(const std::function<void(ObjectFactory*)>& visit);
  bool Empty() const;
  // The newest factory, or null (for taking them all down).
  ObjectFactory* First() const;

 private:
  mutable std::shared_mutex lock_;
  ObjectFactory* head_ = nullptr;
};

}  // namespace scoop::server
