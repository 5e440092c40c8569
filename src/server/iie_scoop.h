// The collector's automation interface and its identifiers, for the server and its clients.
#pragma once

#include "collector/box_location.h"
#include "com/dispatch.h"

namespace scoop::server {

// Type library {0D92B6E4-51C8-4F37-A0E9-3B6F18C2D7A9}, version 1.0.
inline constexpr com::GUID LIBID_IEScoop{
    0x0D92B6E4, 0x51C8, 0x4F37, {0xA0, 0xE9, 0x3B, 0x6F, 0x18, 0xC2, 0xD7, 0xA9}};
// Interface IIEScoop {5E1A7C93-0B4D-4A62-9F38-D27C6B1E0A45}.
inline constexpr com::IID IID_IIEScoop{
    0x5E1A7C93, 0x0B4D, 0x4A62, {0x9F, 0x38, 0xD2, 0x7C, 0x6B, 0x1E, 0x0A, 0x45}};
// Class IEScoop: the collector's class, whose registration the dialog reads back.
inline constexpr com::CLSID CLSID_IEScoop = collector::kCollectorClassId;
inline constexpr char kIEScoopProgId[] = "IEScoop.IEScoop";

// Dispatch identifiers of the two methods.
inline constexpr com::DISPID kDispidAddContent = 4;
inline constexpr com::DISPID kDispidAddLink = 1;

// Dual interface: IUnknown's three slots, IDispatch's four, then these two (slots 7 and 8).
class IIEScoop : public com::IDispatch {
 public:
  // Shows the collector dialog for a page and returns when it is closed.
  virtual com::HRESULT AddContent(com::BSTR html, com::BSTR info, com::BSTR links,
                                  com::BSTR title) = 0;
  // Shows a link's address and description in a message box.
  virtual com::HRESULT AddLink(com::BSTR url, com::BSTR info) = 0;
};

}  // namespace scoop::server
