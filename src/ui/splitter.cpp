#include "ui/splitter.h"

#include <algorithm>

namespace scoop::ui {

Splitter::Splitter(Control* parent, std::string name) : Control(parent, std::move(name)) {
  SetBounds(0, 0, 3, 100);
  SetAlign(Align::kLeft);
}

namespace {

// Splitters aligned left or right move across; those aligned to the top or bottom, up and down.
bool Across(Align align) { return align == Align::kLeft || align == Align::kRight; }
// A splitter on the far side (right, bottom) resizes the control after it.
bool FarSide(Align align) { return align == Align::kRight || align == Align::kBottom; }
int Start(const Control& c, bool across) { return across ? c.Left() : c.Top(); }
int Extent(const Control& c, bool across) { return across ? c.Width() : c.Height(); }

}  // namespace

Control* Splitter::Target() const {
  if (Parent() == nullptr || GetAlign() == Align::kNone || GetAlign() == Align::kClient) {
    return nullptr;
  }
  bool across = Across(GetAlign());
  for (Control* sibling : Parent()->Children()) {
    if (sibling == this || sibling->GetAlign() != GetAlign() || !sibling->Visible()) continue;
    // The target's edge touches the splitter's near edge (far edge on the far side).
    const Control* before = FarSide(GetAlign()) ? this : sibling;
    const Control* after = FarSide(GetAlign()) ? sibling : this;
    if (Start(*before, across) + Extent(*before, across) == Start(*after, across)) return sibling;
  }
  return nullptr;
}

int Splitter::MoveBy(int delta) {
  Control* target = Target();
  if (target == nullptr || delta == 0) return 0;
  bool across = Across(GetAlign());
  // Growing the target to the right (left splitter) or down (top splitter) is a positive delta;
  // for splitters on the far side the target grows the other way.
  bool far_side = FarSide(GetAlign());
  int grow = far_side ? -delta : delta;
  int size = Extent(*target, across);
  // Room the rest of the parent has: what the client-aligned area keeps beyond MinSize.
  Rect area = Parent()->ClientRect();
  int used = 0;
  for (Control* sibling : Parent()->Children()) {
    Align align = sibling->GetAlign();
    if (!sibling->Visible() || align == Align::kNone || align == Align::kClient) continue;
    if (Across(align) == across) used += Extent(*sibling, across);
  }
  int free_space = (across ? area.width : area.height) - used;
  int max_size = size + std::max(0, free_space - min_size_);
  int next = std::clamp(size + grow, std::min(min_size_, size), std::max(size, max_size));
  if (next == size) return 0;
  if (across) {
    target->SetWidth(next);
  } else {
    target->SetHeight(next);
  }
  Parent()->Realign();
  if (OnMoved) RunHandler([this] { OnMoved(*this); });
  int moved = next - size;
  return far_side ? -moved : moved;
}

}  // namespace scoop::ui
