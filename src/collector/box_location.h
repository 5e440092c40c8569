// Where the collector finds the box the host application has open: the registration of the
// collector's automation class names the library file (its InprocServer32 key), and the host's
// config.ini beside that library names the box directory.
#pragma once

#include <string>

#include "platform/guid.h"

namespace scoop::collector {

// The collector's automation class, {4C2B9E17-6A3D-4F80-9B21-7E5D3C8A1F60}: the class the
// server's factory makes and registers, and the key under which the dialog looks its library
// up. The type library source (server/nlw_auto_srv.idl) names the same class.
inline constexpr platform::Guid kCollectorClassId{
    0x4C2B9E17, 0x6A3D, 0x4F80, {0x9B, 0x21, 0x7E, 0x5D, 0x3C, 0x8A, 0x1F, 0x60}};

// The box directory, ending in a separator: the value "CurrentBoxPath" of section "Document" in
// config.ini beside the registered library, else the folder "Data\" there. The registry key is
// only read (never created); with no registration the library's folder is empty, so both names
// are relative. Reads nothing else and throws nothing for missing keys or files.
std::string CurrentBoxDirectory();

}  // namespace scoop::collector
