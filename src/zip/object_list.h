// ObjectList: a growable array of object pointers with an ownership flag fixed at creation.
// An owning list deletes its items when they are cleared or the list is destroyed; a list that
// only refers to its items never deletes them.
//
// Capacity grows by 4 while it is 4 or less, by 8 while it is 8 or less, then by 16; a
// capacity of 65535 or more is refused, so a list holds at most 65520 items.
//
// Errors: EListError "List index out of bounds (%d)" for a bad index, "List capacity out of
// bounds (%d)" beyond the limit, "tObject %s not in item list" from Neighbour.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "zip/zip_errors.h"

namespace scoop::zip {

template <typename T>
class ObjectList {
 public:
  static constexpr int kCapacityLimit = 65535;

  explicit ObjectList(bool owns_items = true) : owns_items_(owns_items) {}
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;
  virtual ~ObjectList() { ClearItems(); }

  bool OwnsItems() const { return owns_items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return capacity_; }

  T* Items(int index) const {
    if (index < 0 || index >= Count()) Error(index);
    return items_[static_cast<size_t>(index)];
  }
  T* operator[](int index) const { return Items(index); }

  // Replaces the item at index (freeing the old one when owned).
  virtual void Put(int index, T* item) {
    if (index < 0 || index >= Count()) Error(index);
    T*& slot = items_[static_cast<size_t>(index)];
    if (slot != item) {
      FreeItem(slot);
      slot = item;
    }
  }
  // Appends; returns the index, or -1 when the item was not taken.
  virtual int Add(T* item) {
    Insert(Count(), item);
    return Count() - 1;
  }
  // Appends an item the caller owns, to an owning list. The list takes it over only once it
  // holds it: an item it refuses (an error such as a full list, or a duplicate a sorted list
  // ignores) is freed with the pointer, never lost.
  int Adopt(std::unique_ptr<T> item) {
    int index = Add(item.get());
    if (index >= 0) item.release();
    return index;
  }
  // Removes every item (freeing them when owned).
  virtual void Clear() { ClearItems(); }
  // Index of this very item, or -1.
  virtual int IndexOf(const T* item) const {
    for (int i = 0; i < Count(); ++i) {
      if (items_[static_cast<size_t>(i)] == item) return i;
    }
    return -1;
  }
  virtual void Insert(int index, T* item) {
    if (index < 0 || index > Count()) Error(index);
    if (Count() == capacity_) Grow();
    items_.insert(items_.begin() + index, item);
  }

  T* First() const { return Count() == 0 ? nullptr : items_.front(); }
  T* Last() const { return Count() == 0 ? nullptr : items_.back(); }
  // The item after (next) or before the given one; nullptr at either end.
  T* Neighbour(const T* item, bool next) const {
    int at = ObjectList::IndexOf(item);
    if (at < 0) {
      throw platform::EListError(platform::FormatMessage(kListNotInList, ItemClassName()));
    }
    int other = next ? at + 1 : at - 1;
    return other >= 0 && other < Count() ? items_[static_cast<size_t>(other)] : nullptr;
  }

  // Takes the item at index out of the list without freeing it.
  T* Extract(int index) {
    T* item = Items(index);
    items_.erase(items_.begin() + index);
    return item;
  }
  // Removes (and frees, when owned) the item at index.
  void Delete(int index) { FreeItem(Extract(index)); }

 protected:
  [[noreturn]] virtual void Error(int index) const {
    throw platform::EListError(platform::FormatMessage(platform::kSListIndexError, index));
  }
  virtual void Grow() {
    int step = capacity_ <= 4 ? 4 : capacity_ <= 8 ? 8 : 16;
    int wanted = capacity_ + step;
    if (wanted >= kCapacityLimit)
      throw platform::EListError(platform::FormatMessage(kListCapacity, wanted));
    capacity_ = wanted;
    items_.reserve(static_cast<size_t>(capacity_));
  }
  virtual void FreeItem(T* item) {
    if (owns_items_) delete item;
  }
  virtual std::string ItemClassName() const { return "Object"; }

  std::vector<T*> items_;

 private:
  void ClearItems() {
    for (T* item : items_) FreeItem(item);
    items_.clear();
  }

  bool owns_items_;
  int capacity_ = 0;
};

}  // namespace scoop::zip
