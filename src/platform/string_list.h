// StringList: the ordered list of byte strings used for every list of the dialog and the
// archive writer. Duplicates are allowed; IndexOf compares without regard to ASCII letter case.
// Text() gives every item followed by CR LF; SetText splits at CR LF, lone CR and lone LF, and a
// break at the very end adds no empty item.
//
// Every modification ends with Changed(), which subclasses may override to observe edits.
// Index errors throw EStringListError "List index out of bounds (%d)".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scoop::platform {

class StringList {
 public:
  StringList() = default;
  StringList(std::initializer_list<std::string> items) : items_(items) {}
  StringList(const StringList&) = default;
  StringList& operator=(const StringList&) = default;
  virtual ~StringList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const std::string& operator[](int index) const;
  const std::string& Get(int index) const { return (*this)[index]; }
  void Put(int index, std::string value);

  int Add(std::string value);
  void Insert(int index, std::string value);
  void Delete(int index);
  void Clear();
  void Assign(const StringList& other);

  // Position of the first item equal to value without regard to ASCII letter case, or -1.
  int IndexOf(std::string_view value) const;
  bool Contains(std::string_view value) const { return IndexOf(value) >= 0; }

  std::string Text() const;
  void SetText(std::string_view text);

  const std::vector<std::string>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // Splits text into lines at CR LF, lone CR and lone LF; no empty line for a final break.
  static std::vector<std::string> SplitLines(std::string_view text);

 protected:
  virtual void Changed() {}

 private:
  void CheckIndex(int index, int limit) const;
  std::vector<std::string> items_;
};

}  // namespace scoop::platform
