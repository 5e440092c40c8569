// Failures are exceptions that carry the exact message the user sees, plus an optional help
// context. One class per error kind, so callers can tell them apart; the message is what
// message boxes, error records and command-line tools print.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace scoop::platform {

// Root of every error raised by this system.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message, int help_context = 0)
      : std::runtime_error(message), message_(message), help_context_(help_context) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string Message() const { return message_; }
  int HelpContext() const { return help_context_; }

  // Appends " (path)" unless the message names path already: many fixed messages ("Stream read
  // error", "Incomplete Zip File") do not say which file failed, and the user needs to know.
  // The fixed text stays first.
  void NameFile(std::string_view path) {
    if (!path.empty() && message_.find(path) == std::string::npos) {
      message_ += " (" + std::string(path) + ")";
    }
  }

 private:
  std::string message_;
  int help_context_;
};

// Runs work; an error of this system leaving it gets the file named (Exception::NameFile) and
// keeps its class.
template <typename Work>
decltype(auto) NamingFile(std::string_view path, Work&& work) {
  try {
    return work();
  } catch (Exception& error) {
    error.NameFile(path);
    throw;
  }
}

// The silent kind: aborts an operation without any message being shown.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// Streams and files.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {  // "Cannot open file %s"
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {  // "Cannot create file %s"
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {  // "Stream read error"
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {  // "Stream write error"
 public:
  using EStreamError::EStreamError;
};

// Lists: "List index out of bounds (%d)" and friends.
class EListError : public Exception {
 public:
  using Exception::Exception;
};
class EStringListError : public EListError {
 public:
  using EListError::EListError;
};

// Platform object calls. EOleSysError carries the failed status.
class EOleError : public Exception {
 public:
  using Exception::Exception;
};
class EOleSysError : public EOleError {
 public:
  EOleSysError(const std::string& message, int32_t error_code, int help_context = 0)
      : EOleError(message, help_context), error_code_(error_code) {}
  int32_t ErrorCode() const { return error_code_; }

 private:
  int32_t error_code_;
};
class EOleRegistrationError : public EOleError {  // "Error creating system registry entry"
 public:
  using EOleError::EOleError;
};

// An operating-system call failed for a reason none of the classes above names.
class EOSError : public Exception {
 public:
  using Exception::Exception;
};

// Fixed framework texts.
inline constexpr char kSFOpenError[] = "Cannot open file %s";
inline constexpr char kSFCreateError[] = "Cannot create file %s";
inline constexpr char kSReadError[] = "Stream read error";
inline constexpr char kSWriteError[] = "Stream write error";
inline constexpr char kSListIndexError[] = "List index out of bounds (%d)";
inline constexpr char kSInvalidIndex[] = "Invalid index";

// Fills the one "%s" or "%d" of a framework text.
std::string FormatMessage(const char* pattern, const std::string& arg);
std::string FormatMessage(const char* pattern, long long arg);

}  // namespace scoop::platform
