// A note box as the host leaves it, a registry hive naming the collector library, config.ini
// beside the library, and private drive C:, URL cache and temporary folder: everything a
// collector dialog needs, in a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collector/box_location.h"
#include "collector/preview_form.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "ui/application.h"
#include "ui/headless/headless_backend.h"
#include "ui/message_box.h"

namespace scoop::testing {
using namespace scoop::platform;

class BoxFixture : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::copy(std::string(SCOOP_SOURCE_DIR) + "/examples/box", dir_ / "box");
    ui::ClearMessageBoxLog();
  }

  // Registers the library at lib_dir (host path) and writes config.ini with the box path.
  void Register(const std::string& library_host_path) {
    HKEY key = nullptr;
    std::string path = "CLSID\\" + GuidToString(collector::kCollectorClassId) + "\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    std::string value = WindowsPath(library_host_path);
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ,
                             reinterpret_cast<const uint8_t*>(value.c_str()), value.size() + 1),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void WriteConfig(const std::string& box_path) {
    dir_.Write("lib/config.ini", "[Document]\r\nCurrentBoxPath=" + box_path + "\r\n");
  }
  std::string BoxPath() const { return WindowsPath((dir_.path() / "box").string()) + "\\"; }

  // Makes the dialog, fills it as AddContent does, shows it with the script and returns it
  // (still owned by app_).
  collector::PreviewForm* Show(const std::string& html, const std::string& info,
                               ui::UserScript script = {}) {
    app_.SetBackend(std::make_shared<ui::HeadlessBackend>(std::move(script)));
    auto* form = app_.CreateForm<collector::PreviewForm>();
    form->HtmlMemo->SetText(html);
    form->TextMemo->SetText(info);
    form->ShowModal();
    return form;
  }

  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    for (const auto& box : ui::MessageBoxLog()) texts.push_back(box.text);
    return texts;
  }

  TestDir dir_;
  ScopedEnv registry_{"SCOOP_REGISTRY", dir_ / "registry.reg"};
  ScopedEnv drive_c_{"SCOOP_DRIVE_C", dir_.path().string()};
  ScopedEnv cache_{"SCOOP_URL_CACHE", dir_ / "urlcache"};
  ScopedEnv tmp_{"TMPDIR", dir_ / "tmp"};
  ui::Application app_{"Test"};
};

}  // namespace scoop::testing
