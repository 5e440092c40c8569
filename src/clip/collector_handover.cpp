/*
 * Hands a finished clip to the collector's COM object and works out what the user did with it. The
 * box's tree is read as caption paths before the call and again after the dialog closes, and the
 * path that appears only afterwards is the stored page. COM is initialised only around object
 * creation and AddContent. Any failure there becomes a ClipError that carries the HRESULT.
 */
#include "clip/collector_handover.h"

#include <map>

#include "collector/box_location.h"
#include "collector/dialog_outcome.h"
#include "com/activation.h"
#include "com/bstr.h"
#include "com/error_info.h"
#include "platform/code_page.h"
#include "platform/text.h"
#include "server/ie_scoop_client.h"
#include "tree/doc_tree_view.h"

namespace scoop::clip {

namespace {

std::string NodePath(tree::DocTreeNode* node) {
  std::string path = platform::AnsiToUtf8(node->Text());
  // Walks up to the root, prefixing each ancestor's caption, so the path reads from the top down.
  for (tree::DocTreeNode* p = node->Parent(); p != nullptr; p = p->Parent()) {
    path = platform::AnsiToUtf8(p->Text()) + "/" + path;
  }
  return path;
}

}  // namespace

std::vector<std::string> CurrentBoxNodePaths() {
  std::vector<std::string> paths;
  try {
    tree::DocTreeView tree;
    tree.LoadTreeFile(collector::CurrentBoxDirectory() + "document.tvw");
    for (int i = 0; i < tree.Items().Count(); ++i) paths.push_back(NodePath(tree.Items().Item(i)));
  } catch (const std::exception&) {
    paths.clear();  // no box to look at: the outcome stays unknown
  }
  return paths;
}

std::optional<std::string> AddedNodePath(const std::vector<std::string>& before,
                                         const std::vector<std::string>& after) {
  std::map<std::string, int> left;
  for (const auto& p : before) ++left[p];
  for (const auto& p : after) {
    // operator[] gives an unseen path a count of 0, so it is returned at once. A path seen before
    // is returned only once its count is used up. For example, before {A, A/B} and after {A, A/B,
    // A/B} returns A/B at its second occurrence.
    if (left[p]-- <= 0) return p;
  }
  return std::nullopt;
}

HandoverOutcome HandToCollector(const CollectorInput& input) {
  // Taken before the dialog opens, so the node the dialog adds can be told apart.
  const std::vector<std::string> before = CurrentBoxNodePaths();
  collector::DialogOutcomeFile report;
  com::Bstr html(platform::Utf8ToWide(input.html));
  com::Bstr info(platform::Utf8ToWide(input.info));
  com::Bstr links(platform::Utf8ToWide(input.links));
  com::Bstr title(platform::Utf8ToWide(input.title));
  com::CoInitialize(nullptr);
  com::HRESULT hr = com::S_OK;
  std::string failure;
  try {
    auto scoop = server::CreateIEScoopOrThrow();
    hr = scoop->AddContent(html.Get(), info.Get(), links.Get(), title.Get());
    if (com::FAILED(hr)) failure = platform::AnsiToUtf8(server::TakeErrorDescription());
  } catch (const std::exception& e) {
    failure = e.what();
    hr = com::E_FAIL;
  }
  // Reached on success and on exception alike, so every CoInitialize is paired.
  com::CoUninitialize();
  if (com::FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw ClipError("The collector failed (" + std::string(code) + ")" +
                    (failure.empty() ? "" : ": " + failure));
  }
  collector::DialogOutcome dialog = report.Read();
  HandoverOutcome outcome;
  outcome.errors = dialog.errors;
  if (dialog.stored) {
    // When no new path is found, as when either tree read failed, the dialog's title stands in.
    outcome.stored = AddedNodePath(before, CurrentBoxNodePaths()).value_or(dialog.title);
  }
  return outcome;
}

}  // namespace scoop::clip
