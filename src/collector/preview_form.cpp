#include "collector/preview_form.h"

#include <algorithm>

#include "collector/box_location.h"
#include "collector/host_message.h"
#include "collector/localisation.h"
#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "tree/image_list.h"
#include "tree/tree_errors.h"
#include "ui/application.h"

namespace scoop::collector {

namespace {

// The dialog's own texts, in GB2312 as they are kept.
constexpr char kGb2312GroupBox1[] = "\xd0\xc5\xcf\xa2\xd4\xa4\xc0\xc0";  // 信息预览
constexpr char kGb2312TabSheet1[] = "\xd0\xa7\xb9\xfb\xd4\xa4\xc0\xc0";  // 效果预览
constexpr char kGb2312TabSheet2[] = "\xb4\xbf\xce\xc4\xb1\xbe";          // 纯文本
constexpr char kGb2312TabSheet3[] = "Html\xd4\xb4\xb4\xfa\xc2\xeb";      // Html源代码
constexpr char kGb2312AllMode[] = "\xb5\xbc\xc8\xeb\xc8\xab\xb2\xbf";    // 导入全部
constexpr char kGb2312HtmlMode[] =
    "\xb5\xbc\xc8\xeb"
    "Html";                                                             // 导入Html
constexpr char kGb2312TextMode[] = "\xb5\xbc\xc8\xeb\xce\xc4\xb1\xbe";  // 导入文本
constexpr char kGb2312Import[] = "\xb5\xbc\xc8\xeb";                    // 导入
constexpr char kGb2312Cancel[] = "\xc8\xa1\xcf\xfb";                    // 取消
constexpr char kGb2312SongTi[] = "\xcb\xce\xcc\xe5";                    // 宋体

constexpr int kGb2312CodePage = 936;

std::string DialogText(const char* gb2312) {
  return platform::ConvertCodePage(gb2312, kGb2312CodePage, platform::AnsiCodePage());
}

// How long an import waits for another window's save of the same tree file.
constexpr int kTreeLockTimeoutMs = 30000;

// A fingerprint of the tree file's bytes; nullopt when it cannot be read.
std::optional<size_t> TreeFileFingerprint(const std::string& path) {
  auto bytes = platform::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return std::hash<std::string>{}(*bytes);
}

bool IsFolder(const tree::DocTreeNode& node) {
  return node.Kind() == "folder" || node.Kind() == "systemfolder";
}

int SiblingIndex(const tree::DocTreeNode& node) {
  int index = 0;
  for (const tree::DocTreeNode* n = node.PrevSibling(); n != nullptr; n = n->PrevSibling()) ++index;
  return index;
}

// The child of parent (top level when none) in tree that stands for node: same caption and
// kind; of several, the one at node's own place among its siblings, else the first.
tree::DocTreeNode* FindSibling(tree::DocTreeView& tree, tree::DocTreeNode* parent,
                               const tree::DocTreeNode& node) {
  tree::DocTreeNode* first = parent != nullptr ? parent->FirstChild() : tree.Items().FirstNode();
  const int wanted = SiblingIndex(node);
  tree::DocTreeNode* found = nullptr;
  int index = 0;
  for (tree::DocTreeNode* n = first; n != nullptr; n = n->NextSibling(), ++index) {
    if (n->Text() != node.Text() || n->Kind() != node.Kind()) continue;
    if (index == wanted) return n;
    if (found == nullptr) found = n;
  }
  return found;
}

// The node of tree that stands for folder of another copy of the same tree: the folder with
// the same identifier, else the node reached by the same path of captions and kinds from the
// top. Other imports only ever add nodes, which moves absolute positions but not such a path.
tree::DocTreeNode* FindCounterpart(tree::DocTreeView& tree, const tree::DocTreeNode& folder) {
  if (IsFolder(folder) && !folder.Content().empty()) {
    for (tree::DocTreeNode* n = tree.Items().FirstNode(); n != nullptr; n = n->GetNext()) {
      if (n->Kind() == folder.Kind() && n->Content() == folder.Content()) return n;
    }
  }
  tree::DocTreeNode* parent = nullptr;
  if (folder.Parent() != nullptr) {
    parent = FindCounterpart(tree, *folder.Parent());
    if (parent == nullptr) return nullptr;
  }
  return FindSibling(tree, parent, folder);
}

}  // namespace

std::vector<browser::ServedFile> PreviewServedFiles(const CollectorState& state) {
  std::vector<browser::ServedFile> served;
  for (const auto& file : state.ArchiveFiles.Items()) served.push_back({file, file});
  int cached = std::min(state.RemoteUrls.Count(), state.CacheFiles.Count());
  for (int i = 0; i < cached; ++i) {
    if (!state.CacheFiles[i].empty()) served.push_back({state.RemoteUrls[i], state.CacheFiles[i]});
  }
  return served;
}

PreviewForm::PreviewForm(ui::Application& owner) : ui::Form(owner, "PreviewForm") {
  SetCaption("Noteloom Collector");
  SetBounds(279, 152, 478, 306);
  SetBorderStyle(ui::BorderStyle::kSingle);
  SetPosition(ui::FormPosition::kMainFormCenter);
  SetColor(ui::kColorButtonFace);
  SetFont({DialogText(kGb2312SongTi), 12, ui::kColorWindowText, ui::kGb2312Charset, false});

  GroupBox1 = new ui::GroupBox(this, "GroupBox1");
  GroupBox1->SetCaption(DialogText(kGb2312GroupBox1));
  GroupBox1->SetBounds(0, 0, 478, 278);
  GroupBox1->SetAlign(ui::Align::kClient);

  Panel2 = new ui::Panel(GroupBox1, "Panel2");
  Panel2->SetBevel(false);
  Panel2->SetBounds(2, 14, 474, 24);
  Panel2->SetAlign(ui::Align::kTop);
  TitleEdit = new ui::Edit(Panel2, "TitleEdit");
  TitleEdit->SetBounds(3, 1, 470, 20);
  SetRoleControl(ui::FormRole::kTitleEdit, TitleEdit);

  TV = new ui::TreeHost(GroupBox1, "TV");
  TV->SetBounds(2, 38, 119, 238);
  TV->SetAlign(ui::Align::kLeft);
  TV->SetIndent(19);
  TV->SetTabOrder(2);
  tree_.SetImages(&tree::ImageList2());
  tree_.SetIndent(19);
  tree_.SetStreamVersion(1);
  tree_adapter_ = std::make_unique<ui::DocTreeAdapter>(tree_);
  TV->SetTree(tree_adapter_.get());

  Splitter1 = new ui::Splitter(GroupBox1, "Splitter1");
  Splitter1->SetBounds(121, 38, 3, 238);
  Splitter1->SetAlign(ui::Align::kLeft);

  PC = new ui::PageControl(GroupBox1, "PC");
  PC->SetBounds(124, 38, 352, 238);
  PC->SetAlign(ui::Align::kClient);
  PC->SetTabPosition(ui::TabPosition::kBottom);
  PC->SetMultiLine(true);
  TabSheet1 = new ui::TabSheet(PC, "TabSheet1");
  TabSheet1->SetCaption(DialogText(kGb2312TabSheet1));
  WB = new ui::BrowserHost(TabSheet1, "WB");
  WB->SetAlign(ui::Align::kClient);
  TabSheet2 = new ui::TabSheet(PC, "TabSheet2");
  TabSheet2->SetCaption(DialogText(kGb2312TabSheet2));
  TextMemo = new ui::Memo(TabSheet2, "TextMemo");
  TextMemo->SetAlign(ui::Align::kClient);
  TextMemo->SetReadOnly(true);
  TextMemo->SetScrollBars(ui::ScrollBars::kBoth);
  TextMemo->SetWantTabs(true);
  TabSheet3 = new ui::TabSheet(PC, "TabSheet3");
  TabSheet3->SetCaption(DialogText(kGb2312TabSheet3));
  HtmlMemo = new ui::Memo(TabSheet3, "HtmlMemo");
  HtmlMemo->SetAlign(ui::Align::kClient);
  HtmlMemo->SetReadOnly(true);
  HtmlMemo->SetScrollBars(ui::ScrollBars::kBoth);
  PC->SetActivePageIndex(0);

  Panel1 = new ui::Panel(this, "Panel1");
  Panel1->SetBevel(false);
  Panel1->SetBounds(0, 278, 478, 28);
  Panel1->SetAlign(ui::Align::kBottom);
  Label1 = new ui::Label(Panel1, "Label1");
  Label1->SetCaption("Noteloom");
  Label1->SetBounds(8, 3, 77, 23);
  Label1->SetFont({"Arial Black", 16, ui::kColorGray, ui::kAnsiCharset, false});
  closebtn = new ui::Button(Panel1, "closebtn");
  closebtn->SetCaption(DialogText(kGb2312Import));
  closebtn->SetBounds(320, 3, 75, 25);
  cancelbtn = new ui::Button(Panel1, "cancelbtn");
  cancelbtn->SetCaption(DialogText(kGb2312Cancel));
  cancelbtn->SetBounds(398, 3, 75, 25);
  allmode = new ui::RadioButton(Panel1, "allmode");
  allmode->SetCaption(DialogText(kGb2312AllMode));
  allmode->SetBounds(104, 8, 73, 17);
  htmlmode = new ui::RadioButton(Panel1, "htmlmode");
  htmlmode->SetCaption(DialogText(kGb2312HtmlMode));
  htmlmode->SetBounds(176, 8, 73, 17);
  textmode = new ui::RadioButton(Panel1, "textmode");
  textmode->SetCaption(DialogText(kGb2312TextMode));
  textmode->SetBounds(246, 8, 65, 17);
  textmode->SetChecked(true);
  // Tab order within the button bar.
  closebtn->SetTabOrder(0);
  cancelbtn->SetTabOrder(1);
  allmode->SetTabOrder(2);
  htmlmode->SetTabOrder(3);
  textmode->SetTabOrder(4);
  Label1->SetTabOrder(5);
  // In the mode buttons' place while a long archive update runs; hidden otherwise.
  ImportProgress = new ui::ProgressBar(Panel1, "ImportProgress");
  ImportProgress->SetBounds(104, 6, 207, 19);
  ImportProgress->SetVisible(false);
  Realign();

  // The archive writer keeps its defaults; the hand-over names each entry as it starts, and the
  // dialog's event pump runs while the writer writes.
  zipper_.SetProcessMessages([this] { Owner().ProcessMessages(); });

  OnCreate = [this](ui::Control&) { FormCreate(); };
  OnShow = [this](ui::Control&) { FormShow(); };
  OnClose = [this](ui::Control&, ui::CloseAction& action) { FormClose(action); };
  OnDestroy = [this](ui::Control&) { FormDestroy(); };
  PC->OnChange = [this](ui::Control&) { PCChange(); };
  cancelbtn->OnClick = [this](ui::Control&) { cancelbtnClick(); };
  closebtn->OnClick = [this](ui::Control&) { closebtnClick(); };
  Panel1->OnResize = [this](ui::Control&) { Panel1Resize(); };
}

PreviewForm::~PreviewForm() {
  // The tree host must not keep pointing at the adapter while the controls go away.
  TV->SetTree(nullptr);
  DeletePageFiles();
}

void PreviewForm::DeletePageFiles() {
  for (const std::string& page : page_files_) platform::DeleteFile(page);
  page_files_.clear();
}

void PreviewForm::FormCreate() {
  // The lists are members of the state and start empty.
  state_ = CollectorState{};
}

void PreviewForm::LocateBox() {
  box_directory_ = CurrentBoxDirectory();
  state_.ArchivePath = box_directory_ + "document.dat";
  state_.TreePath = box_directory_ + "document.tvw";
}

void PreviewForm::FormShow() {
  LocateBox();
  // A page of its own with an <html> element keeps it first: lines put before its doctype
  // would switch a browser into quirks mode and change how the page looks.
  if (!HasOwnHtmlElement(HtmlMemo->Lines())) {
    HtmlMemo->Lines().Insert(0, "<HTML>");
    HtmlMemo->Lines().Add("</HTML>");
  }
  state_.ResourceUrls.Clear();
  {
    // Another collector window may be saving this tree right now: wait for it rather than
    // fail. (A file the host holds open still makes the load fail.)
    platform::SidecarLock lock(state_.TreePath, kTreeLockTimeoutMs);
    platform::NamingFile(state_.TreePath, [&] { tree_.LoadTreeFile(state_.TreePath); });
    tree_fingerprint_ = TreeFileFingerprint(state_.TreePath);
    tree_loaded_ = true;
  }
  tree_.Items().Item(0)->SetSelected(true);
  const ui::MemoLines& info = TextMemo->Lines();
  for (int i = 0; i < info.Count(); ++i) state_.ResourceUrls.Add(CleanResourceUrl(info[i]));
  state_.PageUrl = info.Count() > 0 ? info[0] : std::string();
  ResolveReferences(state_, HtmlMemo->Lines());
  WB->Browser().SetServedFiles(PreviewServedFiles(state_));
  WB->RenderHtmlLines(HtmlMemo->Lines());
}

void PreviewForm::PCChange() {
  TextMemo->Clear();
  TextMemo->SetText(WB->BodyOuterText());
}

void PreviewForm::cancelbtnClick() { Close(); }

void PreviewForm::FormClose(ui::CloseAction& action) { action = ui::CloseAction::kFree; }

void PreviewForm::FormDestroy() {
  // The lists go with the state; the archive writer and the tree with the form.
}

void PreviewForm::Panel1Resize() {
  closebtn->SetLeft(WindowWidth() - 158);
  cancelbtn->SetLeft(WindowWidth() - 80);
}

void PreviewForm::closebtnClick() {
  if (allmode->Checked()) ImportAll();
  if (textmode->Checked()) ImportText();
  if (htmlmode->Checked()) ImportHtml();
  imported_ = true;
  DeletePageFiles();
  if (HostWindowExists()) NotifyHost(HostMessageText());
  Close();
}

DialogOutcome PreviewForm::Outcome() const {
  DialogOutcome outcome;
  outcome.stored = imported_;
  outcome.mode = allmode->Checked() ? "all" : htmlmode->Checked() ? "html" : "text";
  outcome.title = platform::AnsiToUtf8(SingleLineTitle(TitleEdit->Text()));
  outcome.archive = platform::AnsiToUtf8(state_.ArchivePath);
  outcome.tree = platform::AnsiToUtf8(state_.TreePath);
  if (imported_ && !textmode->Checked()) {
    for (const auto& entry : state_.EntryNames)
      outcome.entries.push_back(platform::AnsiToUtf8(entry));
  }
  return outcome;
}

void PreviewForm::ImportHtml() {
  std::string page = WritePageFile(HtmlMemo->Lines());
  page_files_.push_back(page);
  state_.ArchiveFiles.Clear();
  state_.ArchiveFiles.Add(page);
  UpdateArchive();
  tree::DocTreeNode* node = AddPageNode();
  node->SetContent(state_.EntryNames.Text());
  state_.StoredContent = node->Content();
  node->SetKind("htmlfiles");
  node->SetImageIndex(1);
  node->SetSelectedIndex(1);
  SaveTree(node);
}

void PreviewForm::ImportAll() {
  page_files_.push_back(PrepareFullPage(state_, HtmlMemo->Lines()));
  // Style sheets rewritten to name entries are temporary files like the page file.
  for (const std::string& sheet : state_.RewrittenFiles) {
    if (!platform::Trim(sheet).empty()) page_files_.push_back(sheet);
  }
  UpdateArchive();
  tree::DocTreeNode* node = AddPageNode();
  node->SetContent(state_.EntryNames.Text());
  state_.StoredContent = state_.EntryNames.Text();
  node->SetKind("htmlfiles");
  node->SetImageIndex(1);
  node->SetSelectedIndex(1);
  SaveTree(node);
}

void PreviewForm::ImportText() {
  tree::DocTreeNode* node = AddPageNode();
  node->SetContent(WB->BodyOuterText());
  state_.StoredContent = node->Content();
  node->SetKind("text");
  node->SetImageIndex(0);
  node->SetSelectedIndex(2);
  SaveTree(node);
}

tree::DocTreeNode* PreviewForm::AddPageNode() {
  // Without a tree the node has nowhere to go. A tree that was read only in part must not be
  // saved either: it would cut off every node the reader did not reach.
  if (!tree_loaded_) throw tree::ETreeViewError(platform::kSInvalidIndex);
  const std::string title = SingleLineTitle(TitleEdit->Text());
  tree::DocTreeNode* selected = tree_.Selected();
  tree::DocTreeNodes& items = tree_.Items();
  if (selected == nullptr) return items.AddChild(items.Item(0), title);
  if (selected->Kind() == "folder" || selected->Kind() == "systemfolder") {
    return items.AddChild(selected, title);
  }
  return items.AddChild(selected->Parent(), title);
}

void PreviewForm::UpdateArchive() {
  UpdateProgress progress(zipper_, *ImportProgress,
                          {closebtn, cancelbtn, allmode, htmlmode, textmode},
                          {allmode, htmlmode, textmode}, progress_delay_);
  platform::NamingFile(state_.ArchivePath, [&] { handover_.UpdateArchive(allmode->Checked()); });
}

std::string PreviewForm::HostMessageText() const {
  std::optional<SelectedNode> selected;
  if (const tree::DocTreeNode* node = tree_.Selected()) {
    selected = SelectedNode{node->Kind(), node->Content(), std::nullopt};
    if (node->Parent() != nullptr) selected->parent_content = node->Parent()->Content();
  }
  return scoop::collector::HostMessageText(selected, TitleEdit->Text(), textmode->Checked(),
                                           state_.StoredContent);
}

void PreviewForm::SaveTree(tree::DocTreeNode* node) {
  // One window at a time reads, merges and writes the box's tree file.
  platform::SidecarLock lock(state_.TreePath, kTreeLockTimeoutMs);
  auto current = TreeFileFingerprint(state_.TreePath);
  if (tree_fingerprint_ && current && current != tree_fingerprint_) {
    SaveIntoChangedTree(*node);
  } else {
    tree_.SaveTreeFile(state_.TreePath);
  }
  tree_fingerprint_ = TreeFileFingerprint(state_.TreePath);
}

void PreviewForm::SaveIntoChangedTree(const tree::DocTreeNode& node) {
  tree::DocTreeView fresh;
  fresh.LoadTreeFile(state_.TreePath);
  tree::DocTreeNode* parent = nullptr;
  if (node.Parent() != nullptr) {
    parent = FindCounterpart(fresh, *node.Parent());
    if (parent == nullptr) {
      throw platform::Exception(
          "The folder \"" + node.Parent()->Text() +
          "\" is no longer in the box's tree, so the page could not be added to it. "
          "The files already stored in the box archive stay there.");
    }
  }
  tree::DocTreeNode* copy = fresh.Items().AddChild(parent, node.Text());
  copy->SetContent(node.Content());
  copy->SetKind(node.Kind());
  copy->SetImageIndex(node.ImageIndex());
  copy->SetSelectedIndex(node.SelectedIndex());
  fresh.SaveTreeFile(state_.TreePath);
}

}  // namespace scoop::collector
