// PreviewForm: the collector dialog for one web page. It previews the page (rendered, plain
// text, HTML source) beside the box's document tree, lets the user pick a folder, edit the
// title and choose a mode, and imports the page into the box.
//
// The dialog is a form of the ui framework: its controls are models, and its handlers only
// talk to models, so it runs the same with the GTK and the headless back end. The application
// owns the form (Application::CreateForm / DestroyForm); the form owns its controls, its
// CollectorState, its tree and its archive writer.
//
// Texts are ANSI. The dialog's own captions are kept as GB2312 bytes and converted to the ANSI
// code page when the form is made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collector/archive_handover.h"
#include "collector/collector_state.h"
#include "collector/dialog_outcome.h"
#include "collector/update_progress.h"
#include "tree/doc_tree_view.h"
#include "ui/browser_host.h"
#include "ui/button.h"
#include "ui/doc_tree_adapter.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/group_box.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/progress_bar.h"
#include "ui/radio_button.h"
#include "ui/splitter.h"
#include "ui/tab_sheet.h"
#include "ui/tree_host.h"
#include "zip/zip_writer.h"

namespace scoop::collector {

// What the preview may load from this machine, from the first pass's lists: each local file it
// resolved (ArchiveFiles) under its own path, and each remote address with a cached copy
// (RemoteUrls with CacheFiles) from that copy. Nothing else local is reachable from the page.
std::vector<browser::ServedFile> PreviewServedFiles(const CollectorState& state);

class PreviewForm : public ui::Form {
 public:
  explicit PreviewForm(ui::Application& owner);
  ~PreviewForm() override;

  // Controls, in containment order. All are owned by the form.
  ui::GroupBox* GroupBox1;
  ui::Panel* Panel2;
  ui::Edit* TitleEdit;
  ui::TreeHost* TV;
  ui::Splitter* Splitter1;
  ui::PageControl* PC;
  ui::TabSheet* TabSheet1;
  ui::BrowserHost* WB;
  ui::TabSheet* TabSheet2;
  ui::Memo* TextMemo;
  ui::TabSheet* TabSheet3;
  ui::Memo* HtmlMemo;
  ui::Panel* Panel1;
  ui::Label* Label1;
  ui::RadioButton* allmode;
  ui::RadioButton* htmlmode;
  ui::RadioButton* textmode;
  ui::Button* closebtn;
  ui::Button* cancelbtn;
  // Hidden except while a long archive update runs (see update_progress.h).
  ui::ProgressBar* ImportProgress;

  // The document tree shown in TV, and the archive writer.
  tree::DocTreeView& Tree() { return tree_; }
  zip::ZipWriter& zipper() { return zipper_; }
  // Fields and lists kept for the import.
  CollectorState& State() { return state_; }
  const CollectorState& State() const { return state_; }
  // The lines of the link list (LinkUrls), set by the caller before the dialog is shown.
  platform::StringList& LinkUrls() { return state_.LinkUrls; }

  // Handlers.
  void FormCreate();
  void FormShow();
  void PCChange();
  void cancelbtnClick();
  void closebtnClick();
  void FormClose(ui::CloseAction& action);
  void FormDestroy();
  void Panel1Resize();

  // The import, one step per mode, and its pieces. The archive writer's OnStartZip handler,
  // zipperStartZip, lives with the hand-over (archive_handover.h).
  void ImportAll();
  void ImportHtml();
  void ImportText();
  tree::DocTreeNode* AddPageNode();
  void UpdateArchive();
  // The host message's text for the import that just ran.
  std::string HostMessageText() const;

  // What the dialog has done so far: stored once an import ran to its end. Errors are the
  // application's to add (it shows them).
  DialogOutcome Outcome() const;

  // The box directory found when the dialog was shown (prefix of ArchivePath and TreePath).
  const std::string& BoxDirectory() const { return box_directory_; }
  // How long an archive update runs before its progress is shown.
  void SetProgressDelay(std::chrono::milliseconds delay) { progress_delay_ = delay; }

 private:
  void LocateBox();
  // Saves the tree after node was added to it. When the tree file changed since this dialog
  // loaded it (another collector window imported meanwhile), node is added to a fresh copy of
  // the file's tree instead, so neither import loses its node.
  void SaveTree(tree::DocTreeNode* node);
  void SaveIntoChangedTree(const tree::DocTreeNode& node);
  // Deletes the page files this dialog wrote to the temporary folder. Runs once an import has
  // stored them and when the dialog goes; until then a retry after a failure may store them.
  void DeletePageFiles();

  tree::DocTreeView tree_;
  std::unique_ptr<ui::DocTreeAdapter> tree_adapter_;
  zip::ZipWriter zipper_;
  CollectorState state_;
  ArchiveHandover handover_{state_, zipper_};
  std::string box_directory_;
  // The box's tree file was read completely when the dialog was shown. A tree that failed to
  // load (or was cut short) is never written back over the box's file.
  bool tree_loaded_ = false;
  // An import ran to its end (the dialog then closes).
  bool imported_ = false;
  // What the tree file held when this dialog last loaded or saved it.
  std::optional<size_t> tree_fingerprint_;
  std::chrono::milliseconds progress_delay_ = UpdateProgress::kDefaultDelay;
  // Page files written by this dialog's imports, in the temporary folder.
  std::vector<std::string> page_files_;
};

}  // namespace scoop::collector
