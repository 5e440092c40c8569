// Errors raised by the document tree.
#pragma once

#include "platform/errors.h"

namespace scoop::tree {

// "Invalid index" from DocTreeNodes::Item.
class ETreeViewError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// "Unable to insert an item": the presentation could not take a new row.
class EOutOfResources : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

inline constexpr char kSInsertError[] = "Unable to insert an item";

}  // namespace scoop::tree
