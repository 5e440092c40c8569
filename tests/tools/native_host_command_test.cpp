// scoop native-host with the real library, a private box and a scripted user, and the browser
// registrations made by scoop install-browser.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "clip/clip_messages.h"
#include "clip/native_message.h"
#include "support/command.h"
#include "support/file_bytes.h"
#include "support/private_install.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::clip {
namespace {

namespace fs = std::filesystem;
using testing::ClipMessages;
using testing::Quote;
using testing::RunCommand;
using testing::ScopedEnv;
using testing::TestDir;

// Read once when the file's statics are set up. It is used as the command word of every host,
// install and uninstall call.
const std::string kScoop = testing::ScoopPath();

class NativeHostCommandTest : public ::testing::Test {
 protected:
  // Every test needs the private install registered. A failed registration stops the test and
  // shows the command's output.
  void SetUp() override {
    testing::CommandResult registered = install_.Register();
    ASSERT_EQ(registered.status, 0) << registered.output;
  }
  // Runs the host on stream with the user's script; its answer, and its status in *status.
  nlohmann::json Clip(const std::string& script, const std::string& stream, int* status) {
    // The stream is written to a file so that the host can read it on stdin through shell
    // redirection.
    dir_.Write("in", stream);
    // The user script lives only for this call. A second Clip in the same test sets its own
    // script.
    ScopedEnv user("SCOOP_SCRIPT", script);
    *status = Shell(kScoop + " native-host chrome-extension://x/ < " + Quote(dir_ / "in") + " > " +
                    Quote(dir_ / "out"));
    // The host's stdout must hold one whole native message no bigger than 1 << 20 bytes. If it
    // does not, the EXPECT fails, and the parse below runs on whatever was read.
    std::FILE* out = std::fopen((dir_ / "out").c_str(), "rb");
    std::string answer;
    EXPECT_EQ(ReadNativeMessage(out, 1 << 20, &answer), ReadResult::kMessage);
    std::fclose(out);
    // If the answer is not JSON, parse throws and the test fails with that exception.
    return nlohmann::json::parse(answer);
  }
  // Runs a shell command with its standard error kept in the log; its exit status.
  int Shell(const std::string& command) {
    // 2>> appends rather than overwrites. The stderr of every run in one test therefore collects
    // in the same log, which is shown on failure.
    return RunCommand(command + " 2>>" + Quote(dir_ / "log")).status;
  }

  TestDir dir_;
  testing::PrivateInstall install_{dir_.path()};
};

TEST_F(NativeHostCommandTest, TheCollectorStoresTheClippedPageWithItsPicture) {
  // The stream carries the page URL, an HTML body with one image, and that image's bytes as a
  // resource. End closes the conversation.
  ClipMessages m("http://example.test/walk.html");
  m.Html("<html><body><img src=\"http://example.test/a.png\"></body></html>");
  m.Resource("http://example.test/a.png", testing::kAllBytes).End();
  int status = -1;
  nlohmann::json answer =
      Clip("path=Travel/Hills and lakes;radio=allmode;click=closebtn", m.Stream(), &status);
  EXPECT_EQ(status, 0) << dir_.Read("log");
  EXPECT_EQ(answer["stored"], "Travel/Hills and lakes/Hills walk") << answer.dump();
  // The picture reached the archive from the cache, byte for byte.
  testing::CommandResult picture =
      RunCommand("unzip -p " + Quote(dir_ / "Box/document.dat") + " '*.png'");
  EXPECT_EQ(picture.status, 0);
  EXPECT_EQ(picture.output, testing::AllBytes());
}

TEST_F(NativeHostCommandTest, ACancelledOrRefusedClipLeavesTheBoxAlone) {
  // Snapshots of both box files are taken before any clip, for the byte comparison at the end.
  const std::string tree = dir_.Read("Box/document.tvw");
  const std::string archive = dir_.Read("Box/document.dat");
  int status = -1;
  nlohmann::json answer =
      Clip("click=cancelbtn", ClipMessages().Html("<p>x</p>").End().Stream(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answer["cancelled"], true) << answer.dump();
  // Raw("{") takes the place of End(), so the conversation ends with a broken message. The host
  // must then answer ok false and exit with 1.
  answer = Clip("radio=allmode;click=closebtn", ClipMessages().Html("<p>x</p>").Raw("{").Stream(),
                &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(answer["ok"], false);
  // Neither the cancelled clip nor the refused clip may change a byte of the tree or of the
  // archive.
  EXPECT_EQ(dir_.Read("Box/document.tvw"), tree);
  EXPECT_EQ(dir_.Read("Box/document.dat"), archive);
}

TEST_F(NativeHostCommandTest, AnImportThatFailsInTheDialogIsNotReportedAsStored) {
  // The configuration points the current box at a folder that does not exist. The import inside
  // the dialog therefore fails.
  dir_.Write("lib/config.ini", "[Document]\r\nCurrentBoxPath=C:\\NoSuchBox\\\r\n");
  int status = -1;
  nlohmann::json answer =
      Clip("radio=allmode;click=closebtn", ClipMessages().Html("<p>x</p>").End().Stream(), &status);
  EXPECT_EQ(answer["cancelled"], true) << answer.dump();
  // On a non-const json, operator[] with a missing key inserts null. is_null therefore holds when
  // the host sent no stored field.
  EXPECT_TRUE(answer["stored"].is_null());
  EXPECT_NE(answer["error"].get<std::string>().find("NoSuchBox"), std::string::npos)
      << answer.dump();
}

TEST(InstallBrowserTest, ManifestsNameTheExtensionAndALauncherAndGoAgain) {
  TestDir dir;
  // HOME and XDG_CONFIG_HOME are moved into the test directory, so every manifest and launcher is
  // written there.
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  // A strict creation mask must not take the launcher's execute bits away.
  ASSERT_EQ(RunCommand("umask 077; " + kScoop + " install-browser").status, 0);
  // The second install adds the registration under the given user data directory, which is the
  // third case below.
  ASSERT_EQ(
      RunCommand(kScoop + " install-browser --chromium --user-data-dir " + Quote(dir / "profile"))
          .status,
      0);
  struct Case {
    std::string folder;
    const char* allowed_key;
    const char* allowed;
  };
  // Each case names the folder where one manifest is expected, the key that lists who may connect,
  // and the one value that key must hold.
  const Case cases[] = {
      {dir / "config/chromium/NativeMessagingHosts", "allowed_origins",
       "chrome-extension://kakkgcphjlbngpgbpmbbenloeanligel/"},
      {dir / "config/google-chrome/NativeMessagingHosts", "allowed_origins",
       "chrome-extension://kakkgcphjlbngpgbpmbbenloeanligel/"},
      {dir / "profile/NativeMessagingHosts", "allowed_origins",
       "chrome-extension://kakkgcphjlbngpgbpmbbenloeanligel/"},
      {dir / "home/.mozilla/native-messaging-hosts", "allowed_extensions", "scoop@noteloom.app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    nlohmann::json manifest = nlohmann::json::parse(
        testing::ReadFileBytes(c.folder + "/com.noteloom.scoop.json"), nullptr, false);
    ASSERT_TRUE(manifest.is_object());
    EXPECT_EQ(manifest["name"], "com.noteloom.scoop");
    EXPECT_EQ(manifest["type"], "stdio");
    EXPECT_EQ(manifest[c.allowed_key], nlohmann::json::array({c.allowed}));
    const std::string launcher = manifest["path"];
    EXPECT_EQ(launcher, c.folder + "/com.noteloom.scoop.sh");
    // Masking with perms::all drops the special bits. What remains must be exactly rwxr-xr-x, even
    // though the first install ran under umask 077.
    EXPECT_EQ(fs::status(launcher).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    // Written in place by renames: nothing but the two files is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(c.folder), fs::directory_iterator()), 2);
    // The launcher starts the host: an empty conversation gets its clear refusal.
    EXPECT_EQ(RunCommand(Quote(launcher) + " </dev/null 2>&1").status, 1);
  }
  // The uninstall must also succeed after both installs.
  ASSERT_EQ(RunCommand(kScoop + " uninstall-browser").status, 0);
  for (const auto& c : cases) {
    // After uninstall, the files are expected to remain only in the folder made for the user data
    // directory. The three other locations must be empty of them.
    const bool profile = c.folder.find("/profile/") != std::string::npos;
    EXPECT_EQ(fs::exists(c.folder + "/com.noteloom.scoop.json"), profile) << c.folder;
    EXPECT_EQ(fs::exists(c.folder + "/com.noteloom.scoop.sh"), profile) << c.folder;
  }
}

}  // namespace
}  // namespace scoop::clip
