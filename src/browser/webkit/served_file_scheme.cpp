#include "browser/webkit/served_file_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <exception>

#include "browser/webkit/preview_protocol.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/text.h"

namespace scoop::browser {

namespace {

// Marks a context whose schemes are registered, and names a view's table (object data keys).
constexpr char kRegisteredKey[] = "scoop-served-schemes";
constexpr char kTableKey[] = "scoop-served-files";

// Sent with every response: a document served from a local file runs no script and gets an
// origin of its own, whatever it contains.
constexpr char kSandboxPolicy[] = "sandbox";

struct MimeEntry {
  const char* extension;  // lower case, without the dot
  const char* type;
};
constexpr MimeEntry kMimeTypes[] = {
    {"png", "image/png"},   {"gif", "image/gif"},    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"}, {"bmp", "image/bmp"},    {"svg", "image/svg+xml"},
    {"webp", "image/webp"}, {"ico", "image/x-icon"}, {"avif", "image/avif"},
    {"css", "text/css"},    {"woff", "font/woff"},   {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},    {"otf", "font/otf"},
};
constexpr char kDefaultMimeType[] = "application/octet-stream";

// The extension of the last name in a path or address ("" when it has none), in lower case.
std::string ExtensionOf(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  size_t name_start = path.find_last_of("\\/:");
  std::string_view name = name_start == std::string_view::npos ? path : path.substr(name_start + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : platform::LowerCase(name.substr(dot + 1));
}

const char* KnownMimeType(std::string_view path) {
  std::string extension = ExtensionOf(path);
  for (const auto& entry : kMimeTypes) {
    if (extension == entry.extension) return entry.type;
  }
  return nullptr;
}

void FinishWithError(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Reads the whole file the address names, or explains why it cannot.
bool ReadServedFile(const std::string& path, std::string* content, GIOErrorEnum* code,
                    std::string* reason) {
  // Only regular files: a device or a pipe would never end or would block the GTK thread.
  if (!platform::FileExists(path)) {
    *code = G_IO_ERROR_NOT_FOUND;
    *reason = "Cannot open file " + path;
    return false;
  }
  std::optional<platform::File> file =
      platform::File::TryOpen(path, platform::FileAccess::kRead, platform::FileShare::kDenyNone);
  if (!file) {
    *code = G_IO_ERROR_PERMISSION_DENIED;
    *reason = "Cannot open file " + path;
    return false;
  }
  int64_t size = file->Size();
  if (size > ServedFileScheme::kMaxServedBytes) {
    *code = G_IO_ERROR_NO_SPACE;
    *reason = "File too large to show: " + path;
    return false;
  }
  // The size read at open bounds the read, so a file growing meanwhile cannot exhaust memory.
  content->resize(static_cast<size_t>(size));
  size_t filled = 0;
  while (filled < content->size()) {
    size_t got = file->Read(content->data() + filled, content->size() - filled);
    if (got == 0) break;
    filled += got;
  }
  content->resize(filled);
  return true;
}

// The request's address as a table key: a drive path as the engine gives it, a redirected
// address without the prefix put before its scheme.
std::string RequestedAddress(std::string_view uri) {
  std::string_view prefix = kServedSchemePrefix;
  if (uri.substr(0, prefix.size()) == prefix) uri.remove_prefix(prefix.size());
  return std::string(uri);
}

void ServeRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri_text = webkit_uri_scheme_request_get_uri(request);
  std::string address = RequestedAddress(uri_text != nullptr ? uri_text : "");
  const ServedFileTable* table =
      ServedFileTable::Of(webkit_uri_scheme_request_get_web_view(request));
  std::optional<std::string> path = table != nullptr ? table->Lookup(address) : std::nullopt;
  if (!path) {
    FinishWithError(request, G_IO_ERROR_NOT_FOUND, "Not a file of this page");
    return;
  }
  std::string content;
  GIOErrorEnum code = G_IO_ERROR_FAILED;
  std::string reason;
  bool read = false;
  try {
    read = ReadServedFile(*path, &content, &code, &reason);
  } catch (const std::exception& e) {
    code = G_IO_ERROR_FAILED;
    reason = e.what();
  }
  if (!read) {
    FinishWithError(request, code, reason.empty() ? "Cannot read " + *path : reason);
    return;
  }

  gsize length = content.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(content.data(), length), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response,
                                              ServedFileScheme::MimeTypeFor(*path, address));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kSandboxPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

std::string AddressKey(std::string_view uri) {
  return platform::LowerCase(uri.substr(0, uri.find('#')));
}

bool IsDriveAddress(std::string_view address) {
  return address.size() >= 2 && address[1] == ':' &&
         ((address[0] >= 'a' && address[0] <= 'z') || (address[0] >= 'A' && address[0] <= 'Z'));
}

std::string CanonicalAddress(std::string_view ansi_address) {
  // The engine reads the bytes of an address it is handed as Latin-1, while a page's addresses
  // are UTF-8 once decoded; escaping the bytes beyond ASCII first gives the form the engine
  // makes of the page's own text.
  std::string utf8 = platform::AnsiToUtf8(ansi_address);
  std::string escaped;
  for (unsigned char c : utf8) {
    if (c >= 0x80) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    } else {
      escaped += static_cast<char>(c);
    }
  }
  WebKitURIRequest* request = webkit_uri_request_new(escaped.c_str());
  const char* canonical = webkit_uri_request_get_uri(request);
  std::string result = canonical != nullptr && *canonical != '\0' ? canonical : escaped;
  g_object_unref(request);
  return result;
}

void ServedFileTable::Set(const std::vector<ServedFile>& files) {
  files_.clear();
  for (const auto& served : files) {
    if (served.address.empty() || served.file.empty()) continue;
    // The first file listed for an address answers it, as the dialog's lists look addresses up.
    files_.emplace(AddressKey(CanonicalAddress(served.address)), served.file);
  }
}

std::optional<std::string> ServedFileTable::Lookup(std::string_view uri) const {
  auto found = files_.find(AddressKey(uri));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> ServedFileTable::RedirectedAddresses() const {
  std::vector<std::string> addresses;
  for (const auto& [key, file] : files_) {
    if (key.starts_with("http://") || key.starts_with("https://")) addresses.push_back(key);
  }
  return addresses;
}

void ServedFileTable::AttachTo(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kTableKey, this);
}

void ServedFileTable::Detach(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kTableKey, nullptr);
}

const ServedFileTable* ServedFileTable::Of(WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  return static_cast<const ServedFileTable*>(g_object_get_data(G_OBJECT(view), kTableKey));
}

const char* ServedFileScheme::MimeTypeFor(std::string_view file, std::string_view address) {
  if (const char* type = KnownMimeType(file)) return type;
  if (const char* type = KnownMimeType(address)) return type;
  return kDefaultMimeType;
}

void ServedFileScheme::Register(WebKitWebContext* context) {
  if (context == nullptr || g_object_get_data(G_OBJECT(context), kRegisteredKey) != nullptr) {
    return;
  }
  g_object_set_data(G_OBJECT(context), kRegisteredKey, GINT_TO_POINTER(1));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  auto add = [&](const char* scheme) {
    webkit_web_context_register_uri_scheme(context, scheme, ServeRequest, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  };
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char scheme[] = {letter, '\0'};
    add(scheme);
  }
  for (const char* scheme : kServedSchemes) add(scheme);
}

}  // namespace scoop::browser
