// The preview's web process extension: answers the page's requests for addresses the dialog
// serves from local files (a remote picture with a copy in the URL cache) from those files, so
// they show as the browser would show them, also without a network.
//
// The engine loads this module into every web process of the preview's context. For each page it
// keeps the list of redirected addresses that the view last sent (preview_protocol.h) and sends
// every request for one of them to the view's served-file scheme instead of the network. It
// decides nothing else: what a page may load is enforced in the view's own process.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <unordered_set>

#include "browser/webkit/preview_protocol.h"

namespace {

using AddressSet = std::unordered_set<std::string>;

// Names the page's address set (object data key); the page owns it.
constexpr char kAddressesKey[] = "scoop-served-addresses";

AddressSet* AddressesOf(WebKitWebPage* page) {
  auto* addresses = static_cast<AddressSet*>(g_object_get_data(G_OBJECT(page), kAddressesKey));
  if (addresses == nullptr) {
    addresses = new AddressSet;
    g_object_set_data_full(G_OBJECT(page), kAddressesKey, addresses,
                           [](gpointer data) { delete static_cast<AddressSet*>(data); });
  }
  return addresses;
}

// The lookup form of an address: fragment removed, ASCII letters in lower case.
std::string AddressKey(const char* uri) {
  std::string key;
  for (const char* c = uri; *c != '\0' && *c != '#'; ++c) {
    key += (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
  }
  return key;
}

gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                       gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri == nullptr) return FALSE;
  std::string key = AddressKey(uri);
  const AddressSet* addresses = AddressesOf(page);
  if (addresses->count(key) == 0) return FALSE;
  std::string served = std::string(scoop::browser::kServedSchemePrefix) + uri;
  webkit_uri_request_set_uri(request, served.c_str());
  return FALSE;
}

gboolean OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), scoop::browser::kServedAddressesMessage) !=
      0) {
    return FALSE;
  }
  AddressSet* addresses = AddressesOf(page);
  addresses->clear();
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("as"))) {
    GVariantIter iter;
    const char* address = nullptr;
    g_variant_iter_init(&iter, parameters);
    while (g_variant_iter_next(&iter, "&s", &address)) addresses->insert(address);
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new(scoop::browser::kServedAddressesMessage, nullptr));
  return TRUE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
