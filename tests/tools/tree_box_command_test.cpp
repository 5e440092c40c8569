// scoop box tree: the listing of a box's tree and its PNG rendering.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command.h"
#include "support/test_dir.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_view.h"

namespace fs = std::filesystem;

namespace scoop::tools {
using namespace scoop::tree;
namespace {

// Runs scoop box tree with arguments; its output (stdout and stderr), its exit status in *status.
std::string RunBoxTree(const std::string& args, int* status) {
  testing::CommandResult result =
      testing::RunCommand(testing::Quote(testing::ScoopPath()) + " box tree " + args + " 2>&1");
  *status = result.status;
  return result.output;
}

struct BoxCommand : ::testing::Test {
  testing::TestDir test_dir;
  const fs::path dir = test_dir.path();
  void SetUp() override {
    DocTreeView view;
    DocTreeNode* folder = view.Items().AddChild(nullptr, "Recipes");
    folder->SetKind("folder");
    folder->SetImageIndex(11);
    DocTreeNode* page = view.Items().AddChild(folder, "Bread & butter");
    page->SetKind("text");
    page->SetContent("First line\r\nsecond line");
    page->SetSelectedIndex(2);
    view.SaveTreeFile((dir / "document.tvw").string());
  }
};

TEST_F(BoxCommand, ListsOneNodeALineIndentedByLevel) {
  int status = 0;
  std::string out = RunBoxTree(dir.string(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "Recipes  [folder] image 11/0\n"
            "  Bread & butter  [text] image 0/2  First line\n");
  // The tree file itself names the tree as well as its box.
  EXPECT_EQ(RunBoxTree((dir / "document.tvw").string(), &status), out);
  RunBoxTree((dir / "missing.tvw").string(), &status);
  EXPECT_NE(status, 0);
  RunBoxTree(dir.string() + " --width x --png a.png", &status);
  EXPECT_NE(status, 0);
}

TEST_F(BoxCommand, RendersAPng) {
  std::string png = (dir / "tree.png").string();
  int status = 0;
  RunBoxTree(dir.string() + " --png " + png + " --width 180 --height 90 --expand-all --select 1",
             &status);
  ASSERT_EQ(status, 0);
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 180);
  EXPECT_EQ(cairo_image_surface_get_height(s), 90);
  // The selected second row carries the highlight somewhere in its caption cell.
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  int highlighted = 0;
  for (int y = 18; y < 36; ++y) {
    for (int x = 0; x < 180; ++x) {
      uint32_t px = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
      highlighted += px == 0x0078D7;
    }
  }
  EXPECT_GT(highlighted, 50);
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace scoop::tools
