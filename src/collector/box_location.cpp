#include "collector/box_location.h"

#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace scoop::collector {

std::string CurrentBoxDirectory() {
  // The default value of "\CLSID\{...}\InprocServer32" is the library's path as registration
  // wrote it.
  const std::string library_path =
      platform::RegistryReadString("CLSID\\" + platform::GuidToString(kCollectorClassId) +
                                   "\\InprocServer32")
          .value_or("");
  const std::string library_dir = platform::DirectoryPart(library_path);
  return platform::GetPrivateProfileStringA("Document", "CurrentBoxPath", library_dir + "Data\\",
                                            library_dir + "config.ini");
}

}  // namespace scoop::collector
