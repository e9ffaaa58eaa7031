#pragma once
// The object model the frame shares with plug-in modules: class and
// interface identifiers, and the counted-reference base every object handed
// across the frame implements. Laid out as the platform's component model
// lays it out (a table of virtual functions), so that plug-in modules built
// with the same compiler can hand objects to the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa {

using HResult = int32_t;

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// Reads the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (any case,
// blanks around allowed); nothing for other text.
std::optional<Guid> ParseGuid(std::string_view text);
// The registry form with braces and upper-case digits.
std::string FormatGuid(const Guid& guid);

// {00000000-0000-0000-C000-000000000046}
inline constexpr Guid kIIDUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr Guid kIIDDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr Guid kIIDClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The counted-reference root of every object crossing the frame. An object
// starts with no reference; whoever creates it takes the first one. The last
// Release destroys it. Objects are used on the user-interface thread only.
class IVexaUnknown {
 public:
  // Hands out the interface `iid` with one more reference in `*out`, or
  // fails with E_NOINTERFACE leaving `*out` null.
  virtual HResult QueryInterface(const Guid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IVexaUnknown() = default;
};

}  // namespace vexa
