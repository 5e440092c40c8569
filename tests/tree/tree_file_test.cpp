// The tree file: exact bytes, read-back normalisations, damaged input, and how load and save
// treat the file on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/bytes.h"
#include "support/command.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_nodes.h"
#include "tree/doc_tree_view.h"
#include "tree/tree_stream.h"

namespace fs = std::filesystem;

namespace scoop::tree {
using namespace scoop::platform;
namespace {

// An independent encoder of one node entry, written from the layout, for building files the
// tests can damage at will.
struct Entry {
  // The defaults match a fresh node. Describe shows such a node as "0,0,-1,-1", with state and
  // overlay both -1.
  int32_t image = 0, selected = 0, state = -1, overlay = -1;
  uint8_t checkbox = 0, flags = 0;
  int32_t reserved = 0, data = 0;
  std::string text, content, kind;
  int32_t children = 0;
  // The 39 fixed bytes are four 4-byte indexes, the checkbox and flag bytes, reserved and data,
  // the content and kind lengths, the child count, and the one-byte caption length.
  int32_t size = INT32_MIN;  // record size; INT32_MIN means 39 + text length
};

// An entry is the size field, then the record that size covers, then the content and kind bytes.
// Those last two sit outside the size.
std::string Encode(const Entry& e) {
  std::string rec;
  testing::PutLe(rec, e.image, 4);
  testing::PutLe(rec, e.selected, 4);
  testing::PutLe(rec, e.state, 4);
  testing::PutLe(rec, e.overlay, 4);
  rec.push_back(static_cast<char>(e.checkbox));
  rec.push_back(static_cast<char>(e.flags));
  testing::PutLe(rec, e.reserved, 4);
  testing::PutLe(rec, e.data, 4);
  // Within the record, the content length starts at offset 26 and the kind length at 30. The tests
  // below damage these fields at 4 + 26 and 4 + 30.
  testing::PutLe(rec, static_cast<int32_t>(e.content.size()), 4);
  testing::PutLe(rec, static_cast<int32_t>(e.kind.size()), 4);
  testing::PutLe(rec, e.children, 4);
  // The caption length is a single byte, so callers keep text to 255 bytes or fewer.
  rec.push_back(static_cast<char>(e.text.size()));
  rec += e.text;
  std::string out;
  // The default size is the true record length. For text "abc" that is 39 + 3 = 42.
  int32_t size = e.size != INT32_MIN ? e.size : static_cast<int32_t>(rec.size());
  testing::PutLe(out, size, 4);
  // Store at most what a record can hold; padding stands in for spare record bytes.
  size_t stored = static_cast<size_t>(std::clamp(size, 0, 294));
  rec.resize(std::max(rec.size(), stored), '\0');
  out += rec.substr(0, stored);
  return out + e.content + e.kind;
}

// The top-level count comes first, then the encoded entries in the order given. A parent's
// children follow its own entry.
std::string Bytes(int32_t top, const std::vector<std::string>& entries) {
  std::string out;
  testing::PutLe(out, top, 4);
  for (const auto& e : entries) out += e;
  return out;
}

// The tree is written to memory rather than to disk, so the exact bytes can be compared.
std::string WriteTree(DocTreeView& view) {
  MemoryTreeStream s;
  view.Items().WriteNodes(s);
  return s.Data();
}

// Reading replaces whatever the view held. The empty-tree test below checks this.
void ReadTree(DocTreeView& view, const std::string& bytes) {
  MemoryTreeStream s(bytes);
  view.Items().ReadNodes(s);
}

// The 104-byte example: folder "A" with a text page "B".
const unsigned char kExample[104] = {
    0x01, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x01, 0x41, 0x66, 0x6F, 0x6C, 0x64, 0x65, 0x72, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42, 0x68, 0x69, 0x74, 0x65, 0x78, 0x74};
// The size is given explicitly so that the embedded zero bytes are kept. Building the string from
// the pointer alone would stop at the first zero.
const std::string kExampleBytes(reinterpret_cast<const char*>(kExample), sizeof kExample);

// Everything a node carries to the file, for comparing trees.
std::string Describe(DocTreeView& view) {
  // The walk follows GetNext from FirstNode, which gives one line per node in file order. The last
  // field joins the checkbox type, checked and grayed as three digits, for example "000".
  std::string out;
  for (DocTreeNode* n = view.Items().FirstNode(); n; n = n->GetNext()) {
    out += std::to_string(n->Level()) + "|" + n->Text() + "|" + n->Content() + "|" + n->Kind() +
           "|" + std::to_string(n->ImageIndex()) + "," + std::to_string(n->SelectedIndex()) + "," +
           std::to_string(n->StateIndex()) + "," + std::to_string(n->OverlayIndex()) + "," +
           std::to_string(n->DataValue()) + "," + std::to_string(n->CheckboxType()) +
           std::to_string(n->Checked()) + std::to_string(n->Grayed()) + "\n";
  }
  return out;
}

TEST(NodeStream, WorkedExampleBothWays) {
  DocTreeView built;
  DocTreeNode* a = built.Items().AddChild(nullptr, "A");
  a->SetKind("folder");
  DocTreeNode* b = built.Items().AddChild(a, "B");
  b->SetContent("hi");
  b->SetKind("text");
  b->SetImageIndex(0);
  b->SetSelectedIndex(2);
  // StreamVersion is 0 on a fresh view and becomes 1 once the tree has been written. Reading also
  // sets it to 1.
  EXPECT_EQ(built.StreamVersion(), 0);
  EXPECT_EQ(WriteTree(built), kExampleBytes);
  EXPECT_EQ(built.StreamVersion(), 1);

  DocTreeView read;
  ReadTree(read, kExampleBytes);
  EXPECT_EQ(read.StreamVersion(), 1);
  EXPECT_EQ(Describe(read), "0|A||folder|0,0,-1,-1,0,000\n1|B|hi|text|0,2,-1,-1,0,000\n");
  // Writing the read tree again must give back the same 104 bytes.
  EXPECT_EQ(WriteTree(read), kExampleBytes);
}

TEST(NodeStream, EmptyTreeAndEmptyStringsAndLongCaption) {
  DocTreeView view;
  // An empty tree is just a zero top-level count.
  EXPECT_EQ(WriteTree(view), std::string(4, '\0'));
  view.Items().AddChild(nullptr, "old");
  // A zero count clears the "old" node that was there before.
  ReadTree(view, std::string(4, '\0'));
  EXPECT_EQ(view.Items().Count(), 0);

  // Empty Content and Kind: the first child's entry follows the record directly.
  DocTreeNode* p = view.Items().AddChild(nullptr, "");
  // The 300-character caption is written as 255 bytes, as the encoded child expects.
  view.Items().AddChild(p, std::string(300, 'x'));
  Entry parent;
  parent.children = 1;
  Entry child;
  child.text = std::string(255, 'x');
  std::string want = Bytes(1, {Encode(parent), Encode(child)});
  std::string bytes = WriteTree(view);
  EXPECT_EQ(bytes, want);
  // 4 + 4 + 39 skips the top count, the parent's size field and its 39-byte record with empty
  // text. What follows is the child's size field, 39 + 255 = 294.
  EXPECT_EQ(bytes.substr(4 + 4 + 39, 4), std::string("\x26\x01\x00\x00", 4));  // size 294
  ReadTree(view, bytes);
  // The caption read back is the truncated 255 bytes.
  EXPECT_EQ(view.Items().Item(1)->Text(), std::string(255, 'x'));
}

TEST(NodeStream, ReadBackNormalisations) {
  struct Case {
    const char* name;
    std::vector<Entry> top;   // top-level siblings, no children
    std::vector<Entry> want;  // what the next write stores
  };
  // Every entry gets the caption "n" so that each record is 40 bytes before the case edits it.
  auto entry = [](auto edit) {
    Entry e;
    e.text = "n";
    edit(e);
    return e;
  };
  std::vector<Case> cases = {
      {"state index 0 reads as -1", {entry([](Entry& e) { e.state = 0; })}, {entry([](Entry& e) {
         e.state = -1;
       })}},
      {"check box type forces state index 1",
       {entry([](Entry& e) { e.checkbox = 1, e.state = 7; })},
       {entry([](Entry& e) { e.checkbox = 1, e.state = 1; })}},
      {"reserved bytes and unused flag bits drop",
       {entry([](Entry& e) { e.reserved = 0x12345678, e.flags = 0xFD; })},
       {entry([](Entry& e) { e.flags = 1; })}},
      {"zero byte cuts content and kind",
       {entry(
           [](Entry& e) { e.content = std::string("ab\0cd", 5), e.kind = std::string("\0k", 2); })},
       {entry([](Entry& e) { e.content = "ab"; })}},
      {"checked radio unchecks earlier siblings only",
       {entry([](Entry& e) { e.checkbox = 1, e.flags = 1; }),
        entry([](Entry& e) { e.checkbox = 2, e.flags = 1; }),
        entry([](Entry& e) { e.checkbox = 2, e.flags = 1; }),
        entry([](Entry& e) { e.checkbox = 1, e.flags = 1; })},
       {entry([](Entry& e) { e.checkbox = 1, e.state = 1; }),
        entry([](Entry& e) { e.checkbox = 2, e.state = 1; }),
        entry([](Entry& e) { e.checkbox = 2, e.state = 1, e.flags = 1; }),
        entry([](Entry& e) { e.checkbox = 1, e.state = 1, e.flags = 1; })}},
      {"grayed radio grays earlier siblings",
       {entry([](Entry&) {}), entry([](Entry& e) { e.checkbox = 2, e.state = 1, e.flags = 2; }),
        entry([](Entry&) {})},
       {entry([](Entry& e) { e.flags = 2; }),
        entry([](Entry& e) { e.checkbox = 2, e.state = 1, e.flags = 2; }), entry([](Entry&) {})}},
      {"odd values carried through",
       {entry([](Entry& e) {
         e.image = 12, e.selected = -2, e.overlay = 3, e.data = -9, e.state = 5;
       })},
       {entry([](Entry& e) {
         e.image = 12, e.selected = -2, e.overlay = 3, e.data = -9, e.state = 5;
       })}},
  };
  // Each case encodes its siblings, reads them, writes the tree again and compares the result with
  // the encoded want list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> in, out;
    for (const auto& e : c.top) in.push_back(Encode(e));
    for (const auto& e : c.want) out.push_back(Encode(e));
    DocTreeView view;
    ReadTree(view, Bytes(static_cast<int32_t>(in.size()), in));
    EXPECT_EQ(WriteTree(view), Bytes(static_cast<int32_t>(out.size()), out));
  }
}

TEST(NodeStream, TrailingBytesAndNonPositiveCounts) {
  DocTreeView view;
  // Bytes after the last node are ignored. The rewrite gives exactly the example.
  ReadTree(view, kExampleBytes + "garbage after the tree");
  EXPECT_EQ(WriteTree(view), kExampleBytes);

  Entry negative;
  // A negative child count reads as no children. Both entries therefore end up as the two
  // top-level nodes counted below.
  negative.children = -3;
  Entry negative_lengths;
  std::string bytes = Encode(negative_lengths);
  testing::PutLe(bytes, 0, 4);  // overwritten below
  bytes.resize(bytes.size() - 4);
  // Content length -1 and kind length -5 read as empty strings and consume nothing.
  for (int i = 0; i < 4; ++i) bytes[4 + 26 + i] = '\xFF';
  bytes[4 + 30] = '\xFB', bytes[4 + 31] = bytes[4 + 32] = bytes[4 + 33] = '\xFF';
  ReadTree(view, Bytes(2, {Encode(negative), bytes}));
  EXPECT_EQ(view.Items().Count(), 2);
  EXPECT_EQ(view.Items().Item(1)->Content(), "");
  // A negative top-level count reads as an empty tree and clears the two nodes read before.
  ReadTree(view, Bytes(-4, {}));
  EXPECT_EQ(view.Items().Count(), 0);
}

// A file cut anywhere fails with "Stream read error"; the tree then holds every node whose entry
// was begun, the last one empty.
TEST(NodeStream, EveryCutPoint) {
  Entry a, a1, a2, b;
  // A has the two children A1 and A2, and B is the second top-level node. That is four entries
  // under a top count of 2.
  a.text = "A", a.kind = "folder", a.children = 2, a.image = 4;
  a1.text = "A1", a1.content = "c1", a1.kind = "text";
  a2.text = "A2", a2.content = "x";
  b.text = "B", b.kind = "k";
  std::vector<std::string> entries = {Encode(a), Encode(a1), Encode(a2), Encode(b)};
  std::string full = Bytes(2, entries);
  std::vector<size_t> starts;
  size_t at = 4;
  // starts records the offset of each entry within full, counting from 4 to skip the top-level
  // count.
  for (const auto& e : entries) starts.push_back(at), at += e.size();

  // Every strict prefix is tried, from zero bytes up to the full length less one.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    DocTreeView view;
    view.Items().AddChild(nullptr, "before");
    try {
      ReadTree(view, full.substr(0, cut));
      ADD_FAILURE() << "read did not fail";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error");
    }
    int begun = 0;
    // An entry counts as begun once its start offset is within the prefix and the top count is
    // whole. For example, at cut 4 the count is read, A's entry is begun but empty, and Count is
    // 1. Below 4, Count is 0, so the "before" node is gone all the same.
    for (size_t s : starts) begun += (cut >= 4 && s <= cut) ? 1 : 0;
    ASSERT_EQ(view.Items().Count(), begun);
    if (begun > 0) {
      DocTreeNode* last = view.Items().Item(begun - 1);
      EXPECT_EQ(last->Text(), "");
      EXPECT_EQ(last->ImageIndex(), 0);
      EXPECT_EQ(last->Kind(), "");
    }
  }
  // A content read whole stays when the kind after it is cut.
  DocTreeView view;
  // A1's kind starts after A1's size field (4), its record (39 + 2 for "A1") and its content "c1"
  // (2). The cut falls one byte into "text".
  size_t kind_of_a1 = starts[1] + 4 + 41 + 2;
  EXPECT_THROW(ReadTree(view, full.substr(0, kind_of_a1 + 1)), EReadError);
  // The content that was read whole stays on the node after the failure.
  EXPECT_EQ(view.Items().Item(1)->Content(), "c1");
}

TEST(NodeStream, TopCountBeyondTheNodesPresent) {
  DocTreeView view;
  std::string bytes = kExampleBytes;
  // The top-level count becomes 3 while only two top-level entries exist. The third node is
  // created at top level and left empty when the read fails.
  bytes[0] = 3;
  EXPECT_THROW(ReadTree(view, bytes), EReadError);
  EXPECT_EQ(view.Items().Count(), 3);
  EXPECT_EQ(view.Items().Item(2)->Parent(), nullptr);
  EXPECT_EQ(view.Items().Item(2)->Text(), "");
}

// A stream that cannot tell how much it holds, like a pipe.
class UnsizedStream : public MemoryTreeStream {
 public:
  using MemoryTreeStream::MemoryTreeStream;
  // -1 reports that the remaining length is unknown, so the reader cannot compare a length with
  // what is left.
  int64_t Remaining() const override { return -1; }
};

TEST(NodeStream, DamagedFilesFailCleanly) {
  // Each case starts from a valid entry with caption "abc" and damages one field.
  auto with = [](auto edit) {
    Entry e;
    e.text = "abc";
    edit(e);
    return Encode(e);
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"huge top count", Bytes(INT32_MAX, {with([](Entry&) {})})},
      {"huge child count", Bytes(1, {with([](Entry& e) { e.children = INT32_MAX; })})},
      {"record size below 39", Bytes(1, {with([](Entry& e) { e.size = 38; })})},
      {"record size above 294", Bytes(1, {with([](Entry& e) { e.size = 295; })})},
      {"negative record size", Bytes(1, {with([](Entry& e) { e.size = -40; })})},
      {"huge record size", Bytes(1, {with([](Entry& e) { e.size = INT32_MAX; })})},
      {"caption beyond the record", Bytes(1, {with([](Entry& e) { e.size = 40; })})},
  };
  // Every damaged case must throw EReadError rather than read past the data or allocate a huge
  // amount.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DocTreeView view;
    EXPECT_THROW(ReadTree(view, c.bytes), EReadError);
  }
  // String lengths far beyond the data: no allocation of that size, with or without a known end.
  std::string huge = with([](Entry&) {});
  // These four bytes set the content length to INT32_MAX, far more than the 100 bytes that follow.
  for (int i = 0; i < 4; ++i) huge[4 + 26 + i] = i == 3 ? '\x7F' : '\xFF';
  for (bool sized : {true, false}) {
    DocTreeView view;
    // The trailing 100 bytes keep the stream non-empty, so the failure comes from the length
    // check, and not from an empty read, in both the sized and the unsized stream.
    std::string bytes = Bytes(1, {huge}) + std::string(100, 'x');
    if (sized) {
      MemoryTreeStream s(bytes);
      EXPECT_THROW(view.Items().ReadNodes(s), EReadError);
    } else {
      UnsizedStream s(bytes);
      EXPECT_THROW(view.Items().ReadNodes(s), EReadError);
    }
    // The damaged entry was begun, so one node remains after the throw.
    EXPECT_EQ(view.Items().Count(), 1);
  }
  // A well-formed record larger than its caption needs is read, its spare bytes ignored.
  DocTreeView view;
  // The first record claims 60 bytes but needs 42. The 18 spare bytes are skipped, and the second
  // entry, "z", is read in the right place.
  ReadTree(view,
           Bytes(2, {with([](Entry& e) { e.size = 60; }), with([](Entry& e) { e.text = "z"; })}));
  EXPECT_EQ(Describe(view), "0|abc|||0,0,-1,-1,0,000\n0|z|||0,0,-1,-1,0,000\n");
}

// Builds a pseudo-random tree of n nodes with varied fields.
void BuildRandomTree(DocTreeView& view, int n, unsigned seed) {
  // The fixed seed makes the tree the same on every run, so a failure can be reproduced.
  std::mt19937 rng(seed);
  std::vector<DocTreeNode*> nodes;
  for (int i = 0; i < n; ++i) {
    // The first node is top-level. After that, about one node in eight is top-level, and the rest
    // get an earlier node as parent, so every parent comes before its children.
    DocTreeNode* parent = nodes.empty() || rng() % 8 == 0 ? nullptr : nodes[rng() % nodes.size()];
    DocTreeNode* node = view.Items().AddChild(parent, "node " + std::to_string(i));
    node->SetContent(rng() % 3 ? std::string(rng() % 40, 'c') : std::string());
    node->SetKind(rng() % 2 ? "folder" : "text");
    // Image indexes range from -2 to 11, so negative values are stored as well.
    node->SetImageIndex(static_cast<int32_t>(rng() % 14) - 2);
    node->SetSelectedIndex(static_cast<int32_t>(rng() % 12));
    node->SetDataValue(static_cast<int32_t>(rng()));
    node->SetOverlayIndex(static_cast<int32_t>(rng() % 3) - 1);
    nodes.push_back(node);
  }
}

TEST(NodeStream, LargeAndDeepTreesRoundTrip) {
  DocTreeView big;
  // 100000 nodes from seed 7 must survive write, read and write again with identical descriptions
  // and identical bytes.
  BuildRandomTree(big, 100000, 7);
  std::string bytes = WriteTree(big);
  DocTreeView copy;
  ReadTree(copy, bytes);
  EXPECT_EQ(copy.Items().Count(), 100000);
  EXPECT_EQ(Describe(copy), Describe(big));
  EXPECT_EQ(WriteTree(copy), bytes);

  DocTreeView deep;
  DocTreeNode* n = nullptr;
  // Each node is the child of the one before, so the last node's level is 99999.
  for (int i = 0; i < 100000; ++i) n = deep.Items().AddChild(n, "d");
  std::string deep_bytes = WriteTree(deep);
  DocTreeView deep_copy;
  ReadTree(deep_copy, deep_bytes);
  EXPECT_EQ(deep_copy.Items().Item(99999)->Level(), 99999);
}

// --- Files on disk ---

struct TreeFiles : ::testing::Test {
  testing::TestDir temp;
  const fs::path dir = temp.path();
  // Path gives a file name inside the test's own folder.
  std::string Path(const char* name) { return (dir / name).string(); }
  std::vector<std::string> Names() { return temp.Names(); }
};

TEST_F(TreeFiles, LoadAndSave) {
  std::string file = Path("document.tvw");
  // The trailing "tail" is ignored on load, so the file holds the example's two nodes.
  testing::WriteFileBytes(file, kExampleBytes + "tail");
  DocTreeView view;
  view.LoadTreeFile(file);
  EXPECT_EQ(view.Items().Count(), 2);
  view.Items().AddChild(view.Items().FirstNode(), "C");
  view.SaveTreeFile(file);
  DocTreeView again;
  again.LoadTreeFile(file);
  EXPECT_EQ(Describe(again), Describe(view));
  // After the save, the folder holds only the tree file.
  EXPECT_EQ(Names(), std::vector<std::string>{"document.tvw"});
  // A new file is created too.
  view.SaveTreeFile(Path("new.tvw"));
  // Saving to a file that does not yet exist creates it with the same bytes.
  EXPECT_EQ(testing::ReadFileBytes(Path("new.tvw")), testing::ReadFileBytes(file));
}

TEST_F(TreeFiles, LoadFailuresKeepTheTree) {
  DocTreeView view;
  view.Items().AddChild(nullptr, "kept");
  std::string missing = Path("missing.tvw");
  try {
    view.LoadTreeFile(missing);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    // The message names the full path of the file that could not be opened.
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
  }
  std::string file = Path("document.tvw");
  testing::WriteFileBytes(file, kExampleBytes);
  int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // the host has it open
  // While another descriptor holds a shared lock, the test expects the load to fail with
  // EFOpenError.
  EXPECT_THROW(view.LoadTreeFile(file), EFOpenError);
  ::close(fd);
  // A failed load keeps the tree exactly as it was, with its single "kept" node.
  EXPECT_EQ(view.Items().Count(), 1);
  EXPECT_EQ(view.Items().FirstNode()->Text(), "kept");
}

TEST_F(TreeFiles, SaveFailuresLeaveTheOldFile) {
  std::string file = Path("document.tvw");
  testing::WriteFileBytes(file, kExampleBytes);
  DocTreeView view;
  view.Items().AddChild(nullptr, "new");

  int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  try {
    // With a shared lock held on the target file, the test expects the save to fail with
    // EFCreateError.
    view.SaveTreeFile(file);
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + file);
  }
  ::close(fd);
  // The old file must stay byte for byte, and no temporary file may be left beside it.
  EXPECT_EQ(testing::ReadFileBytes(file), kExampleBytes);
  EXPECT_EQ(Names(), std::vector<std::string>{"document.tvw"});

  // Saving into a folder that does not exist, or onto a path that is a folder, must also throw
  // EFCreateError.
  EXPECT_THROW(view.SaveTreeFile(Path("no-such-dir/document.tvw")), EFCreateError);
  fs::create_directory(Path("adir"));
  EXPECT_THROW(view.SaveTreeFile(Path("adir")), EFCreateError);
}

// Full disk and crash at every write of a save: the old file survives byte for byte; a failed
// save leaves no temporary file behind.
TEST_F(TreeFiles, FullDiskAndCrashAtEveryWrite) {
  std::string file = Path("document.tvw");
  testing::WriteFileBytes(file, kExampleBytes);
  for (const char* kind : {"full", "crash"}) {
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(std::string(kind) + " at write " + std::to_string(n));
      // The save runs in a child process. A crash fault therefore ends only the child, and the
      // parent checks its status.
      int status = testing::RunInChild([&] {
        // The fault is set inside the child only. The parent's own reads of the file are not
        // affected.
        testing::ScopedEnv fault("SCOOP_FAULT_WRITE", std::to_string(n) + ":" + kind);
        DocTreeView big;
        BuildRandomTree(big, 3000, 1);  // a few blocks of writes
        try {
          big.SaveTreeFile(file);
        } catch (const EWriteError& e) {
          // Distinct return values tell the parent what happened. 10 is a write error with the
          // expected message, 11 a write error with another message, and 12 any other exception.
          return std::string(e.what()) == "Stream write error" ? 10 : 11;
        } catch (...) {
          return 12;
        }
        return 0;
      });
      ASSERT_NE(status, -1);
      // A full disk must end in the write error with its message, whichever write it hits.
      EXPECT_EQ(status, std::string(kind) == "full" ? 10 : 86);
      EXPECT_EQ(testing::ReadFileBytes(file), kExampleBytes);
      // Only the full-disk run is checked for a clean folder, because a crash leaves its temporary
      // file.
      if (std::string(kind) == "full") {
        EXPECT_EQ(Names(), std::vector<std::string>{"document.tvw"});
      }
      // Leftover files are removed so that the next round starts with only the tree file.
      for (auto& name : Names()) {
        if (name != "document.tvw") fs::remove(dir / name);  // a crash leaves its temp file
      }
    }
  }
}

}  // namespace
}  // namespace scoop::tree
