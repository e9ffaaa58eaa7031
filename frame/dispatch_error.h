#pragma once
// Failures crossing the script boundary.
//
// Object bodies throw ordinary exceptions whose what() is the text users see
// (std::runtime_error or a module's own exception type). The frame turns
// every failure of a call into an AutomationError: E_UNEXPECTED with the
// message unchanged, or the code a ComError carries (a failed call to another
// component keeps its code). A call the frame refuses before the body runs
// (unknown member, missing argument, a value that does not convert) fails
// with the standard dispatch code and text.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vexa {

using HResult = int32_t;

// Result codes as scripts see them (the bit patterns of the platform codes).
inline constexpr HResult kEUnexpected = static_cast<HResult>(0x8000FFFFu);
inline constexpr HResult kENoInterface = static_cast<HResult>(0x80004002u);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005u);
inline constexpr HResult kDispEUnknownInterface = static_cast<HResult>(0x80020001u);
inline constexpr HResult kDispEMemberNotFound = static_cast<HResult>(0x80020003u);
inline constexpr HResult kDispEParamNotFound = static_cast<HResult>(0x80020004u);
inline constexpr HResult kDispETypeMismatch = static_cast<HResult>(0x80020005u);
inline constexpr HResult kDispEUnknownName = static_cast<HResult>(0x80020006u);
inline constexpr HResult kDispEOverflow = static_cast<HResult>(0x8002000Au);
inline constexpr HResult kDispEBadIndex = static_cast<HResult>(0x8002000Bu);
inline constexpr HResult kDispEBadParamCount = static_cast<HResult>(0x8002000Eu);
inline constexpr HResult kDispEParamNotOptional = static_cast<HResult>(0x8002000Fu);
inline constexpr HResult kClassENoAggregation = static_cast<HResult>(0x80040110u);
inline constexpr HResult kClassEClassNotAvailable = static_cast<HResult>(0x80040111u);

inline bool Failed(HResult hr) { return hr < 0; }

// The system's text for a standard dispatch code ("Несоответствие типа." for
// a type mismatch); empty for codes it has no text for.
std::string StandardErrorText(HResult code);

// Raised by a body when a call to another component failed with `code`; the
// script receives that code instead of E_UNEXPECTED.
class ComError : public std::runtime_error {
 public:
  ComError(HResult code, const std::string& message)
      : std::runtime_error(message.empty() ? StandardErrorText(code) : message), code_(code) {}
  HResult Code() const { return code_; }

 private:
  HResult code_;
};

// Raised by the frame before a body runs (argument conversion, member
// lookup); carries a standard dispatch code and its text.
class DispatchError : public ComError {
 public:
  explicit DispatchError(HResult code, const std::string& message = {})
      : ComError(code, message) {}
};

// What a failed call reports to the script: the code, the description (the
// body's message unchanged), the source (the class's programmatic
// identifier such as "vexaReports.vexaWindows") and the interface.
class AutomationError : public std::runtime_error {
 public:
  AutomationError(HResult code, std::string description, std::string source,
                  std::string interfaceName)
      : std::runtime_error(description),
        code_(code),
        source_(std::move(source)),
        interface_(std::move(interfaceName)) {}
  HResult Code() const { return code_; }
  std::string Description() const { return what(); }
  const std::string& Source() const { return source_; }
  const std::string& Interface() const { return interface_; }

 private:
  HResult code_;
  std::string source_;
  std::string interface_;
};

}  // namespace vexa
