// SortedObjectList: an ObjectList kept in the order its Compare gives, with a duplicates
// policy fixed at creation. Add and Insert both put an item at its sorted place; Put is not
// allowed. Find is a binary search for the first item not ordered before the key.
//
// Compare(a, b) is negative when a comes first, positive when b does, 0 when they are equal.
// An order that never reports equality lets a new item go after the ones it ties with, so
// Compare must give "a first" for a tie (the list always passes the stored item as a).
//
// Errors: EListError "Duplicate Object index" (policy kError), "Cannot <Put> an Object in a
// sorted list!", and the ObjectList errors.
#pragma once

#include "zip/object_list.h"

namespace scoop::zip {

enum class Duplicates {
  kIgnore = 0,  // an equal item is not inserted
  kAccept = 1,  // inserted before the first equal item
  kError = 2,   // inserting an equal item fails
};

template <typename T>
class SortedObjectList : public ObjectList<T> {
 public:
  explicit SortedObjectList(Duplicates duplicates, bool owns_items = true)
      : ObjectList<T>(owns_items), duplicates_(duplicates) {}

  Duplicates DuplicatesPolicy() const { return duplicates_; }

  void Put(int, T*) override { throw platform::EListError(kListSortedPut); }
  // Inserts at the sorted place; returns the index, or -1 when an equal item made the list
  // ignore it (an owning list does not take ownership then: the caller still owns the item).
  int Add(T* item) override {
    int index = 0;
    if (Find(KeyOf(item), &index)) {
      if (duplicates_ == Duplicates::kIgnore) return -1;
      if (duplicates_ == Duplicates::kError) throw platform::EListError(kListDuplicate);
    }
    ObjectList<T>::Insert(index, item);
    return index;
  }
  // The index is ignored: the item goes to its sorted place.
  void Insert(int, T* item) override { Add(item); }
  int IndexOf(const T* item) const override {
    int index = 0;
    if (Find(KeyOf(item), &index)) {
      for (int i = index; i < this->Count() && Compare(this->items_[i], KeyOf(item)) == 0; ++i) {
        if (this->items_[i] == item) return i;
      }
    }
    return ObjectList<T>::IndexOf(item);
  }

  // Whether an item equal to key exists; index receives its position, or where key would go.
  bool Find(const T* key, int* index) const {
    int low = 0;
    int high = this->Count();
    bool found = false;
    while (low < high) {
      int mid = low + (high - low) / 2;
      int c = Compare(this->items_[static_cast<size_t>(mid)], key);
      if (c < 0) {
        low = mid + 1;
      } else {
        if (c == 0) found = true;
        high = mid;
      }
    }
    *index = low;
    return found;
  }

 protected:
  virtual const T* KeyOf(const T* item) const { return item; }
  virtual int Compare(const T* a, const T* b) const = 0;

 private:
  Duplicates duplicates_;
};

}  // namespace scoop::zip
