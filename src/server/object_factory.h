// The class factory of one class of automation objects.
//
// The factory lives as long as its server: its constructor adds it to the server's factory
// list and its destructor (run by the server) takes it off. AddRef and Release only move the
// server's factory count; they never destroy the factory. It answers IUnknown and
// IClassFactory.
#pragma once

#include <string>

#include "com/unknown.h"
#include "server/server_module.h"

namespace scoop::server {

class ComObjectBase;
class ObjectFactory;

enum class Instancing { kInternal, kSingle, kMultiple };
enum class ThreadingModel { kSingle, kApartment, kFree, kBoth };

// What a factory makes: the object class's name (used in messages), a constructor that makes
// one object with an optional controlling outer object (it may throw), and the interfaces the
// class implements.
struct ObjectClass {
  const char* name;
  ComObjectBase* (*create)(ObjectFactory* factory, com::IUnknown* controller);
  bool (*implements)(com::REFIID iid);
};

class ObjectFactory : public com::IClassFactory {
 public:
  ObjectFactory(ServerModule* server, const ObjectClass& object_class, const com::CLSID& clsid,
                std::string class_name, std::string description, Instancing instancing,
                ThreadingModel threading_model);
  virtual ~ObjectFactory();
  ObjectFactory(const ObjectFactory&) = delete;
  ObjectFactory& operator=(const ObjectFactory&) = delete;

  com::HRESULT QueryInterface(com::REFIID iid, void** object) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;
  // Makes a new object (see the class comment of ComObjectBase for its counts). Errors of its
  // construction are shown in the "Automation Error" box when ShowErrors() is on and give
  // E_UNEXPECTED.
  com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID iid, void** object) override;
  com::HRESULT LockServer(com::BOOL lock) override;

  // Writes (true) or deletes the class's registry keys. Throws EOleRegistrationError
  // "Error creating system registry entry" when a key cannot be written.
  virtual void UpdateRegistry(bool do_register);

  ServerModule* Server() const { return server_; }
  const ObjectClass& Class() const { return object_class_; }
  const com::CLSID& ClassId() const { return clsid_; }
  const std::string& ClassName() const { return class_name_; }
  const std::string& Description() const { return description_; }
  const std::string& ProgId() const { return prog_id_; }
  Instancing ObjectInstancing() const { return instancing_; }
  ThreadingModel Threading() const { return threading_model_; }
  // The interface named in error records of the factory's objects.
  const com::IID& ErrorIid() const { return error_iid_; }
  bool ShowErrors() const { return show_errors_; }
  void SetShowErrors(bool show) { show_errors_ = show; }

 protected:
  // Writes one string value; throws EOleRegistrationError on failure.
  static void CreateRegKey(const std::string& key, const std::string& value_name,
                           const std::string& data);
  // Deletes one key and ignores the result.
  static void DeleteRegKey(const std::string& key);
  std::string ClassKey() const;

  std::string class_name_;
  std::string description_;
  std::string prog_id_;
  com::IID error_iid_{};

 private:
  friend class FactoryList;

  ServerModule* server_;
  ObjectClass object_class_;
  com::CLSID clsid_;
  Instancing instancing_;
  ThreadingModel threading_model_;
  bool show_errors_ = true;
  ObjectFactory* next_ = nullptr;  // the factory list's link
};

// The message of an error as shown in a box: a full stop is appended when the message is not
// empty and its last character sorts after ".".
std::string WithFullStop(const std::string& message);

}  // namespace scoop::server
