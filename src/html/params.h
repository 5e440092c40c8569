// Params: the attribute list of the scanner's current tag, one string per attribute exactly as
// written (src='a.gif', width=10, nowrap, a lone /).
//
// It is a StringList whose change notification also tells the owning tag, so that replacing,
// adding or deleting an item (or clearing a non-empty list) rewrites the tag in the scanner's
// text at once. A list without an owner behaves as a plain StringList.
#pragma once

#include "platform/string_list.h"

namespace scoop::html {

class Tag;

class Params : public StringList {
 public:
  // tag is not owned; it may be null.
  explicit Params(Tag* tag = nullptr) : tag_(tag) {}
  Params(const Params&) = delete;
  Params& operator=(const Params&) = delete;

  Tag* OwnerTag() const { return tag_; }
  void SetOwnerTag(Tag* tag) { tag_ = tag; }

 protected:
  void Changed() override;

 private:
  Tag* tag_;
};

}  // namespace scoop::html
