/*
 * Implements the control tree: construction links each control into its parent's children and tab
 * order, destruction unlinks it, and size changes flow through SetBounds into Realign, which lays
 * aligned children out band by band and recurses into them. State setters end in Changed so an
 * attached view mirrors the model, and handlers run through the owning application's guard.
 * GroupBox's client area is defined here too.
 */
#include "ui/control.h"

#include <algorithm>

#include "platform/text.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/group_box.h"

namespace scoop::ui {

Control::Control(Control* parent, std::string name) : parent_(parent), name_(std::move(name)) {
  if (parent_ != nullptr) {
    // A new child's tab order is its index among the siblings, so creation order is the first tab
    // order.
    tab_order_ = static_cast<int>(parent_->children_.size());
    parent_->children_.push_back(this);
  }
}

// Each child's destructor removes itself from children_ through RemoveChild, which is what lets
// the loop below end.
Control::~Control() {
  view_.reset();
  while (!children_.empty()) delete children_.back();
  if (parent_ != nullptr) parent_->RemoveChild(this);
}

void Control::RemoveChild(Control* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  int order = child->tab_order_;
  children_.erase(it);
  // Closes the gap: removing order 1 from 0, 1, 2 turns the former 2 into 1.
  for (Control* sibling : children_) {
    if (sibling->tab_order_ > order) --sibling->tab_order_;
  }
}

Form* Control::OwnerForm() {
  for (Control* c = this; c != nullptr; c = c->parent_) {
    if (auto* form = dynamic_cast<Form*>(c)) return form;
  }
  return nullptr;
}

Application& Control::App() {
  Form* form = OwnerForm();
  // Controls without a form fall back to the process-wide application.
  return form != nullptr ? form->Owner() : Application::Default();
}

Control* Control::FindControl(std::string_view name) {
  // Depth-first, this control before its children, children in creation order; the first match
  // wins.
  if (platform::EqualsIgnoreCase(name_, name)) return this;
  for (Control* child : children_) {
    if (Control* found = child->FindControl(name)) return found;
  }
  return nullptr;
}

void Control::SetBounds(int left, int top, int width, int height) {
  Rect next{left, top, std::max(0, width), std::max(0, height)};
  // Only a change of size realigns the children, since their positions are relative to this
  // control; Changed runs before OnResize, so the view is current when the handler runs.
  if (next == bounds_) return;
  bool resized = next.width != bounds_.width || next.height != bounds_.height;
  bounds_ = next;
  if (resized) Realign();
  Changed();
  if (resized) Resized();
}

void Control::Resized() {
  if (OnResize) RunHandler([this] { OnResize(*this); });
}

Rect Control::ClientRect() const { return Rect{0, 0, bounds_.width, bounds_.height}; }

void Control::SetAlign(Align align) {
  if (align_ == align) return;
  align_ = align;
  if (parent_ != nullptr) parent_->Realign();
  Changed();
}

namespace {

// Takes a band off one side of area (kTop, kBottom, kLeft, kRight) as high (or wide) as the
// control's bounds and returns it; the band spans the area's whole other extent.
Rect TakeBand(Rect& area, Align side, const Rect& bounds) {
  bool down = side == Align::kTop || side == Align::kBottom;
  int Rect::*start = down ? &Rect::top : &Rect::left;
  int Rect::*extent = down ? &Rect::height : &Rect::width;
  int size = bounds.*extent;
  Rect band = area;
  band.*extent = size;
  // A bottom or right band is cut from the far end: area top 0, height 100 and a bottom band 20
  // high gives a band at top 80 and an area 80 high.
  if (side == Align::kBottom || side == Align::kRight) {
    band.*start = area.*start + area.*extent - size;
  } else {
    area.*start += size;
  }
  area.*extent -= size;
  return band;
}

}  // namespace

void Control::Realign() {
  Rect area = ClientRect();
  auto place = [&](Align which) {
    for (Control* child : children_) {
      if (child->align_ != which || !child->visible_) continue;
      // A kClient child takes the whole remaining area without shrinking it, so several kClient
      // children get the same rectangle.
      Rect r = which == Align::kClient ? area : TakeBand(area, which, child->bounds_);
      // Bands larger than the space left would make the area negative; it is clamped to zero after
      // each placement.
      area.width = std::max(0, area.width);
      area.height = std::max(0, area.height);
      child->SetBounds(r.left, r.top, r.width, r.height);
    }
  };
  for (Align which : {Align::kTop, Align::kBottom, Align::kLeft, Align::kRight, Align::kClient}) {
    place(which);
  }
  for (Control* child : children_) {
    // Unaligned children are never sized here, so their own aligned children are laid out by this
    // recursion instead.
    if (child->align_ == Align::kNone) child->Realign();
  }
}

void Control::SetTabOrder(int order) {
  if (parent_ == nullptr) return;
  auto siblings = parent_->children_;
  int count = static_cast<int>(siblings.size());
  // With three siblings, an order of 7 becomes 2; afterwards all siblings are renumbered 0 to
  // count - 1.
  order = std::clamp(order, 0, count - 1);
  std::vector<Control*> list = TabOrderList();
  list.erase(std::find(list.begin(), list.end(), this));
  list.insert(list.begin() + order, this);
  for (int i = 0; i < count; ++i) list[i]->tab_order_ = i;
  parent_->Changed();
}

std::vector<Control*> Control::TabOrderList() const {
  std::vector<Control*> list = parent_ != nullptr ? parent_->children_ : std::vector<Control*>{};
  // Stable sorting keeps creation order among siblings that share a tab order.
  std::stable_sort(list.begin(), list.end(),
                   [](Control* a, Control* b) { return a->tab_order_ < b->tab_order_; });
  return list;
}

void Control::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed();
}

Font Control::EffectiveFont() const {
  // A control without a parent uses its own font even while ParentFont is set.
  if (parent_font_ && parent_ != nullptr) return parent_->EffectiveFont();
  return font_;
}

void Control::SetFont(Font font) {
  font_ = std::move(font);
  parent_font_ = false;
  Changed();
}

void Control::SetParentFont(bool value) {
  parent_font_ = value;
  Changed();
}

void Control::SetColor(Color color) {
  color_ = color;
  Changed();
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // Only an aligned control takes part in its parent's layout, so only then does visibility change
  // it.
  if (parent_ != nullptr && align_ != Align::kNone) parent_->Realign();
  Changed();
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Changed();
}

void Control::SetView(std::unique_ptr<ControlView> view) { view_ = std::move(view); }

void Control::DropViews() {
  // Children's views go before this control's own view.
  for (Control* child : children_) child->DropViews();
  view_.reset();
}

void Control::Changed() {
  if (view_) view_->Update();
}

void Control::RunHandler(const std::function<void()>& handler) { App().Guard(handler); }

Rect GroupBox::ClientRect() const {
  // The caption band is the font height plus 2; an 11-pixel font on a 100 by 50 box gives a client
  // rectangle at 2, 13 of size 96 by 35.
  int caption_height = EffectiveFont().height + 2;
  return Rect{2, caption_height, std::max(0, Width() - 4),
              std::max(0, Height() - caption_height - 2)};
}

}  // namespace scoop::ui
