/*
 * Builds script steps, parses their semicolon-separated text form and carries each step out on a
 * form. ParseUserScript turns each item into a ScriptStep through the static factories, all of
 * which go through MakeStep. PerformStep finds its target by name, by form role, or by a
 * depth-first search of the control tree, then calls the same method a user's action would. Any
 * lookup that fails throws platform::Exception naming what was missing.
 */
#include "ui/headless/user_script.h"

#include <charconv>

#include "platform/errors.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/page_control.h"
#include "ui/radio_button.h"
#include "ui/tree_host.h"

namespace scoop::ui {

namespace {

// Fills only kind, name and text; index and path keep their defaults unless the caller sets them
// afterwards.
ScriptStep MakeStep(ScriptStep::Kind kind, std::string name = {}, std::string text = {}) {
  ScriptStep step;
  step.kind = kind;
  step.name = std::move(name);
  step.text = std::move(text);
  return step;
}

}  // namespace

ScriptStep ScriptStep::SelectIndex(int index) {
  ScriptStep step = MakeStep(Kind::kSelectIndex);
  step.index = index;
  return step;
}
ScriptStep ScriptStep::SelectPath(std::vector<std::string> captions) {
  ScriptStep step = MakeStep(Kind::kSelectPath);
  step.path = std::move(captions);
  return step;
}
ScriptStep ScriptStep::SetTitle(std::string text) {
  return MakeStep(Kind::kSetTitle, {}, std::move(text));
}
ScriptStep ScriptStep::SetEdit(std::string name, std::string text) {
  return MakeStep(Kind::kSetEdit, std::move(name), std::move(text));
}
ScriptStep ScriptStep::ChooseRadio(std::string name) {
  return MakeStep(Kind::kChooseRadio, std::move(name));
}
ScriptStep ScriptStep::SelectTab(int index, std::string page_control) {
  ScriptStep step = MakeStep(Kind::kSelectTab, std::move(page_control));
  step.index = index;
  return step;
}
ScriptStep ScriptStep::Click(std::string button) {
  return MakeStep(Kind::kClick, std::move(button));
}
ScriptStep ScriptStep::CloseBox() { return MakeStep(Kind::kClose); }

namespace {

// from_chars must consume the whole text: "12" gives 12, while "", "3x", a too large number and
// "-1" (parsed, then rejected by value < 0) all throw with the whole item in the message.
int ParseIndex(std::string_view text, std::string_view step) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    throw platform::Exception("Bad number in script step \"" + std::string(step) + "\"");
  }
  return value;
}

// Splits at every slash and keeps empty parts: "A//B" gives {"A", "", "B"}, "A/" gives {"A", ""}
// and "" gives {""}. With slash at npos, substr takes the rest of the text.
std::vector<std::string> SplitPath(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = text.find('/', start);
    parts.emplace_back(text.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// A missing control and one of another type give the same error, because dynamic_cast of a null
// pointer is also null.
template <typename T>
T& Find(Form& form, const std::string& name, const char* what) {
  Control* control = form.FindControl(name);
  auto* typed = dynamic_cast<T*>(control);
  if (typed == nullptr)
    throw platform::Exception(std::string("No ") + what + " named \"" + name + "\"");
  return *typed;
}

// Preorder search: the control itself is checked before its children, and the first match in child
// order wins.
PageControl* FirstPageControl(Control& control) {
  if (auto* pc = dynamic_cast<PageControl*>(&control)) return pc;
  for (Control* child : control.Children()) {
    if (PageControl* pc = FirstPageControl(*child)) return pc;
  }
  return nullptr;
}

// A TreeHost without a tree is passed over like any other control. A child subtree without a tree
// throws, and that is caught so the search moves on to the next sibling; only when no subtree has
// one does this call throw.
TreeAdapter& FindTree(Control& control) {
  if (auto* host = dynamic_cast<TreeHost*>(&control); host != nullptr && host->Tree() != nullptr) {
    return *host->Tree();
  }
  for (Control* child : control.Children()) {
    try {
      return FindTree(*child);
    } catch (const platform::Exception&) {
    }
  }
  throw platform::Exception("The form has no tree to select in");
}

}  // namespace

UserScript ParseUserScript(std::string_view text) {
  UserScript script;
  size_t start = 0;
  // Using <= lets the item after the last ';' be parsed. Once no ';' is left, start goes past the
  // end and the loop stops. Empty items, as in "a;;b" or a trailing ";", are skipped.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    std::string_view item = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string_view verb = item.substr(0, eq);
    // An item without '=' has an empty argument: plain "select" then fails in ParseIndex, and
    // plain "path" selects {""}.
    std::string_view arg = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
    if (verb == "select") {
      script.push_back(ScriptStep::SelectIndex(ParseIndex(arg, item)));
    } else if (verb == "path") {
      script.push_back(ScriptStep::SelectPath(SplitPath(arg)));
    } else if (verb == "title") {
      script.push_back(ScriptStep::SetTitle(std::string(arg)));
    } else if (verb == "edit") {
      size_t colon = arg.find(':');
      if (colon == std::string_view::npos) {
        throw platform::Exception("Script step \"" + std::string(item) + "\" needs NAME:TEXT");
      }
      script.push_back(ScriptStep::SetEdit(std::string(arg.substr(0, colon)),
                                           std::string(arg.substr(colon + 1))));
    } else if (verb == "radio" && !arg.empty()) {
      script.push_back(ScriptStep::ChooseRadio(std::string(arg)));
    } else if (verb == "tab") {
      // The text form has no page-control name, so PerformStep uses the first page control found
      // in the form.
      script.push_back(ScriptStep::SelectTab(ParseIndex(arg, item)));
    } else if (verb == "click" && !arg.empty()) {
      script.push_back(ScriptStep::Click(std::string(arg)));
    } else if (verb == "close" && eq == std::string_view::npos) {
      script.push_back(ScriptStep::CloseBox());
    } else {
      throw platform::Exception("Unknown script step \"" + std::string(item) + "\"");
    }
  }
  return script;
}

void PerformStep(Form& form, const ScriptStep& step) {
  using Kind = ScriptStep::Kind;
  switch (step.kind) {
    case Kind::kSelectIndex: {
      FindTree(form).SelectIndex(step.index);
      break;
    }
    case Kind::kSelectPath: {
      FindTree(form).SelectPath(step.path);
      break;
    }
    case Kind::kSetTitle: {
      // The title edit is found by its role on the form, not by name.
      auto* edit = dynamic_cast<Edit*>(form.RoleControl(FormRole::kTitleEdit));
      if (edit == nullptr) throw platform::Exception("The form has no title edit");
      edit->SetText(step.text);
      break;
    }
    case Kind::kSetEdit:
      Find<Edit>(form, step.name, "edit").SetText(step.text);
      break;
    case Kind::kChooseRadio:
      Find<RadioButton>(form, step.name, "radio button").Click();
      break;
    case Kind::kSelectTab: {
      // An empty name searches the form's whole control tree, including the form itself, for the
      // first page control.
      PageControl* pc = step.name.empty() ? FirstPageControl(form)
                                          : &Find<PageControl>(form, step.name, "page control");
      if (pc == nullptr) throw platform::Exception("The form has no page control");
      // SelectPage returns quietly for an out-of-range or already active index, so a bad tab
      // number is not an error here.
      pc->SelectPage(step.index);
      break;
    }
    case Kind::kClick:
      Find<Button>(form, step.name, "button").Click();
      break;
    case Kind::kClose:
      form.CloseBoxClicked();
      break;
  }
}

}  // namespace scoop::ui
