// Fresh GUIDs from the platform.

#include "platform/guid.h"
#include "platform/support_win32.h"

namespace scoop::platform {

// Copies the platform's GUID field by field into guid, which must not be null; guid is left
// untouched when creation fails.
bool CoCreateGuid(Guid* guid) {
  GUID fresh;
  if (FAILED(::CoCreateGuid(&fresh))) return false;
  guid->data1 = fresh.Data1;
  guid->data2 = fresh.Data2;
  guid->data3 = fresh.Data3;
  for (int i = 0; i < 8; ++i) guid->data4[i] = fresh.Data4[i];
  return true;
}

}  // namespace scoop::platform
