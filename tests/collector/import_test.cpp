// The import in its three modes, inside one process with the headless back end. The archives it
// writes are read back with Python's zipfile, an independent reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "box_fixture.h"
#include "platform/text.h"
#include "support/command.h"

namespace scoop::collector {
using namespace scoop::platform;
using namespace scoop::tree;
namespace {

// One zip entry as the Python script reports it: its name, its comment decoded as latin-1, and its
// extracted bytes.
struct ArchiveEntry {
  std::string name;
  std::string comment;
  std::string data;
};

// Sets up a box with a registered library, a config pointing at it, and the example page and URL
// cache copied in. Each test then runs PreviewForm headless with a scripted user and inspects the
// saved tree and archive.
class ImportTest : public testing::BoxFixture {
 protected:
  void SetUp() override {
    BoxFixture::SetUp();
    Register(dir_ / "lib/NlwAutoSrv.so");
    WriteConfig(BoxPath());
    std::filesystem::create_directories(dir_ / "Pages");
    std::filesystem::copy(std::string(SCOOP_SOURCE_DIR) + "/examples/page", dir_ / "Pages/Walk",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(std::string(SCOOP_SOURCE_DIR) + "/examples/urlcache", dir_ / "urlcache");
    // The page texts are kept in members so a test can change html_ before calling Run, as the
    // style sheet test does.
    html_ = dir_.Read("Pages/Walk/index.htm");
    info_ = dir_.Read("Pages/Walk/info.txt");
    links_ = dir_.Read("Pages/Walk/links.txt");
  }

  // Opens the dialog on the example page and lets the scripted user act.
  PreviewForm* Run(ui::UserScript script, const std::string& title = "A walk",
                   std::function<void(PreviewForm&)> after_show = nullptr) {
    // A new back end for each run, so each form follows its own script.
    app_.SetBackend(std::make_shared<ui::HeadlessBackend>(std::move(script)));
    auto* form = app_.CreateForm<PreviewForm>();
    form->HtmlMemo->SetText(html_);
    form->TextMemo->SetText(info_);
    form->TitleEdit->SetText(title);
    form->LinkUrls().SetText(links_);
    // The form's own OnShow runs first, so after_show acts on what that handler set up, for
    // example clearing the selection it made.
    if (after_show) {
      auto show = form->OnShow;
      form->OnShow = [show, after_show, form](ui::Control& c) {
        show(c);
        after_show(*form);
      };
    }
    form->ShowModal();
    // Kept so TearDown destroys every form a test opened.
    forms_.push_back(form);
    return form;
  }
  static ui::UserScript Import(const std::string& mode, std::vector<std::string> path = {}) {
    ui::UserScript script;
    // An empty path adds no selection step, leaving the selection the form chose itself.
    if (!path.empty()) script.push_back(ui::ScriptStep::SelectPath(std::move(path)));
    script.push_back(ui::ScriptStep::ChooseRadio(mode));
    script.push_back(ui::ScriptStep::Click("closebtn"));
    return script;
  }

  void TearDown() override {
    for (auto* form : forms_) app_.DestroyForm(form);
  }

  std::unique_ptr<DocTreeView> SavedTree() {
    auto tree = std::make_unique<DocTreeView>();
    // BoxPath ends with a separator; the file name is appended directly.
    tree->LoadTreeFile(BoxPath() + "document.tvw");
    return tree;
  }

  // Every entry of the box archive as Python's zipfile reads it (CRCs checked on the way).
  std::vector<ArchiveEntry> Entries() {
    const std::string out = dir_ / "extracted";
    // Emptied first so files numbered by an earlier call cannot be read as entries of this one.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    // The script writes each entry's data to a file named by its position and prints the name, a
    // tab and the comment.
    dir_.Write("list.py",
               "import sys, zipfile\n"
               "z = zipfile.ZipFile(sys.argv[1])\n"
               "for i, info in enumerate(z.infolist()):\n"
               "    open('%s/%d' % (sys.argv[2], i), 'wb').write(z.read(info))\n"
               "    print(info.filename + '\\t' + info.comment.decode('latin-1'))\n");
    testing::CommandResult listed =
        testing::RunCommand("python3 " + testing::Quote(dir_ / "list.py") + " " +
                            testing::Quote(dir_ / "box/document.dat") + " " + testing::Quote(out));
    EXPECT_EQ(listed.status, 0) << "python could not read the archive";
    std::vector<ArchiveEntry> entries;
    std::istringstream lines(listed.output);
    for (std::string text; std::getline(lines, text);) {
      size_t tab = text.find('\t');
      ArchiveEntry entry{text.substr(0, tab), text.substr(tab + 1), ""};
      // Entries are printed in infolist order, so the count read so far is the position the script
      // used as file name.
      entry.data = dir_.Read("extracted/" + std::to_string(entries.size()));
      entries.push_back(entry);
    }
    return entries;
  }

  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    // Message boxes in the order shown; tests clear the log before a run when they compare it.
    for (const auto& box : ui::MessageBoxLog()) texts.push_back(box.text);
    return texts;
  }

  std::string html_, info_, links_;
  std::vector<PreviewForm*> forms_;
};

std::string Path(const DocTreeNode* node) {
  std::string path;
  // Walks up to the top and prepends each text, so a node under Travel named "A walk" gives
  // "/Travel/A walk".
  for (; node != nullptr; node = node->Parent()) path = "/" + node->Text() + path;
  return path;
}

TEST_F(ImportTest, TheNewNodeGoesBelowTheChosenFolder) {
  // A top-level document and a node whose kind is "folder" in another letter case.
  {
    DocTreeView tree;
    tree.LoadTreeFile(BoxPath() + "document.tvw");
    // A null parent adds the node at top level.
    tree.Items().AddChild(nullptr, "Loose page")->SetKind("text");
    DocTreeNode* odd = tree.Items().AddChild(tree.Items().Item(0), "Odd");
    odd->SetKind("Folder");
    tree.SaveTreeFile(BoxPath() + "document.tvw");
  }
  struct Case {
    const char* name;
    std::vector<std::string> select;  // empty: nothing selected
    std::string expected_path;
  };
  // Documents, including kind "Folder" in another letter case, send the node to their parent. A
  // system folder takes it itself. With nothing selected it lands under Travel.
  const Case cases[] = {
      {"a folder", {"Travel", "Hills and lakes"}, "/Travel/Hills and lakes/A walk"},
      {"a document", {"Travel", "Packing list"}, "/Travel/A walk"},
      {"a top-level document", {"Loose page"}, "/A walk"},
      {"a system folder", {"Inbox"}, "/Inbox/A walk"},
      {"kind Folder is a document", {"Travel", "Odd"}, "/Travel/A walk"},
      {"nothing", {}, "/Travel/A walk"},
  };
  // Read after the two nodes were added, so each case starts from the same tree and expects
  // exactly one node more.
  const std::string original = dir_.Read("box/document.tvw");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("box/document.tvw", original);
    ui::ClearMessageBoxLog();
    std::function<void(PreviewForm&)> deselect;
    // Cleared after the form's show handler, which would otherwise have selected a node.
    if (c.select.empty()) deselect = [](PreviewForm& f) { f.Tree().SetSelected(nullptr); };
    PreviewForm* form = Run(Import("textmode", c.select), "A walk", deselect);
    // gtest builds the message only on failure, so Errors()[0] is read only when the list is not
    // empty.
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    // The selection stays where the user left it.
    if (!c.select.empty()) {
      EXPECT_EQ(form->Tree().Selected()->Text(), c.select.back());
    }

    auto tree = SavedTree();
    EXPECT_EQ(tree->Items().Count(), 9);
    DocTreeNode* added = nullptr;
    for (DocTreeNode* n = tree->Items().FirstNode(); n; n = n->GetNext()) {
      if (n->Text() == "A walk") added = n;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Path(added), c.expected_path);
    // The new node is appended as the last child of its folder.
    EXPECT_EQ(added->NextSibling(), nullptr);  // the last child
  }
}

TEST_F(ImportTest, TextModeStoresThePageTextAndLeavesTheArchiveAlone) {
  const std::string archive = dir_ / "box/document.dat";
  struct stat before;
  ::stat(archive.c_str(), &before);
  const std::string bytes = dir_.Read("box/document.dat");

  PreviewForm* form = Run(Import("textmode", {"Nature"}), "");
  EXPECT_TRUE(Errors().empty());
  EXPECT_FALSE(form->Showing());

  struct stat after;
  ::stat(archive.c_str(), &after);
  EXPECT_EQ(dir_.Read("box/document.dat"), bytes);
  // Times compared to the nanosecond show the archive was not rewritten at all, not merely
  // rewritten with the same bytes.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  auto tree = SavedTree();
  DocTreeNode* node = tree->Items().Item(5);  // Nature, Bird list, then the new node
  EXPECT_EQ(node->Text(), "");                // an empty title still imports
  EXPECT_EQ(node->Kind(), "text");
  EXPECT_EQ(node->ImageIndex(), 0);
  EXPECT_EQ(node->SelectedIndex(), 2);
  EXPECT_TRUE(StartsWith(node->Content(), "A walk in the hills\r\n\r\nWe left the village"));
  EXPECT_NE(node->Content().find("\r\nBy noon we reached the lake."), std::string::npos);
  // The form's state records exactly what went into the node.
  EXPECT_EQ(form->State().StoredContent, node->Content());
}

TEST_F(ImportTest, TitleIsStoredAsOneLine) {
  PreviewForm* form = Run(Import("textmode", {"Nature"}), "Inj\r\n0\r\nFAKE");
  EXPECT_TRUE(Errors().empty());
  // The stored title is flattened the same way as the host's line, each CR LF giving two spaces.
  EXPECT_EQ(SavedTree()->Items().Item(5)->Text(), "Inj  0  FAKE");
  // The host text starts with the braced folder identifier.
  EXPECT_TRUE(StartsWith(form->HostMessageText(), "{"));
  EXPECT_NE(form->HostMessageText().find("\r\nInj  0  FAKE\r\n0\r\n"), std::string::npos);
}

TEST_F(ImportTest, HtmlModeAddsExactlyThePage) {
  PreviewForm* form = Run(Import("htmlmode", {"Travel"}));
  EXPECT_TRUE(Errors().empty());
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);  // the bird list, then the page
  const ArchiveEntry& page = entries[1];
  // A braced GUID is 38 characters, then ".htm".
  EXPECT_EQ(page.name.size(), 38u + 4u);
  EXPECT_TRUE(EndsWith(page.name, ".htm"));
  // The page as the first pass left it, every line followed by CR LF.
  EXPECT_EQ(page.data, static_cast<const StringList&>(form->HtmlMemo->Lines()).Text());
  // In this mode local pictures keep their file path in the page and are not stored.
  EXPECT_NE(page.data.find("<img src=\"c:\\pages\\walk\\images/hills.png\""), std::string::npos);
  EXPECT_NE(page.data.find("src=\"http://photos.example.org/gallery/lake.png\""),
            std::string::npos);
  // The comment names the page file, which has another GUID than the entry.
  EXPECT_TRUE(EndsWith(page.comment, ".htm"));
  EXPECT_NE(FileNamePart(page.comment), page.name);
  // The page file was deleted once stored.
  EXPECT_FALSE(FileExists(page.comment));  // deleted once stored

  auto tree = SavedTree();
  DocTreeNode* node = tree->Items().Item(3);
  EXPECT_EQ(node->Text(), "A walk");
  EXPECT_EQ(node->Kind(), "htmlfiles");
  EXPECT_EQ(node->ImageIndex(), 1);
  EXPECT_EQ(node->SelectedIndex(), 1);
  // The node names its one entry, ended by CR LF.
  EXPECT_EQ(node->Content(), page.name + "\r\n");
}

TEST_F(ImportTest, AllModeStoresThePageItsLocalFilesAndCachedPictures) {
  PreviewForm* form = Run(Import("allmode", {"Travel", "Hills and lakes"}));
  EXPECT_TRUE(Errors().empty());
  auto entries = Entries();
  // The bird list's entry plus the page, two local pictures and the cached picture.
  ASSERT_EQ(entries.size(), 5u);
  const ArchiveEntry& page = entries[1];
  // Page, the background and the picture found as local files, then the cached picture.
  EXPECT_EQ(LowerCase(entries[2].comment), "c:\\pages\\walk\\images/path.png");
  EXPECT_EQ(LowerCase(entries[3].comment), "c:\\pages\\walk\\images/hills.png");
  EXPECT_TRUE(EndsWith(LowerCase(entries[4].comment), "lake[1].png"));
  EXPECT_EQ(entries[2].data, dir_.Read("Pages/Walk/images/path.png"));
  EXPECT_EQ(entries[3].data, dir_.Read("Pages/Walk/images/hills.png"));
  EXPECT_EQ(entries[4].data, dir_.Read("urlcache/lake[1].png"));
  for (int i = 1; i < 5; ++i) {
    // Entry names carry no folder or drive part.
    EXPECT_EQ(entries[i].name.find_first_of("\\/:"), std::string::npos) << entries[i].name;
  }
  // The stored page names the cached picture by its entry; the uncached one keeps its address.
  EXPECT_NE(page.data.find("src=\"" + entries[4].name + "\""), std::string::npos);
  EXPECT_NE(page.data.find("src=\"http://photos.example.org/gallery/summit.png\""),
            std::string::npos);

  std::string content;
  // The node lists entries 1 to 4 in archive order, page first, each ended by CR LF.
  for (int i = 1; i < 5; ++i) content += entries[i].name + "\r\n";
  auto tree = SavedTree();
  EXPECT_EQ(tree->Items().Item(2)->Content(), content);
  EXPECT_EQ(form->State().StoredContent, content);
}

TEST_F(ImportTest, AllModeStoresARewrittenStyleSheetAndLeavesNoTemporaryCopy) {
  const std::string sheet_url = "http://photos.example.org/site.css";
  // Adds the sheet to the cache and its index and links it from the page, so all mode finds it in
  // the cache and stores it.
  dir_.Write("urlcache/site.css", "body { background: url(gallery/lake.png) }\n");
  dir_.Write("urlcache/index", dir_.Read("urlcache/index") + sheet_url + "\tsite.css\n");
  html_ = "<link rel=\"stylesheet\" href=\"" + sheet_url + "\">" + html_;
  PreviewForm* form = Run(Import("allmode", {"Travel", "Hills and lakes"}));
  EXPECT_TRUE(Errors().empty());

  // The stored sheet names the cached picture by its entry; its comment names the cached file.
  const auto entries = Entries();
  const auto sheet = std::find_if(entries.begin(), entries.end(),
                                  [](const ArchiveEntry& e) { return EndsWith(e.name, ".css"); });
  ASSERT_NE(sheet, entries.end());
  EXPECT_TRUE(EndsWith(LowerCase(sheet->comment), "site.css"));
  const auto picture = std::find_if(entries.begin(), entries.end(), [](const ArchiveEntry& e) {
    return EndsWith(LowerCase(e.comment), "lake[1].png");
  });
  ASSERT_NE(picture, entries.end());
  // The picture the sheet names by a relative url() is rewritten to its entry name.
  EXPECT_NE(sheet->data.find("url(" + picture->name + ")"), std::string::npos) << sheet->data;

  // The rewritten copy was a temporary file like the page file: gone once stored.
  bool any_rewritten = false;
  for (const auto& copy : form->State().RewrittenFiles) {
    // Blank items in the list are skipped.
    if (Trim(copy).empty()) continue;
    any_rewritten = true;
    EXPECT_FALSE(FileExists(copy)) << copy;
  }
  // At least one copy was made, so the loop above checked something.
  EXPECT_TRUE(any_rewritten);
}

TEST_F(ImportTest, AMissingTreeFailsAfterTheArchiveAndARetryStoresAgain) {
  std::filesystem::remove(dir_ / "box/document.tvw");
  // The first close fails on the missing tree, the second retries and fails again, and cancel
  // closes the dialog.
  ui::UserScript script = {ui::ScriptStep::ChooseRadio("htmlmode"),
                           ui::ScriptStep::Click("closebtn"), ui::ScriptStep::Click("closebtn"),
                           ui::ScriptStep::Click("cancelbtn")};
  PreviewForm* form = Run(script);
  ASSERT_EQ(Errors().size(), 3u);
  EXPECT_EQ(Errors()[0], "Cannot open file " + BoxPath() + "document.tvw.");
  EXPECT_EQ(Errors()[1], "Invalid index.");
  EXPECT_EQ(Errors()[2], "Invalid index.");
  EXPECT_FALSE(form->Showing());
  // Each attempt stored its page before the node failed; nothing was undone.
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  // Each attempt stored its own page entry.
  EXPECT_NE(entries[1].name, entries[2].name);
  EXPECT_NE(entries[1].comment, entries[2].comment);  // a new page file each time
  // A failed import does not create the tree file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "box/document.tvw"));
}

TEST_F(ImportTest, TwoDialogsOnOneBoxKeepBothNodes) {
  // Both dialogs load the tree before either imports, as two browser windows would.
  app_.SetBackend(std::make_shared<ui::HeadlessBackend>());
  auto open = [&](const std::string& title) {
    auto* form = app_.CreateForm<PreviewForm>();
    forms_.push_back(form);
    form->HtmlMemo->SetText("<p>" + title + "</p>");
    form->TitleEdit->SetText(title);
    // Called directly instead of ShowModal, so the form loads the tree at once and no script runs.
    form->FormShow();
    return form;
  };
  PreviewForm* first = open("First");
  PreviewForm* second = open("Second");
  // Only the second form selects a node; the first keeps the selection it made on showing, and its
  // node lands under Travel.
  second->Tree().Items().Item(3)->SetSelected(true);  // Nature
  first->ImportText();
  second->ImportText();
  auto tree = SavedTree();
  // Eight nodes means the second import kept the node the first saved, even though its own tree
  // was loaded before that.
  ASSERT_EQ(tree->Items().Count(), 8);
  EXPECT_EQ(Path(tree->Items().Item(3)), "/Travel/First");
  EXPECT_EQ(Path(tree->Items().Item(6)), "/Nature/Second");

  // A dialog whose folder vanished meanwhile says so and leaves the tree as it is.
  PreviewForm* third = open("Third");
  third->Tree().Items().Item(1)->SetSelected(true);  // Hills and lakes
  {
    DocTreeView other;
    other.LoadTreeFile(BoxPath() + "document.tvw");
    // Another view removes the folder that the third form has selected.
    other.Items().Delete(other.Items().Item(1));
    other.SaveTreeFile(BoxPath() + "document.tvw");
  }
  const std::string before = dir_.Read("box/document.tvw");
  // Called directly, the failure reaches the test as an Exception instead of a message box.
  try {
    third->ImportText();
    FAIL() << "imported into a folder that is gone";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("\"Hills and lakes\" is no longer in the box's tree"),
              std::string::npos);
  }
  // The tree file is byte for byte as before the attempt.
  EXPECT_EQ(dir_.Read("box/document.tvw"), before);
}

TEST_F(ImportTest, DamagedInputsGiveAClearMessageAndChangeNothingStored) {
  const std::string tree = dir_.Read("box/document.tvw");
  const std::string archive = dir_.Read("box/document.dat");
  // The last 7 bytes removed, so reading stops inside the final record.
  const std::string cut_tree = tree.substr(0, tree.size() - 7);
  // Expected messages use the library folder as a Windows path with a trailing backslash.
  const std::string lib = WindowsPath(dir_ / "lib") + "\\";
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* mode;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"tree file cut short",
       [&] { dir_.Write("box/document.tvw", cut_tree); },
       "textmode",
       {"Stream read error (" + BoxPath() + "document.tvw)", "Invalid index."}},
      {"archive of garbage",
       [&] { dir_.Write("box/document.dat", std::string(300, '\x5a')); },
       "htmlmode",
       {"Incomplete Zip File (" + BoxPath() + "document.dat)"}},
      {"end record pointing past the file",
       [&] {
         std::string bad = archive;
         // With no archive comment, the end record is the final 22 bytes. Its central directory
         // offset sits at 16, and byte 3 of that little-endian field is its highest, so 0x7f moves
         // the offset far past the end.
         bad[bad.size() - 22 + 16 + 3] = '\x7f';  // the central directory's offset
         dir_.Write("box/document.dat", bad);
       },
       "allmode",
       {"Not a valid zip file! (" + BoxPath() + "document.dat)"}},
      {"config.ini of binary noise",
       [&] { dir_.Write("lib/config.ini", std::string("\0\xff[Document\0\r\n=\x01", 12)); },
       "textmode",
       {"Cannot open file " + lib + "Data\\document.tvw.", "Invalid index."}},
      {"registry hive of another program",
       [&] { dir_.Write("registry.reg", "not a registry file\r\n[HKEY_CLASSES_ROOT\r\n"); },
       "textmode",
       {"Cannot open file Data\\document.tvw.", "Invalid index."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Tree, archive, registry and config are restored before each case, so each one damages a
    // working box.
    dir_.Write("box/document.tvw", tree);
    dir_.Write("box/document.dat", archive);
    std::filesystem::remove(dir_ / "registry.reg");
    Register(dir_ / "lib/NlwAutoSrv.so");
    WriteConfig(BoxPath());
    c.damage();
    // Taken after the damage, so the checks show the failed import changed nothing further.
    const std::string tree_before = dir_.Read("box/document.tvw");
    const std::string archive_before = dir_.Read("box/document.dat");
    const std::string hive_before = dir_.Read("registry.reg");
    ui::ClearMessageBoxLog();
    // Nothing selected, so the form keeps the selection it made on showing.
    Run(Import(c.mode, {}));
    EXPECT_EQ(Errors(), c.messages);
    EXPECT_EQ(dir_.Read("box/document.tvw"), tree_before);
    EXPECT_EQ(dir_.Read("box/document.dat"), archive_before);
    EXPECT_EQ(dir_.Read("registry.reg"), hive_before);
  }
}

}  // namespace
}  // namespace scoop::collector
