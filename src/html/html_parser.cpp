#include "html/html_parser.h"

#include <algorithm>

#include "html/markup_split.h"

namespace scoop::html {

namespace {

constexpr char kOpen = '<';
constexpr char kClose = '>';

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

HtmlParser::HtmlParser() : tag_(std::make_unique<html::Tag>()) { SetSource(std::string()); }

void HtmlParser::SetSource(std::string source) {
  text_.Assign(std::move(source));
  ++version_;
  close_valid_ = false;
  position_ = 0;
  tag_->SetOnChange(nullptr);
  tag_->AttachTo(nullptr);
  tag_->SetOnChange([this] { TagChanged(); });
  tag_start_ = 0;
  tag_length_ = 0;
  text_start_ = 0;
  text_end_ = -1;
  head_known_ = false;
  asked_rules_ = 0;
  snapshot_active_ = false;
  snapshot_.clear();
  outcomes_.clear();
}

std::string HtmlParser::TakeSource() {
  std::string source = text_.Release();
  SetSource(std::string());
  return source;
}

std::string HtmlParser::TextBefore() const {
  if (text_end_ < text_start_) return {};
  return text_.Substr(static_cast<size_t>(text_start_ - 1),
                      static_cast<size_t>(text_end_ - text_start_ + 1));
}

int64_t HtmlParser::FindFrom(char c, int64_t from) const {
  size_t at = text_.Find(c, static_cast<size_t>(from - 1));
  return at == GapBuffer::kNpos ? 0 : static_cast<int64_t>(at) + 1;
}

int64_t HtmlParser::FindClose(int64_t from) {
  if (close_valid_ && from >= close_from_ && (close_at_ == 0 || from <= close_at_)) {
    return close_at_;
  }
  close_valid_ = true;
  close_from_ = from;
  close_at_ = FindFrom(kClose, from);
  return close_at_;
}

bool HtmlParser::NextTag() {
  SettleVisit();
  head_known_ = false;
  asked_rules_ = 0;
  snapshot_active_ = false;
  snapshot_.clear();

  const int64_t length = static_cast<int64_t>(text_.Size());
  if (length == 0) return false;
  if (tag_start_ != 0) ++position_;
  position_ = std::clamp<int64_t>(position_, 1, length);

  const int64_t lt = FindFrom(kOpen, position_);
  const int64_t first_close = FindClose(position_);
  int64_t gt = 0;
  if (lt != 0) gt = (first_close >= lt) ? first_close : FindClose(lt);
  const bool found = gt != 0;

  // A ">" before the next "<" closes the previous tag; the text run starts after it.
  const int64_t lt_or_end = lt != 0 ? lt : length + 1;
  text_start_ = (first_close != 0 && first_close < lt_or_end) ? first_close + 1 : position_;

  if (found) {
    position_ = lt;
    tag_start_ = lt;
    tag_length_ = gt - lt + 1;
    text_end_ = lt - 1;
  } else {
    position_ = length;
    tag_start_ = 0;
    tag_length_ = 1;
    text_end_ = length;
  }
  // The tag reads its name and parameters from the text when asked; attaching never writes back.
  tag_->AttachTo(found ? this : nullptr);
  return found;
}

void HtmlParser::TagChanged() {
  if (tag_start_ == 0) return;
  // Unchanged parameters in a tag already written in its rebuilt form: nothing to write, and
  // what is known about the text stays true.
  if (tag_->Lazy() && !tag_->content_changed_ && !snapshot_active_ && MarkupTight()) return;
  std::string markup;
  if (tag_->Lazy()) {
    // The tag keeps reading its parameters from a copy of its old markup, rather than
    // copying each of them out (a tag of a run can hold a great many).
    tag_->RawName();
    markup = RebuiltMarkup();
    if (!snapshot_active_) {
      snapshot_base_ = MarkupBegin();
      snapshot_ = text_.Substr(snapshot_base_, MarkupEnd() - snapshot_base_);
      snapshot_active_ = true;
    }
  } else {
    markup = tag_->Markup();
  }
  const int64_t new_length = static_cast<int64_t>(markup.size()) + 2;
  text_.Replace(static_cast<size_t>(tag_start_), static_cast<size_t>(tag_length_ - 2), markup);
  ++version_;
  if (text_start_ > tag_start_) text_start_ += new_length - tag_length_;
  tag_length_ = new_length;

  // The next search starts one byte after this "<"; the first ">" from there is either inside
  // the new markup (a rewritten value may hold one) or the tag's own closing bracket.
  const size_t inner = markup.find(kClose);
  close_valid_ = true;
  close_from_ = tag_start_ + 1;
  close_at_ = inner != std::string::npos ? tag_start_ + 1 + static_cast<int64_t>(inner)
                                         : tag_start_ + tag_length_ - 1;
}

// ---------------------------------------------------------------------------------------------
// Reading the current tag

size_t HtmlParser::NameEnd() {
  const size_t begin = MarkupBegin();
  const size_t end = MarkupEnd();
  if (!name_space_.Answers(version_, end, begin)) {
    const size_t at = text_.Find(markup::kSpace, begin, end);
    name_space_ = {version_, end, begin, at == GapBuffer::kNpos ? end : at};
  }
  return name_space_.at;
}

size_t HtmlParser::SkipSpaces(size_t from, size_t limit) {
  if (!param_space_.Answers(version_, limit, from)) {
    size_t at = from;
    while (at < limit && text_.At(at) == markup::kSpace) ++at;
    param_space_ = {version_, limit, from, at};
  }
  return param_space_.at;
}

std::string HtmlParser::NameText() {
  const size_t begin = MarkupBegin();
  return text_.Substr(begin, NameEnd() - begin);
}

bool HtmlParser::NameContains(std::string_view lower_word) {
  const size_t begin = MarkupBegin();
  const size_t name_end = NameEnd();
  if (lower_word.empty()) return true;
  if (name_end - begin < lower_word.size()) return false;

  // Tags of one run that share the end of their name have names that are suffixes of each
  // other: the last occurrence found in the longest one answers for all the others.
  auto search = std::find_if(name_searches_.begin(), name_searches_.end(),
                             [&](const NameSearch& s) { return s.word == lower_word; });
  if (search == name_searches_.end()) {
    name_searches_.push_back({});
    search = name_searches_.end() - 1;
    search->word = std::string(lower_word);
  }
  if (search->version != version_ || search->name_end != name_end || search->from > begin) {
    search->version = version_;
    search->name_end = name_end;
    search->from = begin;
    search->found = false;
    for (size_t at = name_end - lower_word.size() + 1; at-- > begin;) {
      size_t k = 0;
      while (k < lower_word.size() && LowerAscii(text_.At(at + k)) == lower_word[k]) ++k;
      if (k == lower_word.size()) {
        search->found = true;
        search->hit = at;
        break;
      }
    }
  }
  return search->found && search->hit >= begin;
}

bool HtmlParser::NameIs(std::string_view lower_word) {
  const size_t begin = MarkupBegin();
  const size_t name_end = NameEnd();
  // Leading blanks: the runs after different "<" never overlap, since "<" is not blank.
  size_t first = begin;
  while (first < name_end && markup::IsBlank(text_.At(first))) ++first;
  // Trailing blanks are shared by every tag with the same name end; remember where they start.
  if (!name_trail_.Answers(version_, name_end, begin) || name_trail_.from > begin) {
    size_t at = name_end;
    while (at > begin && markup::IsBlank(text_.At(at - 1))) --at;
    name_trail_ = {version_, name_end, begin, at};
  }
  const size_t last = std::max(name_trail_.at, first);
  if (last - first != lower_word.size()) return false;
  for (size_t k = 0; k < lower_word.size(); ++k) {
    if (LowerAscii(text_.At(first + k)) != lower_word[k]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Splitting the current tag's parameters

void HtmlParser::PrepareSplits(size_t begin, size_t end) {
  if (splits_version_ == version_ && splits_end_ == end && splits_begin_ <= begin) return;
  // Only the buckets of the old nodes are set: clearing them, rather than the whole index,
  // keeps a rewrite of a long tag from costing the index's size again and again.
  for (const SplitNode& node : nodes_) node_at_[(node.at - splits_begin_) / kBucketBytes] = kEnd;
  nodes_.clear();
  const size_t buckets = (end - begin) / kBucketBytes + 1;
  if (node_at_.size() < buckets) node_at_.resize(buckets, kEnd);
  splits_version_ = version_;
  splits_begin_ = begin;
  splits_end_ = end;
  ++splits_generation_;
}

int32_t HtmlParser::Head() {
  if (head_known_) return head_;
  const size_t end = MarkupEnd();
  const size_t name_end = NameEnd();
  head_ = kEnd;
  if (name_end < end) {
    const size_t at = SkipSpaces(name_end + 1, end);
    if (at < end) {
      PrepareSplits(MarkupBegin(), end);
      head_ = SplitFrom(at, end);
    }
  }
  head_known_ = true;
  ResetCursor();
  return head_;
}

void HtmlParser::ResetCursor() {
  cursor_index_ = 0;
  cursor_node_ = head_;
  while (cursor_node_ != kEnd && nodes_[cursor_node_].first == nodes_[cursor_node_].last) {
    cursor_node_ = nodes_[cursor_node_].next;
  }
}

int32_t HtmlParser::SplitFrom(size_t at, size_t end) {
  const std::string_view span = text_.View(at, end - at);
  auto byte = [span, at](size_t i) { return span[i - at]; };
  path_.clear();
  int32_t joined = kEnd;
  for (size_t q = at; q < end;) {
    int32_t& bucket = node_at_[(q - splits_begin_) / kBucketBytes];
    int32_t known = bucket;
    while (known != kEnd && nodes_[known].at != q) known = nodes_[known].same_bucket;
    if (known != kEnd) {
      joined = known;
      break;
    }
    const size_t stop = markup::ParameterEnd(span.data(), at, q, end);
    const size_t raw_end = stop < end ? stop + 1 : end;
    size_t first = q;
    size_t last = raw_end;
    while (first < last && markup::IsBlank(byte(first))) ++first;
    while (last > first && markup::IsBlank(byte(last - 1))) --last;
    const auto index = static_cast<int32_t>(nodes_.size());
    nodes_.push_back({q, first, last, kEnd, bucket, 0, 0, false});
    bucket = index;
    path_.push_back(index);
    q = raw_end < end ? SkipSpaces(raw_end, end) : end;
  }
  // Link the new nodes to what follows them, last first.
  int32_t next = joined;
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    SplitNode& node = nodes_[*it];
    const bool has_param = node.first < node.last;
    node.next = next;
    node.count = (next == kEnd ? 0 : nodes_[next].count) + (has_param ? 1 : 0);
    if (!has_param || node.first != node.at) {
      node.tight = false;
    } else if (next == kEnd) {
      node.tight = node.last == end;
    } else {
      node.tight = node.last + 1 == nodes_[next].at && byte(node.last) == markup::kSpace &&
                   nodes_[next].tight;
    }
    next = *it;
  }
  return path_.empty() ? joined : path_.front();
}

int HtmlParser::ParamCount() {
  const int32_t head = Head();
  return head == kEnd ? 0 : static_cast<int>(nodes_[head].count);
}

const HtmlParser::SplitNode& HtmlParser::ParamNode(int index) {
  Head();
  if (index < cursor_index_) ResetCursor();
  while (cursor_index_ < index) {
    do {
      cursor_node_ = nodes_[cursor_node_].next;
    } while (nodes_[cursor_node_].first == nodes_[cursor_node_].last);
    ++cursor_index_;
  }
  return nodes_[cursor_node_];
}

std::string_view HtmlParser::Bytes(size_t first, size_t last) {
  if (snapshot_active_) {
    return std::string_view(snapshot_).substr(first - snapshot_base_, last - first);
  }
  return text_.View(first, last - first);
}

std::string HtmlParser::ParamText(int index) {
  const SplitNode& node = ParamNode(index);
  return std::string(Bytes(node.first, node.last));
}

bool HtmlParser::ParamEquals(int index, std::string_view value) {
  const SplitNode& node = ParamNode(index);
  return Bytes(node.first, node.last) == value;
}

std::string HtmlParser::RebuiltMarkup() {
  const auto& replaced = tag_->params_.replaced_;
  size_t size = MarkupEnd() - MarkupBegin();
  for (const auto& item : replaced) size += item.second.size();
  std::string out;
  out.reserve(size);
  out += tag_->RawName();
  auto next_replaced = replaced.begin();
  int index = 0;
  for (int32_t n = Head(); n != kEnd; n = nodes_[n].next) {
    const SplitNode& node = nodes_[n];
    if (node.first == node.last) continue;
    out += markup::kSpace;
    if (next_replaced != replaced.end() && next_replaced->first == index) {
      out += next_replaced->second;
      ++next_replaced;
    } else {
      out += Bytes(node.first, node.last);
    }
    ++index;
  }
  return out;
}

void HtmlParser::NotePut(int index, const std::string& value) {
  if (visit_index_ < 0) return;
  if (index == visit_index_) {
    if (visit_memo_) visit_put_ = value;
  } else {
    visit_clean_ = false;
  }
}

void HtmlParser::VisitParams(int rule, const std::function<void(int)>& visit) {
  const uint32_t bit = uint32_t{1} << (static_cast<unsigned>(rule) % kRules);
  Outcomes& outcomes = outcomes_[rule];
  const auto& replaced = tag_->params_.replaced_;
  asked_rules_ |= bit;
  int index = 0;
  for (int32_t n = Head(); n != kEnd; n = nodes_[n].next) {
    const SplitNode node = nodes_[n];
    if (node.first == node.last) continue;
    // A settled rest is passed over, unless this tag has replaced one of its parameters.
    if ((node.settled & bit) != 0 && (replaced.empty() || replaced.back().first < index)) break;
    cursor_index_ = index;  // the rule reads and writes this parameter
    cursor_node_ = n;
    const std::string* value = tag_->params_.Replaced(index);
    const std::string_view text = value != nullptr ? *value : Bytes(node.first, node.last);
    // A long text is visited again rather than remembered: keeping it and its outcome would
    // cost more copies of it than the rule does.
    const bool memo = text.size() <= kMemoBytes;
    auto known = memo ? outcomes.find(text) : outcomes.end();
    if (known != outcomes.end()) {
      if (known->second.has_value()) tag_->params_.Put(index, *known->second);
    } else {
      std::string key = memo ? std::string(text) : std::string();
      visit_memo_ = memo;
      visit_index_ = index;
      visit_put_.reset();
      visit_clean_ = true;
      visit(index);
      visit_index_ = -1;
      if (!tag_->Lazy()) {
        // The rule changed the list itself: go on without any shortcut.
        for (int i = index + 1; i < tag_->params_.Count(); ++i) visit(i);
        return;
      }
      if (visit_clean_ && memo) outcomes.emplace(std::move(key), std::move(visit_put_));
    }
    ++index;
  }
}

int HtmlParser::LastParamWhere(int query, const std::function<bool(const std::string&)>& matches) {
  const int32_t head = Head();  // first: splitting may add nodes or start new splits
  if (last_match_generation_ != splits_generation_) {
    last_match_.clear();
    last_match_generation_ = splits_generation_;
  }
  std::vector<int32_t>& last = last_match_[query];
  if (last.size() < nodes_.size()) last.resize(nodes_.size(), kUnknown);
  // Walk to the first node whose answer is known, then fill the answers in backwards.
  path_.clear();
  int32_t n = head;
  while (n != kEnd && last[n] == kUnknown) {
    path_.push_back(n);
    n = nodes_[n].next;
  }
  int32_t found = n == kEnd ? kEnd : last[n];
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    const SplitNode& node = nodes_[*it];
    if (found == kEnd && node.first < node.last &&
        matches(std::string(Bytes(node.first, node.last)))) {
      found = *it;
    }
    last[*it] = found;
  }
  if (head == kEnd || (found = last[head]) == kEnd) return -1;
  // The caller reads that parameter next: put the cursor there.
  cursor_index_ = static_cast<int>(nodes_[head].count - nodes_[found].count);
  cursor_node_ = found;
  return cursor_index_;
}

void HtmlParser::SettleVisit() {
  if (tag_start_ == 0 || !head_known_ || asked_rules_ == 0 || !tag_->Lazy() ||
      tag_->content_changed_) {
    return;
  }
  for (int rule = 0; rule < kRules; ++rule) {
    const uint32_t bit = uint32_t{1} << rule;
    if ((asked_rules_ & bit) == 0) continue;
    for (int32_t n = head_; n != kEnd && (nodes_[n].settled & bit) == 0; n = nodes_[n].next) {
      nodes_[n].settled |= bit;
    }
  }
}

bool HtmlParser::MarkupTight() {
  const size_t end = MarkupEnd();
  const size_t name_end = NameEnd();
  if (name_end >= end) return true;
  const int32_t head = Head();
  return head != kEnd && nodes_[head].at == name_end + 1 && nodes_[head].tight;
}

}  // namespace scoop::html
