// Per-thread initialisation and class activation through the registry.
//
// A thread calls CoInitialize before creating objects and CoUninitialize as often when it is
// done. Activation reads HKEY_CLASSES_ROOT: a ProgID's "Clsid" key names the class, and the
// class's "InprocServer32" value names the library that serves it; the library is loaded once
// per process and asked for the class through its DllGetClassObject export.
// CoFreeUnusedLibraries unloads every loaded server whose DllCanUnloadNow says S_OK.
#pragma once

#include "com/bstr.h"
#include "com/unknown.h"

namespace scoop::com {

// Activation contexts; only in-process servers exist here.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;
// Threading models of CoInitializeEx.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// The signatures of a server's exports.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

extern "C" {
// S_OK for the first call on a thread, S_FALSE for further ones; RPC_E_CHANGED_MODE when an
// earlier call chose another threading model.
SCOOP_COM_API HRESULT CoInitialize(void* reserved);
SCOOP_COM_API HRESULT CoInitializeEx(void* reserved, DWORD model);
SCOOP_COM_API void CoUninitialize();

// "{...}" text of a GUID into buffer (39 characters with the NUL); returns the characters
// written including the NUL, or 0 when the buffer is too small.
SCOOP_COM_API int StringFromGUID2(REFGUID guid, OLECHAR* buffer, int size);
// Reads "{...}" text; CO_E_CLASSSTRING when it is malformed.
SCOOP_COM_API HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid);
// The class of a ProgID through the registry; CO_E_CLASSSTRING when it is not registered.
SCOOP_COM_API HRESULT CLSIDFromProgID(const OLECHAR* prog_id, CLSID* clsid);

// The class object of clsid. REGDB_E_CLASSNOTREG when the class has no in-process server,
// CO_E_DLLNOTFOUND when its library cannot be loaded, CO_E_ERRORINDLL when it lacks the
// export, CO_E_NOTINITIALIZED on a thread that did not initialise; else the export's result.
SCOOP_COM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID iid,
                                       void** object);
// Gets the class object and asks it for a new instance.
SCOOP_COM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                       void** object);
SCOOP_COM_API void CoFreeUnusedLibraries();

// Holds (lock true) or drops an external lock on object; each lock keeps one reference.
// Dropping a lock that is not held changes nothing and returns S_FALSE.
SCOOP_COM_API HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL last_unlock_releases);
}

}  // namespace scoop::com
