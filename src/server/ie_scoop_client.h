// For programs that play the browser's part: create the collector's object by its ProgID
// through the registry and the object runtime, as a browser does. The calling thread must have
// called com::CoInitialize.
#pragma once

#include <string>

#include "com/unknown.h"
#include "server/iie_scoop.h"

namespace scoop::server {

// The class of "IEScoop.IEScoop" from the registry, then a new object from its library, asked
// for IIEScoop. Returns the runtime's result; *object holds one reference on success.
com::HRESULT CreateIEScoop(IIEScoop** object);

// The same, throwing EOleSysError "Cannot create IEScoop.IEScoop: <reason>" on failure.
com::ComPtr<IIEScoop> CreateIEScoopOrThrow();

// The description in this thread's error record (ANSI), taken and cleared, as a failed call of
// the object leaves it; empty when there is no record.
std::string TakeErrorDescription();

}  // namespace scoop::server
