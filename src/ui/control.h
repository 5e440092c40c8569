// Control: the model of one element of a form. It holds the element's state (name, position,
// alignment, tab order, caption, font, visibility) and, when a back end shows the form, an
// optional view that mirrors the state on screen.
//
// Ownership: a control made with a parent belongs to that parent, which destroys its children
// (last made first) when it is destroyed. Deleting a child directly takes it out of its parent.
//
// Positions are in pixels relative to the parent's top-left corner. Aligned children (kTop,
// kBottom, kLeft, kRight, kClient) are laid out inside the parent's ClientRect by Realign():
// first all kTop, then kBottom, kLeft, kRight, each in the order they were made, then kClient
// takes what is left.
//
// Handlers are std::function members; the framework runs them through the guard of
// application.h, so an error in a handler is shown in the error box and the form carries on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scoop::ui {

class Application;
class Control;
class Form;

enum class Align { kNone, kTop, kBottom, kLeft, kRight, kClient };

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// Colours: 0x00RRGGBB, or one of the system colours below (the back end uses its theme's).
using Color = uint32_t;
inline constexpr Color kColorSystem = 0xFF000000;             // marks a system colour
inline constexpr Color kColorButtonFace = kColorSystem | 15;  // face of buttons and dialogs
inline constexpr Color kColorWindowText = kColorSystem | 8;   // text in windows
inline constexpr Color kColorGray = 0x808080;
inline constexpr bool IsSystemColor(Color c) { return (c & kColorSystem) == kColorSystem; }

// Character sets a font may ask for.
inline constexpr int kDefaultCharset = 1;
inline constexpr int kAnsiCharset = 0;  // Western
inline constexpr int kGb2312Charset = 134;

struct Font {
  std::string name = "MS Sans Serif";  // ANSI
  int height = 11;                     // pixels
  Color color = kColorWindowText;
  int charset = kDefaultCharset;
  bool bold = false;
  bool operator==(const Font&) const = default;
};

using NotifyEvent = std::function<void(Control& sender)>;

// The back end's peer of a control. Update() is called after every change of the model; it
// must not throw and must not change the model back.
class ControlView {
 public:
  virtual ~ControlView() = default;
  virtual void Update() = 0;
};

class Control {
 public:
  Control(Control* parent, std::string name);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  const std::string& Name() const { return name_; }
  Control* Parent() const { return parent_; }
  const std::vector<Control*>& Children() const { return children_; }
  // The form this control lies on (itself for a form); null for a control without a form.
  Form* OwnerForm();
  // The application that runs handlers for this control: its form's, else the default one.
  Application& App();
  // Finds a control by name (ASCII letter case ignored) in this control and below; null when
  // there is none.
  Control* FindControl(std::string_view name);

  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }
  const Rect& Bounds() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
  void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
  void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
  void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
  // The area inside the control where aligned children go, in the control's own coordinates.
  virtual Rect ClientRect() const;

  Align GetAlign() const { return align_; }
  void SetAlign(Align align);
  // Lays out aligned children, then their children.
  void Realign();

  int TabOrder() const { return tab_order_; }
  // Moves the control to that place among its siblings' tab order (clamped).
  void SetTabOrder(int order);
  // Siblings in tab order.
  std::vector<Control*> TabOrderList() const;

  const std::string& Caption() const { return caption_; }  // ANSI
  void SetCaption(std::string caption);

  // The font in force: the control's own, or its parent's while ParentFont is set.
  Font EffectiveFont() const;
  const Font& OwnFont() const { return font_; }
  void SetFont(Font font);
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool value);

  Color GetColor() const { return color_; }
  void SetColor(Color color);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // Runs when the control's size changes (guarded).
  NotifyEvent OnResize;

  ControlView* View() const { return view_.get(); }
  void SetView(std::unique_ptr<ControlView> view);
  // Detaches and destroys every view of this control and below (the back end's widgets are
  // gone).
  void DropViews();

 protected:
  // Tells the view that the model changed.
  void Changed();
  // Runs a handler through the application's guard.
  void RunHandler(const std::function<void()>& handler);

 private:
  void RemoveChild(Control* child);
  void Resized();

  Control* parent_;
  std::string name_;
  std::vector<Control*> children_;
  Rect bounds_;
  Align align_ = Align::kNone;
  int tab_order_ = 0;
  std::string caption_;
  Font font_;
  bool parent_font_ = true;
  Color color_ = kColorButtonFace;
  bool visible_ = true;
  bool enabled_ = true;
  std::unique_ptr<ControlView> view_;
};

}  // namespace scoop::ui
