// The root of the server's objects: reference counting, interface lookup, aggregation and the
// server's object count.
//
// Counts: construction adds 1 to the server's object count and leaves the object's own
// reference count at 0; the factory's query for the requested interface adds the first
// reference. The Release that brings the count to 0 destroys the object, and destruction takes
// 1 from the server's object count.
//
// Aggregation: an object created with an outer (controlling) object forwards QueryInterface,
// AddRef and Release of all its interfaces to the outer object. The outer object holds the
// object through its inner IUnknown (what ObjQueryInterface gives for IID_IUnknown), whose
// methods act on the object itself.
#pragma once

#include <atomic>

#include "com/error_info.h"
#include "server/object_factory.h"

namespace scoop::server {

class ComObjectBase : public com::ISupportErrorInfo {
 public:
  ComObjectBase(ObjectFactory* factory, com::IUnknown* controller);
  ComObjectBase(const ComObjectBase&) = delete;
  ComObjectBase& operator=(const ComObjectBase&) = delete;

  // IUnknown, forwarded to the controlling object when aggregated.
  com::HRESULT QueryInterface(com::REFIID iid, void** object) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;
  // ISupportErrorInfo: S_OK for every interface the object implements, else S_FALSE.
  com::HRESULT InterfaceSupportsErrorInfo(com::REFIID iid) override;

  // The object's own IUnknown operations, never forwarded.
  com::HRESULT ObjQueryInterface(com::REFIID iid, void** object);
  com::ULONG ObjAddRef();
  com::ULONG ObjRelease();
  com::ULONG RefCount() const { return ref_count_.load(); }
  // Destroys an object that no one references.
  void Destroy() { delete this; }

  ObjectFactory* Factory() const { return factory_; }
  com::IUnknown* Controller() const { return controller_; }

 protected:
  virtual ~ComObjectBase();
  // The interface pointer this object answers for iid (no reference added), or null.
  virtual void* FindInterface(com::REFIID iid);

 private:
  // The non-delegating IUnknown an outer object holds.
  class InnerUnknown final : public com::IUnknown {
   public:
    explicit InnerUnknown(ComObjectBase* owner) : owner_(owner) {}
    com::HRESULT QueryInterface(com::REFIID iid, void** object) override {
      return owner_->ObjQueryInterface(iid, object);
    }
    com::ULONG AddRef() override { return owner_->ObjAddRef(); }
    com::ULONG Release() override { return owner_->ObjRelease(); }

   private:
    ComObjectBase* owner_;
  };

  ObjectFactory* factory_;
  com::IUnknown* controller_;  // not counted: the outer object owns this one
  std::atomic<com::ULONG> ref_count_{0};
  InnerUnknown inner_{this};
};

}  // namespace scoop::server
