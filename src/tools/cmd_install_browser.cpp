// scoop install-browser / uninstall-browser: tell browsers where the native-messaging host is.
//
// For each browser a manifest "com.noteloom.scoop.json" goes into the folder the browser reads
// host manifests from, beside a launcher script that starts "scoop native-host" (a manifest
// names a program, not a command line). Chromium-family manifests allow the extension's fixed
// ID; Firefox's allow its add-on ID.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/whole_file.h"
#include "tools/command.h"

namespace scoop::tools {
namespace {

constexpr char kHostName[] = "com.noteloom.scoop";
// The extension's ID in Chromium-family browsers: fixed by the public key in its manifest.
constexpr char kChromiumExtensionId[] = "kakkgcphjlbngpgbpmbbenloeanligel";
constexpr char kFirefoxExtensionId[] = "scoop@noteloom.app";

constexpr char kInstallUsage[] =
    "install-browser [--chromium] [--chrome] [--firefox] [--user-data-dir DIR]";
constexpr char kUninstallUsage[] =
    "uninstall-browser [--chromium] [--chrome] [--firefox] [--user-data-dir DIR]";

struct Target {
  std::string label;
  std::string folder;  // host path
  bool firefox;
};

std::string Home() {
  auto home = platform::GetEnvironmentVariableA("HOME");
  if (!home || home->empty()) throw platform::Exception("HOME is not set");
  return *home;
}

std::string ConfigHome() {
  auto xdg = platform::GetEnvironmentVariableA("XDG_CONFIG_HOME");
  return xdg && !xdg->empty() ? *xdg : Home() + "/.config";
}

// The browsers asked for on the command line; all three when none is named. A profile folder
// replaces the default folder of the Chromium-family browsers (Firefox reads host manifests
// only from the user's home).
std::vector<Target> Targets(const std::vector<std::string>& args, const char* usage) {
  bool chromium = false, chrome = false, firefox = false;
  std::string user_data_dir;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--chromium")
      chromium = true;
    else if (args[i] == "--chrome")
      chrome = true;
    else if (args[i] == "--firefox")
      firefox = true;
    else if (args[i] == "--user-data-dir" && i + 1 < args.size())
      user_data_dir = args[++i];
    else
      throw platform::Exception("unknown option " + args[i] + "\nusage: scoop " + usage);
  }
  if (!chromium && !chrome && !firefox) chromium = chrome = firefox = true;
  if (!user_data_dir.empty())
    user_data_dir = platform::HostPath(platform::CorePathOfArgument(user_data_dir));
  std::vector<Target> targets;
  if (!user_data_dir.empty() && (chromium || chrome)) {
    targets.push_back({"browser profile", user_data_dir + "/NativeMessagingHosts", false});
  } else {
    if (chromium)
      targets.push_back({"Chromium", ConfigHome() + "/chromium/NativeMessagingHosts", false});
    if (chrome)
      targets.push_back({"Chrome", ConfigHome() + "/google-chrome/NativeMessagingHosts", false});
  }
  if (firefox) targets.push_back({"Firefox", Home() + "/.mozilla/native-messaging-hosts", true});
  return targets;
}

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Puts text in place of the file at host_path in one rename, so a browser starting the host
// never reads half a manifest or launcher.
void WriteWhole(const std::string& host_path, const std::string& text,
                platform::NewFileMode mode = platform::NewFileMode::kReadableByAll) {
  try {
    platform::ReplaceFileContent(platform::WindowsPath(host_path), text, "nmh", mode);
  } catch (const platform::Exception&) {
    throw platform::EOSError("Cannot write " + host_path);
  }
}

int RunInstall(const std::vector<std::string>& args) {
  const std::string scoop = platform::HostProgramHostPath();
  if (scoop.empty()) throw platform::Exception("Cannot tell where the scoop program lies");
  for (const Target& t : Targets(args, kInstallUsage)) {
    if (!platform::ForceDirectories(platform::WindowsPath(t.folder)))
      throw platform::EOSError("Cannot create " + t.folder);
    const std::string launcher = t.folder + "/" + kHostName + ".sh";
    WriteWhole(launcher,
               "#!/bin/sh\n# Started by the browser for the Noteloom extension.\n"
               "exec " +
                   ShellQuoted(scoop) + " native-host \"$@\"\n",
               platform::NewFileMode::kExecutable);
    nlohmann::json manifest = {{"name", kHostName},
                               {"description", "Noteloom collector"},
                               {"path", launcher},
                               {"type", "stdio"}};
    if (t.firefox) {
      manifest["allowed_extensions"] = {kFirefoxExtensionId};
    } else {
      manifest["allowed_origins"] = {std::string("chrome-extension://") + kChromiumExtensionId +
                                     "/"};
    }
    const std::string path = t.folder + "/" + kHostName + ".json";
    WriteWhole(path, manifest.dump(2) + "\n");
    std::printf("%s: %s\n", t.label.c_str(), path.c_str());
  }
  return 0;
}

int RunUninstall(const std::vector<std::string>& args) {
  for (const Target& t : Targets(args, kUninstallUsage)) {
    for (const char* suffix : {".json", ".sh"}) {
      const std::string path = t.folder + "/" + kHostName + suffix;
      if (platform::FileExists(platform::WindowsPath(path)) &&
          !platform::DeleteFile(platform::WindowsPath(path))) {
        throw platform::EOSError("Cannot remove " + path);
      }
    }
    std::printf("%s: removed\n", t.label.c_str());
  }
  return 0;
}

const CommandRegistration kInstall{"install-browser", kInstallUsage, RunInstall};
const CommandRegistration kUninstall{"uninstall-browser", kUninstallUsage, RunUninstall};

}  // namespace
}  // namespace scoop::tools
