// Params: the attribute list of a tag, one string per attribute exactly as written
// (src='a.gif', width=10, nowrap, a lone /).
//
// Every modification (replacing, adding, inserting or deleting an item, clearing a non-empty
// list) tells the owning tag, so that a change of the scanner's current tag rewrites it in the
// scanner's text at once. A list without an owner is a plain list.
//
// For the scanner's current tag the items are not copied out of the text until someone reads
// them: overlapping tags share most of their bytes, and splitting and copying each of them whole
// would cost the square of the page. Reading an item gives a fresh string; an index outside the
// list throws EStringListError "List index out of bounds (%d)".
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/string_list.h"

namespace scoop::html {

class Tag;
class HtmlParser;

class Params {
 public:
  // tag is not owned; it may be null.
  explicit Params(Tag* tag = nullptr) : tag_(tag) {}
  Params(const Params&) = delete;
  Params& operator=(const Params&) = delete;

  Tag* OwnerTag() const { return tag_; }
  void SetOwnerTag(Tag* tag) { tag_ = tag; }

  int Count() const;
  bool Empty() const { return Count() == 0; }
  std::string operator[](int index) const;
  std::string Get(int index) const { return (*this)[index]; }
  // Every item in order.
  std::vector<std::string> Items() const;

  void Put(int index, std::string value);
  int Add(std::string value);
  void Insert(int index, std::string value);
  void Delete(int index);
  // Deletes every item that satisfies matches, as one change (the tag is rewritten once);
  // returns how many went. Costs one pass over the list, however many go.
  int DeleteWhere(const std::function<bool(const std::string&)>& matches);
  void Clear();

  // Calls visit(i) for the parameters i in order, for a caller that applies one rule to each
  // parameter on its own. The rule must read only params[i], may only Put at index i, and its
  // outcome must depend on nothing but that parameter's text (and inputs that stay fixed for the
  // whole scan), with side effects that are harmless to repeat. `rule` names it: a number from 0
  // to 31, the same for the same rule throughout one scan.
  //
  // On the scanner's current tag, parameters are then not always handed to visit: one whose
  // text the rule has already seen gets the same outcome again (the same Put, or none), and the
  // parameters that an earlier overlapping tag shares and that the rule left unchanged there are
  // passed over. On any other list every parameter is visited.
  void VisitEach(int rule, const std::function<void(int)>& visit);

  // The index of the last parameter whose text satisfies matches, or -1. matches must depend on
  // nothing but the text; `query` names it like a rule does (0 to 31, its own numbering). On
  // the scanner's current tag the answer for a rest shared with an earlier overlapping tag is
  // remembered, so asking every tag of a run costs about the run's length.
  int LastIndexWhere(int query, const std::function<bool(const std::string&)>& matches);

 private:
  friend class Tag;
  friend class HtmlParser;
  // Whether the items still live in the scanner's text.
  bool Lazy() const;
  // Copies the items out of the text, so the list no longer depends on it.
  void Materialize();
  void CheckIndex(int index) const;
  void Changed(bool content_changed);

  Tag* tag_;
  platform::StringList items_;  // the items, unless Lazy()
  // While Lazy(): the items replaced by Put, by index in increasing order.
  std::vector<std::pair<int, std::string>> replaced_;
  const std::string* Replaced(int index) const;
};

}  // namespace scoop::html
