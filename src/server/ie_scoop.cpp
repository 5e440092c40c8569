/*
 * Implements the collector's automation object: its object class record, its creator and interface
 * test, and the two methods, each run inside SafeCall so an error becomes the method's result and
 * error record.
 */
#include "server/ie_scoop.h"

#include "platform/process.h"
#include "server/collector_entry.h"
#include "ui/message_box.h"

namespace scoop::server {

const ObjectClass& IEScoop::Class() {
  static const ObjectClass kClass{"TIEScoop", &IEScoop::Create, &IEScoop::Implements};
  return kClass;
}

ComObjectBase* IEScoop::Create(ObjectFactory* factory, com::IUnknown* controller) {
  return new IEScoop(factory, controller);
}

bool IEScoop::Implements(com::REFIID iid) {
  // The factory checks the default interface against this test, so IID_IIEScoop must stay in it or
  // the factory's constructor throws.
  return iid == IID_IIEScoop || iid == com::IID_IDispatch || iid == com::IID_IUnknown ||
         iid == com::IID_ISupportErrorInfo || iid == com::IID_IProvideClassInfo;
}

com::HRESULT IEScoop::AddContent(com::BSTR html, com::BSTR info, com::BSTR links, com::BSTR title) {
  // The four strings are converted to ANSI first; the call blocks until the user closes the
  // dialog.
  return SafeCall([&] {
    RunCollector(com::BstrToAnsi(html), com::BstrToAnsi(info), com::BstrToAnsi(links),
                 com::BstrToAnsi(title));
  });
}

com::HRESULT IEScoop::AddLink(com::BSTR url, com::BSTR info) {
  return SafeCall([&] {
    // A carriage return alone separates the two lines.
    std::u16string text = u"URL: ";
    text += com::BstrView(url);
    text += u"\rInfo: ";
    text += com::BstrView(info);
    // With url "a" and info "b" the box shows "URL: a\rInfo: b", converted to ANSI, under the
    // application's title.
    ui::ShowMessageBox({platform::WideToAnsi(text), platform::ApplicationTitle(),
                        ui::MessageIcon::kNone, ui::MessageButtons::kOk});
  });
}

}  // namespace scoop::server
