// IProvideClassInfo: an object tells which class of a type library it is an instance of.
#pragma once

#include "com/type_info.h"

namespace scoop::com {

class IProvideClassInfo : public IUnknown {
 public:
  // The type information of the object's class, with one reference.
  virtual HRESULT GetClassInfo(ITypeInfo** type_info) = 0;  // 3
};

}  // namespace scoop::com
