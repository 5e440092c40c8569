/*
 * Keeps the factories on an intrusive list through each factory's next_ link, which FactoryList
 * reaches as ObjectFactory's friend.
 */
#include "server/factory_list.h"

#include <mutex>

#include "server/object_factory.h"

namespace scoop::server {

void FactoryList::Add(ObjectFactory* factory) {
  std::unique_lock guard(lock_);
  factory->next_ = head_;
  head_ = factory;
}

void FactoryList::Remove(ObjectFactory* factory) {
  std::unique_lock guard(lock_);
  // link points at the pointer to rewrite, head_ or the previous factory's next_, so removing the
  // head needs no special case; a factory not on the list is left untouched.
  for (ObjectFactory** link = &head_; *link != nullptr; link = &(*link)->next_) {
    if (*link == factory) {
      *link = factory->next_;
      factory->next_ = nullptr;
      return;
    }
  }
}

ObjectFactory* FactoryList::Find(const com::CLSID& clsid) const {
  std::shared_lock guard(lock_);
  for (ObjectFactory* f = head_; f != nullptr; f = f->next_) {
    if (f->ClassId() == clsid) return f;
  }
  return nullptr;
}

void FactoryList::ForEach(const std::function<void(ObjectFactory*)>& visit) {
  std::unique_lock guard(lock_);
  // visit runs under the write lock, so it must not call any method of this list on the same
  // thread.
  for (ObjectFactory* f = head_; f != nullptr; f = f->next_) visit(f);
}

bool FactoryList::Empty() const {
  std::shared_lock guard(lock_);
  return head_ == nullptr;
}

ObjectFactory* FactoryList::First() const {
  std::shared_lock guard(lock_);
  return head_;
}

}  // namespace scoop::server
