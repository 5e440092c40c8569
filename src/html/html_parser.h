// HtmlParser: walks an HTML text from one tag to the next and rewrites tags in place.
//
// It knows nothing of HTML beyond "<", ">", the space and the two quote characters: comments,
// scripts and entities get no special treatment. A tag is a "<" followed, somewhere later, by a
// ">"; the first ">" at or after the "<" closes it. After a tag the search resumes one byte after
// that tag's "<" (not after its ">"), so a "<" inside a tag's markup starts a second, overlapping
// tag on the next step.
//
// Changing the current tag's Params rewrites that tag in Source at once: the bytes between its
// brackets become the tag's Markup (name and parameters separated by single spaces). Tags that
// are never changed stay byte for byte as they were. The text is held in a gap buffer kept at
// the current tag, so a rewrite costs about the size of the tag, not of the page.
//
// Overlapping tags. Every "<" between one ">" and the next opens a tag that ends at that same
// ">", so a run of k such "<" over n bytes yields k tags of up to n bytes each. The scanner
// therefore never copies or splits a whole tag up front. A step only finds the brackets; the
// name's extent and the tests on it come from searches that remember their last answer (tags of
// one run share the end of their names); the parameters are split when first asked for, and the
// split of one tag is kept and shared: splitting resumes from a parameter boundary, and once it
// reaches a boundary that an earlier tag of the run already passed, the rest is that tag's rest.
// Params::VisitEach then hands a caller's rule only the parameters it has not met before: a
// text the rule has seen gets its remembered outcome, and a shared rest that the rule left
// unchanged under an earlier tag is passed over. A scan of such a run costs about its length.
//
// Positions reported by the accessors are 1-based byte positions, 0 meaning "none".
// Nothing here throws except on memory exhaustion. Not copyable (the tag refers back to it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/gap_buffer.h"
#include "html/tag.h"

namespace scoop::html {

class HtmlParser {
 public:
  HtmlParser();
  HtmlParser(const HtmlParser&) = delete;
  HtmlParser& operator=(const HtmlParser&) = delete;

  // The text with every change made so far.
  std::string Source() const { return text_.Str(); }
  // Hands the text with every change over without copying it; the parser is left as after
  // SetSource("").
  std::string TakeSource();
  // Stores the text and restarts the scan: no current tag, empty TextBefore.
  void SetSource(std::string source);

  // Advances to the next tag; true when one was found, false at the end (and for an empty text).
  bool NextTag();

  // The current tag, or null when there is none (before the first step and after the last).
  // The same object serves every step and is owned by the parser.
  html::Tag* Tag() { return tag_start_ != 0 ? tag_.get() : nullptr; }

  // The text run before the current tag; after the last tag, the text that follows it.
  // Cut from the text when asked for: a rewrite only touches the tag, never the run before it.
  std::string TextBefore() const;

  int64_t Position() const { return position_; }
  int64_t TagStart() const { return tag_start_; }
  int64_t TagLength() const { return tag_length_; }
  int64_t TextStart() const { return text_start_; }

 private:
  friend class html::Tag;
  friend class html::Params;

  static constexpr int kRules = 32;
  static constexpr int32_t kEnd = -1;  // the node after the last parameter

  // One step of a parameter split: the split state "no quote open, next parameter starts at
  // `at`" (spaces already skipped), the parameter read from there (trimmed; empty when
  // first == last, when it is dropped) and the state after it.
  struct SplitNode {
    size_t at;
    size_t first;
    size_t last;
    int32_t next;         // index in nodes_, or kEnd
    int32_t same_bucket;  // the next node of the same bucket of node_at_, or kEnd
    uint32_t count;       // parameters from this node to the end
    uint32_t settled;     // rules under which every parameter from here on was visited unchanged
    bool tight;           // from here on, parameters separated by single spaces, nothing else
  };

  // A search that remembers its last answer: no byte it looks for lies in [from, at), and `at`
  // is the first one at or after `from` (or the limit). Queries that move forward within a run
  // answer at once.
  struct Memo {
    uint64_t version = ~uint64_t{0};
    size_t limit = 0;
    size_t from = 0;
    size_t at = 0;
    bool Answers(uint64_t v, size_t lim, size_t f) const {
      return version == v && limit == lim && from <= f && f <= at;
    }
  };

  // Where a name test last looked: the last occurrence of `word` in [from, name_end) (or none).
  struct NameSearch {
    uint64_t version = ~uint64_t{0};
    std::string word;
    size_t name_end = 0;
    size_t from = 0;
    size_t hit = 0;
    bool found = false;
  };

  // Writes the current tag's Markup back between its brackets.
  void TagChanged();
  // 1-based position of the first byte c at or after from (1-based), or 0.
  int64_t FindFrom(char c, int64_t from) const;
  // The same for ">", remembering the last answer: a scan that steps tag by tag asks for the
  // same ">" again from every "<" before it, which would otherwise rescan the same bytes.
  int64_t FindClose(int64_t from);

  // The current tag's markup as 0-based positions: [MarkupBegin(), MarkupEnd()).
  size_t MarkupBegin() const { return static_cast<size_t>(tag_start_); }
  size_t MarkupEnd() const { return static_cast<size_t>(tag_start_ + tag_length_ - 2); }
  // End of the current tag's name: its first space, or MarkupEnd().
  size_t NameEnd();
  // First byte at or after from, before limit, that is not a space (or limit).
  size_t SkipSpaces(size_t from, size_t limit);

  // What the current tag (see Tag and Params) reads.
  std::string NameText();
  bool NameContains(std::string_view lower_word);
  bool NameIs(std::string_view lower_word);
  int ParamCount();
  std::string ParamText(int index);
  bool ParamEquals(int index, std::string_view value);
  void VisitParams(int rule, const std::function<void(int)>& visit);
  int LastParamWhere(int query, const std::function<bool(const std::string&)>& matches);
  // What the current visit did (see VisitParams).
  void NotePut(int index, const std::string& value);
  void NoteMaterialized() { visit_clean_ = false; }
  // The node of the index-th parameter (index < ParamCount()).
  const SplitNode& ParamNode(int index);
  // The bytes [first, last) of the current tag as it was read: from the text, or after the tag
  // has been rewritten, from the copy taken before.
  std::string_view Bytes(size_t first, size_t last);
  // The rebuilt markup: name, then " " + each parameter (replaced ones as replaced).
  std::string RebuiltMarkup();
  // Whether the current markup is exactly its rebuilt form (name, then " " + each parameter).
  bool MarkupTight();

  // Splits the current tag's parameters (once per step) and returns its first node.
  int32_t Head();
  // Puts the cursor on the first parameter.
  void ResetCursor();
  // The node for split state `at`, splitting from there until a known node or the end.
  int32_t SplitFrom(size_t at, size_t end);
  // Forgets the splits when the text changed or the run of overlapping tags ended.
  void PrepareSplits(size_t begin, size_t end);
  // After a visit that changed nothing: the parameters visited under each rule asked for are
  // settled under it.
  void SettleVisit();

  GapBuffer text_;
  std::unique_ptr<html::Tag> tag_;
  int64_t position_ = 0;
  int64_t tag_start_ = 0;
  int64_t tag_length_ = 0;
  int64_t text_start_ = 0;
  int64_t text_end_ = -1;  // TextBefore is empty while text_end_ < text_start_

  // Counts the rewrites; every memory of the text below holds the version it was taken at.
  uint64_t version_ = 0;

  // No ">" lies in [close_from_, close_at_); close_at_ is the first one at or after close_from_,
  // or 0 when there is none up to the end. Valid only while close_valid_.
  bool close_valid_ = false;
  int64_t close_from_ = 0;
  int64_t close_at_ = 0;

  Memo name_space_;   // first space (the end of names)
  Memo param_space_;  // end of a run of spaces
  std::vector<NameSearch> name_searches_;
  Memo name_trail_;  // start of the blanks that end a name (searching backwards: at <= from)

  // The splits of the current run of overlapping tags: all of them end at splits_end_.
  uint64_t splits_version_ = ~uint64_t{0};
  size_t splits_begin_ = 0;
  size_t splits_end_ = 0;
  std::vector<SplitNode> nodes_;
  // The nodes by position: bucket (position - splits_begin_) / kBucketBytes holds the first of
  // a chain of nodes (linked by same_bucket) starting in those bytes, or kEnd. Parameters take
  // at least two bytes each, so a chain holds a few nodes at most, and the index costs a
  // fraction of a byte per byte of the tag.
  static constexpr size_t kBucketBytes = 8;
  std::vector<int32_t> node_at_;
  std::vector<int32_t> path_;  // scratch for SplitFrom

  // The current step's reading.
  bool head_known_ = false;
  int32_t head_ = kEnd;
  int cursor_index_ = 0;  // the cursor_index_-th parameter of the tag is in cursor_node_
  int32_t cursor_node_ = kEnd;
  uint32_t asked_rules_ = 0;

  // The current tag's markup as it was before this step rewrote it (the nodes point into it).
  bool snapshot_active_ = false;
  size_t snapshot_base_ = 0;
  std::string snapshot_;

  // Per rule, the outcome for each parameter text it was handed: the value it Put, or none.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Outcomes =
      std::unordered_map<std::string, std::optional<std::string>, TextHash, std::equal_to<>>;
  std::unordered_map<int, Outcomes> outcomes_;
  // Per query, for each node of the current splits: the last matching node from there on
  // (kEnd for none), or kUnknown.
  static constexpr int32_t kUnknown = -2;
  std::unordered_map<int, std::vector<int32_t>> last_match_;
  uint64_t last_match_generation_ = 0;
  uint64_t splits_generation_ = 0;
  // The parameter being visited, what was Put there, and whether the visit kept to the rules.
  int visit_index_ = -1;
  std::optional<std::string> visit_put_;
  bool visit_clean_ = true;
  bool visit_memo_ = true;  // the outcome of the parameter being visited is remembered
  static constexpr size_t kMemoBytes = 64 * 1024;
};

}  // namespace scoop::html
