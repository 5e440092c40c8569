// An automation object: IDispatch through the type information of its dispatch interface
// (DispInterface, an interface derived from IDispatch), and the rule that turns an error
// leaving one of its methods into the method's result and an error record.
//
// Its factory must be an AutomationFactory.
#pragma once

#include <exception>
#include <string>

#include "com/bstr.h"
#include "platform/code_page.h"
#include "platform/errors.h"
#include "server/automation_factory.h"
#include "server/typed_object.h"

namespace scoop::server {

// Turns an error that reached the end of a method into its HRESULT: makes an error record
// (interface: the factory's error interface; source: its ProgID; description: the message;
// help context: the error's) the thread's current one, and gives the error's status when it is
// an EOleSysError with a failure code, else E_UNEXPECTED. When no record can be made the result
// is E_UNEXPECTED and no record is set.
com::HRESULT SafeCallException(const AutomationFactory& factory, const std::exception& error);

template <typename DispInterface>
class AutomationObject : public TypedObject, public DispInterface {
 public:
  AutomationObject(ObjectFactory* factory, com::IUnknown* controller)
      : TypedObject(factory, controller) {}

  com::HRESULT QueryInterface(com::REFIID iid, void** object) override {
    return ComObjectBase::QueryInterface(iid, object);
  }
  com::ULONG AddRef() override { return ComObjectBase::AddRef(); }
  com::ULONG Release() override { return ComObjectBase::Release(); }

  com::HRESULT GetTypeInfoCount(com::UINT* count) override {
    if (count == nullptr) return com::E_POINTER;
    *count = 1;
    return com::S_OK;
  }
  com::HRESULT GetTypeInfo(com::UINT index, com::LCID lcid, com::ITypeInfo** type_info) override {
    if (type_info == nullptr) return com::E_POINTER;
    *type_info = nullptr;
    if (index != 0) return com::DISP_E_BADINDEX;
    *type_info = AutomationFactoryOf()->DispTypeInfo();
    (*type_info)->AddRef();
    return com::S_OK;
  }
  com::HRESULT GetIDsOfNames(com::REFIID iid, com::OLECHAR** names, com::UINT count, com::LCID lcid,
                             com::DISPID* dispids) override {
    return com::DispGetIDsOfNames(AutomationFactoryOf()->DispTypeInfo(), names, count, dispids);
  }
  com::HRESULT Invoke(com::DISPID dispid, com::REFIID iid, com::LCID lcid, com::WORD flags,
                      com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excep_info,
                      com::UINT* arg_error) override {
    constexpr com::WORD kAssignment = com::DISPATCH_PROPERTYPUT | com::DISPATCH_PROPERTYPUTREF;
    if (flags & kAssignment) flags |= kAssignment;
    return com::DispInvoke(static_cast<DispInterface*>(this), AutomationFactoryOf()->DispTypeInfo(),
                           dispid, flags, params, result, excep_info, arg_error);
  }

 protected:
  void* FindInterface(com::REFIID iid) override {
    if (iid == com::IID_IDispatch || iid == AutomationFactoryOf()->DispIntfEntry()) {
      return static_cast<DispInterface*>(this);
    }
    return TypedObject::FindInterface(iid);
  }

  // Runs a method body; an error leaving it becomes the result (see SafeCallException).
  // Anything that is not an error object gives E_UNEXPECTED without a record.
  template <typename Body>
  com::HRESULT SafeCall(Body body) {
    try {
      body();
      return com::S_OK;
    } catch (const std::exception& e) {
      return SafeCallException(*AutomationFactoryOf(), e);
    } catch (...) {
      return com::E_UNEXPECTED;
    }
  }

  AutomationFactory* AutomationFactoryOf() const {
    return static_cast<AutomationFactory*>(Factory());
  }
};

}  // namespace scoop::server
