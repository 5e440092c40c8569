#include "ui/splitter.h"

#include <algorithm>

namespace scoop::ui {

Splitter::Splitter(Control* parent, std::string name) : Control(parent, std::move(name)) {
  SetBounds(0, 0, 3, 100);
  SetAlign(Align::kLeft);
}

Control* Splitter::Target() const {
  if (Parent() == nullptr) return nullptr;
  for (Control* sibling : Parent()->Children()) {
    if (sibling == this || sibling->GetAlign() != GetAlign() || !sibling->Visible()) continue;
    switch (GetAlign()) {
      case Align::kLeft:
        if (sibling->Left() + sibling->Width() == Left()) return sibling;
        break;
      case Align::kRight:
        if (Left() + Width() == sibling->Left()) return sibling;
        break;
      case Align::kTop:
        if (sibling->Top() + sibling->Height() == Top()) return sibling;
        break;
      case Align::kBottom:
        if (Top() + Height() == sibling->Top()) return sibling;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

int Splitter::MoveBy(int delta) {
  Control* target = Target();
  if (target == nullptr || delta == 0) return 0;
  bool horizontal = GetAlign() == Align::kLeft || GetAlign() == Align::kRight;
  // Growing the target to the right (left splitter) or down (top splitter) is a positive delta;
  // for splitters on the far side the target grows the other way.
  bool far_side = GetAlign() == Align::kRight || GetAlign() == Align::kBottom;
  int grow = far_side ? -delta : delta;
  int size = horizontal ? target->Width() : target->Height();
  // Room the rest of the parent has: what the client-aligned area keeps beyond MinSize.
  Rect area = Parent()->ClientRect();
  int used = 0;
  for (Control* sibling : Parent()->Children()) {
    if (!sibling->Visible() || sibling->GetAlign() == Align::kNone ||
        sibling->GetAlign() == Align::kClient) {
      continue;
    }
    bool same_axis =
        horizontal ? (sibling->GetAlign() == Align::kLeft || sibling->GetAlign() == Align::kRight)
                   : (sibling->GetAlign() == Align::kTop || sibling->GetAlign() == Align::kBottom);
    if (same_axis) used += horizontal ? sibling->Width() : sibling->Height();
  }
  int free_space = (horizontal ? area.width : area.height) - used;
  int max_size = size + std::max(0, free_space - min_size_);
  int next = std::clamp(size + grow, std::min(min_size_, size), std::max(size, max_size));
  if (next == size) return 0;
  if (horizontal) {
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
