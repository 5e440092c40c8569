// scoop box tree BOXDIR|FILE: prints a box's document tree, one node a line, indented by level,
// with caption, kind, picture indexes and the first line of the content.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/file.h"
#include "tools/command.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_view.h"

namespace scoop::tools {
namespace {

// Name of the tree file inside a box directory.
constexpr char kTreeFileName[] = "document.tvw";

std::string TreeFileOf(const std::string& arg) {
  if (!DirectoryExists(arg)) return arg;
  if (!arg.empty() && (arg.back() == '/' || arg.back() == '\\')) return arg + kTreeFileName;
  char separator = arg.find('\\') != std::string::npos ? '\\' : '/';
  return arg + separator + kTreeFileName;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

void PrintTree(DocTreeView& view) {
  for (DocTreeNode* n = view.Items().FirstNode(); n; n = n->GetNext()) {
    std::string line(2 * n->Level(), ' ');
    line += AnsiToUtf8(n->Text());
    line += "  [" + AnsiToUtf8(n->Kind()) + "]";
    line += " image " + std::to_string(n->ImageIndex()) + "/" + std::to_string(n->SelectedIndex());
    if (n->StateIndex() != -1) line += " state " + std::to_string(n->StateIndex());
    if (n->CheckboxType() != 0) {
      line += n->CheckboxType() == 2 ? " radio" : " checkbox";
      if (n->Checked()) line += " checked";
      if (n->Grayed()) line += " grayed";
    }
    std::string content = FirstLine(n->Content());
    if (!content.empty()) line += "  " + AnsiToUtf8(content);
    std::printf("%s\n", line.c_str());
  }
}

int RunBox(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[0] != "tree") {
    std::fprintf(stderr, "usage: scoop box tree BOXDIR|FILE\n");
    return 2;
  }
  std::string file = TreeFileOf(args[1]);
  DocTreeView view;
  view.LoadTreeFile(file);
  PrintTree(view);
  return 0;
}

const CommandRegistration kBox{"box", "box tree BOXDIR|FILE", RunBox};

}  // namespace
}  // namespace scoop::tools
