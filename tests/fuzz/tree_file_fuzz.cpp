// The tree file reader over arbitrary bytes. A damaged stream may only end in EReadError; what
// was read is written back, and that stream must read again into the same tree and write out
// to the same bytes (the read-back normalisations apply once, on the first read).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_nodes.h"
#include "tree/doc_tree_view.h"
#include "tree/tree_stream.h"

namespace scoop::fuzz {
using namespace scoop::platform;
using namespace scoop::tree;
namespace {

// Every node field, preorder, with the nesting made explicit.
std::string Describe(DocTreeView& view) {
  std::string out;
  for (int i = 0; i < view.Items().Count(); ++i) {
    const DocTreeNode* n = view.Items().Item(i);
    int depth = 0;
    for (const DocTreeNode* p = n->Parent(); p; p = p->Parent()) ++depth;
    out += std::to_string(depth) + "|" + n->Text() + "|" + n->Content() + "|" + n->Kind() + "|" +
           std::to_string(n->ImageIndex()) + "," + std::to_string(n->SelectedIndex()) + "," +
           std::to_string(n->StateIndex()) + "," + std::to_string(n->OverlayIndex()) + "," +
           std::to_string(n->DataValue()) + "," + std::to_string(n->CheckboxType()) + "," +
           std::to_string(n->Checked()) + "," + std::to_string(n->Grayed()) + "\n";
  }
  return out;
}

std::string Write(DocTreeView& view) {
  MemoryTreeStream out;
  view.Items().WriteNodes(out);
  FUZZ_CHECK(view.StreamVersion() == 1);
  return out.Data();
}

}  // namespace
}  // namespace scoop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scoop;
  using namespace scoop::fuzz;
  DocTreeView view;
  MemoryTreeStream in(std::string(reinterpret_cast<const char*>(data), size));
  bool complete = true;
  try {
    view.Items().ReadNodes(in);
    FUZZ_CHECK(view.StreamVersion() == 1);
  } catch (const EReadError&) {
    complete = false;  // the nodes read so far stay and are written like any others
  }
  const int count = view.Items().Count();

  // The same bytes loaded from a file, through the buffered file stream, give the same tree and
  // the same outcome; saving that tree writes what the memory stream got.
  static const fs::path file = ScratchDir() / "document.tvw";
  WriteFileBytes(file, std::string_view(reinterpret_cast<const char*>(data), size));
  DocTreeView loaded;
  bool loaded_complete = true;
  try {
    loaded.LoadTreeFile(WindowsPath(file.string()));
  } catch (const EReadError&) {
    loaded_complete = false;
  }
  FUZZ_CHECK(loaded_complete == complete);
  FUZZ_CHECK(Describe(loaded) == Describe(view));
  loaded.SaveTreeFile(WindowsPath(file.string()));
  const std::string first = Write(view);
  const std::string first_tree = Describe(view);
  FUZZ_CHECK(view.Items().Count() == count);  // writing leaves the tree as it was
  FUZZ_CHECK(ReadFileBytes(file) == first);

  DocTreeView again;
  MemoryTreeStream second_in(first);
  again.Items().ReadNodes(second_in);  // our own output must read without error
  FUZZ_CHECK(second_in.Remaining() == 0);
  FUZZ_CHECK(again.Items().Count() == count);
  FUZZ_CHECK(Describe(again) == first_tree);
  FUZZ_CHECK(Write(again) == first);
  if (complete) FUZZ_CHECK(first.size() <= size);
  return 0;
}
