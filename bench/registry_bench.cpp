// Look-ups in a large registry hive. Every registry call reads the hive afresh, so the cost of
// one look-up is the cost of reading the hive: it must grow with the number of keys, not with
// its square. Measured as the cost per key of one look-up in a hive of 30,000 keys against the
// same in a hive of 3,000 keys, in the same run: about 1 when reading is linear, about 10 when
// each key is found by walking the keys read before it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"

namespace {

using Clock = std::chrono::steady_clock;

// A hive of n class keys, each with a few subkeys, as registrations leave them.
void WriteHive(const std::string& path, int n) {
  std::ofstream out(path, std::ios::binary);
  out << "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n";
  for (int i = 0; i < n; ++i) {
    char clsid[64];
    std::snprintf(clsid, sizeof clsid, "{%08X-1B3F-4C5D-9E6F-0A1B2C3D4E5F}", i);
    std::string key = std::string("[HKEY_CLASSES_ROOT\\CLSID\\") + clsid;
    out << key << "]\r\n@=\"Object " << i << "\"\r\n\r\n";
    out << key << "\\InprocServer32]\r\n@=\"C:\\\\lib\\\\server" << i
        << ".dll\"\r\n\"ThreadingModel\"=\"Apartment\"\r\n\r\n";
  }
}

// Seconds per key of one look-up of the last key, best of several runs.
double SecondsPerKey(const std::string& path, int n) {
  ::setenv("SCOOP_REGISTRY", path.c_str(), 1);
  char clsid[64];
  std::snprintf(clsid, sizeof clsid, "CLSID\\{%08X-1B3F-4C5D-9E6F-0A1B2C3D4E5F}\\InprocServer32",
                n - 1);
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    auto t0 = Clock::now();
    auto value = scoop::platform::RegistryReadString(clsid);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    if (!value) {
      std::fprintf(stderr, "key not found\n");
      std::exit(1);
    }
  }
  return best / (2.0 * n);  // two keys per entry
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("bench_registry_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WriteHive((dir / "small.reg").string(), 3000);
  WriteHive((dir / "large.reg").string(), 30000);
  double small = SecondsPerKey((dir / "small.reg").string(), 3000);
  double large = SecondsPerKey((dir / "large.reg").string(), 30000);
  fs::remove_all(dir);
  std::printf("bench registry_lookup_per_key_30000_vs_3000_keys: %.2f (target < 4)\n",
              large / small);
  return 0;
}
