// The error classes shared by every layer: one root type carrying a message text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace core {

// The general error type. Message() is the text shown or logged.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Misuse of the database layer and the dataset.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// One error that a server reported: its code and, where it gave one, its text.
struct TcsSQLErrorEntry {
  int32_t ErrorCode = 0;
  std::string Message;
};

// SQL errors reported by a server, with the server's error entries.
class EcsSQLError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
  EcsSQLError(const std::string& message, std::vector<TcsSQLErrorEntry> errors)
      : EDatabaseError(message), errors_(std::move(errors)) {}
  const std::vector<TcsSQLErrorEntry>& Errors() const { return errors_; }
  // The code of the first entry; 0 without entries.
  int32_t ErrorCode() const { return errors_.empty() ? 0 : errors_.front().ErrorCode; }

 private:
  std::vector<TcsSQLErrorEntry> errors_;
};

// Errors of the gateway client and the socket driver.
class EODBCError : public Exception {
 public:
  using Exception::Exception;
};

// Errors of the field-definition tag reader.
class EXMLParseException : public Exception {
 public:
  using Exception::Exception;
};

// Text that does not convert to the wanted type ("'x' is not a valid integer value").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A numeric reply with a code the command does not accept; carries the code.
class EReplyError : public Exception {
 public:
  EReplyError(int code, const std::string& message) : Exception(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// A socket failure (connect refused, connection reset or closed, read or write failure).
class ESocketError : public Exception {
 public:
  explicit ESocketError(const std::string& message, bool gracefulClose = false)
      : Exception(message), graceful_(gracefulClose) {}
  // True when the peer closed the connection in order (end of stream).
  bool GracefulClose() const { return graceful_; }

 private:
  bool graceful_;
};

// An operation that did not finish within its time limit (connect time-out and the like).
class ETimeoutError : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: stops an operation and is never shown to the user.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
};

// Raises the silent abort.
[[noreturn]] inline void Abort() {
  throw EAbort();
}

}  // namespace core
