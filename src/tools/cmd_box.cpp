// scoop box tree BOXDIR|FILE: prints a box's document tree, one node a line, indented by level,
// with caption, kind, picture indexes and the first line of the content. With --png FILE it
// renders the tree as the dialog's tree control shows it into a PNG instead, without a display.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "tools/command.h"
#include "tree/cairo/tree_painter.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_view.h"
#include "tree/image_list.h"
#include "tree/tree_presenter.h"

namespace scoop::tools {
namespace {

// Name of the tree file inside a box directory.
constexpr char kTreeFileName[] = "document.tvw";

std::string TreeFileOf(const std::string& arg) {
  if (!platform::DirectoryExists(arg)) return arg;
  if (!arg.empty() && (arg.back() == '/' || arg.back() == '\\')) return arg + kTreeFileName;
  char separator = arg.find('\\') != std::string::npos ? '\\' : '/';
  return arg + separator + kTreeFileName;
}

// The tree file's first field, the number of top-level nodes (0 when the file is shorter).
int32_t TopLevelCount(const std::string& file) {
  unsigned char bytes[4] = {};
  platform::File::Open(file, platform::FileAccess::kRead, platform::FileShare::kDenyNone)
      .Read(bytes, sizeof bytes);
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

void PrintTree(tree::DocTreeView& view) {
  for (tree::DocTreeNode* n = view.Items().FirstNode(); n; n = n->GetNext()) {
    std::string line(2 * n->Level(), ' ');
    line += platform::AnsiToUtf8(n->Text());
    line += "  [" + platform::AnsiToUtf8(n->Kind()) + "]";
    line += " image " + std::to_string(n->ImageIndex()) + "/" + std::to_string(n->SelectedIndex());
    if (n->StateIndex() != -1) line += " state " + std::to_string(n->StateIndex());
    if (n->CheckboxType() != 0) {
      line += n->CheckboxType() == 2 ? " radio" : " checkbox";
      if (n->Checked()) line += " checked";
      if (n->Grayed()) line += " grayed";
    }
    std::string content = FirstLine(n->Content());
    if (!content.empty()) line += "  " + platform::AnsiToUtf8(content);
    std::printf("%s\n", line.c_str());
  }
}

struct PngOptions {
  std::string file;
  int width = 240;
  int height = 320;
  int select = 0;  // absolute index of the selected node; -1 for none
  bool expand_all = false;
};

int RenderPng(tree::DocTreeView& view, const PngOptions& options) {
  view.SetImages(&tree::ImageList2());
  tree::TreePresenter presenter(&view);
  tree::TreePainter painter;
  painter.Attach(presenter);
  presenter.SetClientSize(options.width, options.height);
  presenter.SetFocused(true);
  if (options.expand_all) presenter.ExpandAll();
  if (options.select >= 0 && view.Items().Count() > 0) {
    view.Items().Item(options.select)->SetSelected(true);
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, options.width, options.height);
  cairo_t* cr = cairo_create(surface);
  painter.Paint(cr, presenter, {0, 0, options.width, options.height});
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_write_to_png(surface, options.file.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "scoop: cannot write %s: %s\n", options.file.c_str(),
                 cairo_status_to_string(status));
    return 1;
  }
  return 0;
}

constexpr char kUsage[] =
    "box tree BOXDIR|FILE [--png FILE [--width W] [--height H] [--select N] [--expand-all]]";

int Usage() {
  std::fprintf(stderr, "usage: scoop %s\n", kUsage);
  return 2;
}

bool ParseSize(const std::string& text, int low, int* out) {
  try {
    size_t used = 0;
    int value = std::stoi(text, &used);
    if (used != text.size() || value < low || value > 10000) return false;
    *out = value;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int RunBox(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[0] != "tree") return Usage();
  PngOptions png;
  bool want_png = false;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--expand-all") {
      png.expand_all = true;
    } else if (a == "--png" && has_value) {
      png.file = args[++i];
      want_png = true;
    } else if (a == "--width" && has_value) {
      if (!ParseSize(args[++i], 1, &png.width)) return Usage();
    } else if (a == "--height" && has_value) {
      if (!ParseSize(args[++i], 1, &png.height)) return Usage();
    } else if (a == "--select" && has_value) {
      if (!ParseSize(args[++i], -1, &png.select)) return Usage();
    } else {
      return Usage();
    }
  }
  std::string file = TreeFileOf(args[1]);
  tree::DocTreeView view;
  platform::NamingFile(file, [&] { view.LoadTreeFile(file); });
  // A count below zero reads as an empty tree, but no writer makes one: the file is damaged,
  // and an empty listing would hide that.
  if (int32_t count = TopLevelCount(file); count < 0) {
    std::fprintf(stderr, "scoop: %s is damaged: its top-level node count is %d\n", file.c_str(),
                 count);
    return 1;
  }
  if (want_png) return RenderPng(view, png);
  PrintTree(view);
  return 0;
}

const CommandRegistration kBox{"box", kUsage, RunBox};

}  // namespace
}  // namespace scoop::tools
