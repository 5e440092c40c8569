// UserScript: what a scripted user does in a modal form when there is no display. Steps run in
// order after the form's OnShow; each is what a user's click or typing would do, so handlers run
// (guarded) exactly as in the GUI.
//
// Text form (for command lines and environment variables): steps separated by ";", each
// "verb=argument":
//   select=N               select the tree node at absolute index N
//   path=A/B/C             select the tree node with caption C below B below top-level A
//   title=TEXT             set the text of the edit the form names its title edit (FormRole)
//   edit=NAME:TEXT         set the text of any edit
//   radio=NAME             click the radio button of that name
//   tab=N                  the user switches the (first) page control to page N
//   click=NAME             click the button of that name
//   close                  the window's close box
// Names are the form's control names (ASCII letter case ignored).
// Texts are ANSI and taken as written (a ";" cannot occur in them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scoop::ui {

class Form;

struct ScriptStep {
  enum class Kind {
    kSelectIndex,
    kSelectPath,
    kSetTitle,
    kSetEdit,
    kChooseRadio,
    kSelectTab,
    kClick,
    kClose
  };
  Kind kind = Kind::kClose;
  std::string name;               // control name (edit, radio, button, page control)
  std::string text;               // edit text
  int index = 0;                  // node index or page index
  std::vector<std::string> path;  // node captions

  static ScriptStep SelectIndex(int index);
  static ScriptStep SelectPath(std::vector<std::string> captions);
  static ScriptStep SetTitle(std::string text);
  static ScriptStep SetEdit(std::string name, std::string text);
  static ScriptStep ChooseRadio(std::string name);
  static ScriptStep SelectTab(int index, std::string page_control = "");
  static ScriptStep Click(std::string button);
  static ScriptStep CloseBox();
};

using UserScript = std::vector<ScriptStep>;

// Parses the text form above. Throws scoop::platform::Exception naming the step that is not
// understood.
UserScript ParseUserScript(std::string_view text);

// Performs one step on a shown form. A control that does not exist, or of the wrong kind, is an
// error (scoop::platform::Exception); errors of the handlers the step runs are shown by the guard.
void PerformStep(Form& form, const ScriptStep& step);

}  // namespace scoop::ui
