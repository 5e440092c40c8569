// The collector's automation object. It keeps no state between calls: AddContent hands the page
// to the collector dialog, AddLink shows a message box.
#pragma once

#include "server/automation_object.h"
#include "server/iie_scoop.h"

namespace scoop::server {

class IEScoop final : public AutomationObject<IIEScoop> {
 public:
  // The object class its factory makes.
  static const ObjectClass& Class();

  com::HRESULT AddContent(com::BSTR html, com::BSTR info, com::BSTR links,
                          com::BSTR title) override;
  com::HRESULT AddLink(com::BSTR url, com::BSTR info) override;

 private:
  IEScoop(ObjectFactory* factory, com::IUnknown* controller)
      : AutomationObject(factory, controller) {}
  static ComObjectBase* Create(ObjectFactory* factory, com::IUnknown* controller);
  static bool Implements(com::REFIID iid);
};

}  // namespace scoop::server
