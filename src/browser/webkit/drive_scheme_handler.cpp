/*
 * Serves the one-letter drive schemes to the engine from local files. Register installs
 * ServeDriveRequest for each letter a..z on a context once, marking the context with object data.
 * For each request, CorePathForUri turns the address into a core path, and ReadServedFile reads
 * that file up to the size cap. The callback then either finishes the request with a GIO error or
 * answers with status 200, a MIME type from MimeTypeFor and a sandbox Content-Security-Policy
 * header. Exceptions the platform layer raises while reading become errors, so none leave the
 * callback.
 */
#include "browser/webkit/drive_scheme_handler.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <exception>

#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/text.h"

namespace scoop::browser {

namespace {

// Marks a context whose drive schemes are registered (object data key).
constexpr char kRegisteredKey[] = "scoop-drive-schemes";

// Sent with every response: a document served from a local file runs no script and gets an
// origin of its own, whatever it contains.
constexpr char kSandboxPolicy[] = "sandbox";

struct MimeEntry {
  const char* extension;  // lower case, without the dot
  const char* type;
};
// Matched by exact comparison against the lower-cased extension, so every entry must be lower
// case.
constexpr MimeEntry kMimeTypes[] = {
    {"png", "image/png"}, {"gif", "image/gif"},     {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
    {"bmp", "image/bmp"}, {"svg", "image/svg+xml"}, {"webp", "image/webp"}, {"ico", "image/x-icon"},
};
constexpr char kDefaultMimeType[] = "application/octet-stream";

// A result of -1 means the character is not a hex digit; PercentDecode tests for it.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%": in "a%41" (size 4) i=1 passes 3<4 and gives "A", while a
    // trailing "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      // "%5C" gives 5*16+12 = 92, a backslash.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void FinishWithError(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& text) {
  // The literal form does not read a "%" in the path as a format directive.
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Reads the whole file the address names, or explains why it cannot.
bool ReadServedFile(const std::string& path, std::string* content, GIOErrorEnum* code,
                    std::string* reason) {
  // Only regular files: a device or a pipe would never end or would block the GTK thread.
  if (!FileExists(path)) {
    *code = G_IO_ERROR_NOT_FOUND;
    *reason = "Cannot open file " + path;
    return false;
  }
  // kDenyNone leaves other programs free to keep the file open for writing.
  std::optional<File> file = File::TryOpen(path, FileAccess::kRead, FileShare::kDenyNone);
  if (!file) {
    *code = G_IO_ERROR_PERMISSION_DENIED;
    *reason = "Cannot open file " + path;
    return false;
  }
  int64_t size = file->Size();
  // The cap is 256 MiB (268435456 bytes); larger files are refused before any read.
  if (size > DriveSchemeHandler::kMaxServedBytes) {
    *code = G_IO_ERROR_NO_SPACE;
    *reason = "File too large to show: " + path;
    return false;
  }
  // The size read at open bounds the read, so a file growing meanwhile cannot exhaust memory.
  content->resize(static_cast<size_t>(size));
  size_t filled = 0;
  while (filled < content->size()) {
    size_t got = file->Read(content->data() + filled, content->size() - filled);
    // A read of zero ends the loop when the file shrank after its size was taken; the resize below
    // trims the unread tail.
    if (got == 0) break;
    filled += got;
  }
  content->resize(filled);
  return true;
}

void ServeDriveRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A null address is treated as empty, which CorePathForUri rejects.
  std::optional<std::string> path = DriveSchemeHandler::CorePathForUri(uri != nullptr ? uri : "");
  if (!path) {
    FinishWithError(request, G_IO_ERROR_INVALID_ARGUMENT, "Not a drive path");
    return;
  }
  std::string content;
  // Defaults for a failure that sets no code or reason; an empty reason falls back to "Cannot
  // read" and the path.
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
  // The bytes are copied so the response does not depend on the local string; the stream keeps its
  // own reference, so this one is dropped.
  GBytes* bytes = g_bytes_new_take(g_memdup2(content.data(), length), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, DriveSchemeHandler::MimeTypeFor(*path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kSandboxPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

std::optional<std::string> DriveSchemeHandler::CorePathForUri(std::string_view uri) {
  if (uri.size() < 2 || uri[1] != ':') return std::nullopt;
  char letter = uri[0];
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(2);
  // With neither "?" nor "#", npos keeps the rest whole.
  rest = rest.substr(0, rest.find_first_of("?#"));
  // "c:/x/a%20b.png?v=1" keeps "/x/a%20b.png" and yields "c:/x/a b.png".
  return std::string(1, letter) + ":" + Utf8ToAnsi(PercentDecode(rest));
}

const char* DriveSchemeHandler::MimeTypeFor(std::string_view path) {
  // The ":" counts as a separator, so "c:pic.gif" has the name "pic.gif".
  size_t name_start = path.find_last_of("\\/:");
  std::string_view name = name_start == std::string_view::npos ? path : path.substr(name_start + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kDefaultMimeType;
  // "Hills.PNG" gives "png" and so "image/png"; "a." gives an empty extension and the default
  // type.
  std::string extension = LowerCase(name.substr(dot + 1));
  for (const auto& entry : kMimeTypes) {
    if (extension == entry.extension) return entry.type;
  }
  return kDefaultMimeType;
}

void DriveSchemeHandler::Register(WebKitWebContext* context) {
  // The data key makes a second call on the same context do nothing.
  if (context == nullptr || g_object_get_data(G_OBJECT(context), kRegisteredKey) != nullptr) {
    return;
  }
  g_object_set_data(G_OBJECT(context), kRegisteredKey, GINT_TO_POINTER(1));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char scheme[] = {letter, '\0'};
    webkit_web_context_register_uri_scheme(context, scheme, ServeDriveRequest, nullptr, nullptr);
    // Marking the scheme secure keeps pages from a secure origin from blocking these loads as
    // mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  }
}

}  // namespace scoop::browser
