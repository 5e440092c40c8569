// Errors of the archive component. Each carries the exact text the user sees; the list errors
// of the sorted entry lists are the framework's EListError with the texts below.
#pragma once

#include "platform/errors.h"

namespace scoop::zip {

// The archive's end record or central directory is damaged: "Not a valid zip file!".
class EBadZipFile : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
// No end record was found and the archive is taken for one part of a multi-volume set.
class EIncompleteZip : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
// No end record was found and the file is taken for something other than an archive.
class ENotAZipFile : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
// An event handler asked to stop.
class EUserCanceled : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
// The output took fewer bytes than it was given (disk full).
class ENotEnoughRoom : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

inline constexpr char kZipNotValid[] = "Not a valid zip file!";
inline constexpr char kZipIncomplete[] = "Incomplete Zip File";
inline constexpr char kZipUserCanceled[] = "User canceled Zip operation";
inline constexpr char kZipNotEnoughRoom[] = "Not enough room to write archive";
// Fields of the classic format are 32-bit; larger files or archives cannot be described.
inline constexpr char kZipTooLarge[] = "File too large for a zip archive: %s";

// An event handler tried to start another operation on a component that is running one.
inline constexpr char kZipBusy[] = "The archive component is busy";

// List errors.
inline constexpr char kListDuplicate[] = "Duplicate Object index";
inline constexpr char kListSortedPut[] = "Cannot <Put> an Object in a sorted list!";
inline constexpr char kListNotInList[] = "tObject %s not in item list";
inline constexpr char kListCapacity[] = "List capacity out of bounds (%d)";

}  // namespace scoop::zip
