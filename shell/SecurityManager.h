#pragma once
// The security policy of the program's browser windows.
//
// The engine has no security-manager hook of its own, so the policy lives
// here as data: the URL-action answers kept for scripts and tests exactly as
// the program gives them, and the rule that decides which pages may reach
// the program's objects at all (window.external).
//
// Trust: a page is trusted when its address uses one of the program's own
// schemes ("vexafs:", "qrc:"), is a local file ("file:"), or lies under the
// origin of the start address (scheme, host and port of an "http:" or
// "https:" start address). Every other page gets no window.external, and the
// refusal is logged.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

class QWebEngineSettings;

namespace vexa {

enum class TAllowDisAllowPolicyOption : uint32_t { Allow = 0, Disallow = 3 };
enum class TJavaPolicyOption : uint32_t {
  Prohibited = 0x0,
  High = 0x10000,
  Medium = 0x20000,
  Low = 0x30000,
  Custom = 0x800000,
};

struct TUrlPolicyOptions {
  TAllowDisAllowPolicyOption ActiveX = TAllowDisAllowPolicyOption::Allow;
  TAllowDisAllowPolicyOption CrossDomainData = TAllowDisAllowPolicyOption::Allow;
  TAllowDisAllowPolicyOption SubmitForms = TAllowDisAllowPolicyOption::Allow;
  TAllowDisAllowPolicyOption Scripts = TAllowDisAllowPolicyOption::Allow;
  TJavaPolicyOption JavaPermissions = TJavaPolicyOption::Low;
};

inline constexpr int32_t kSOk = 0;
inline constexpr int32_t kSFalse = 1;
inline constexpr int32_t kInetEDefaultAction = static_cast<int32_t>(0x800C0011u);

class TSecurityManager {
 public:
  TSecurityManager() = default;
  explicit TSecurityManager(TUrlPolicyOptions policy) : UrlPolicy(policy) {}

  TUrlPolicyOptions UrlPolicy;

  // The answer to a URL action: S_OK with the policy stored in `policy` when
  // the buffer holds at least 4 bytes, S_FALSE (nothing stored) when it is
  // smaller, INET_E_DEFAULT_ACTION for actions the policy does not cover.
  int32_t ProcessUrlAction(uint32_t action, uint32_t* policy, uint32_t bufferSize) const;

  // Applies what the engine can express of the policy to a profile's
  // settings: scripts on or off, local pages reaching remote data.
  void ApplyTo(QWebEngineSettings* settings) const;
};

// The lower-case address prefixes whose pages are trusted, for a start
// address (see above). Used by the bridge and by the injected page script.
QStringList TrustedPrefixes(const QString& startAddress);
bool IsTrustedAddress(const QUrl& url, const QStringList& trustedPrefixes);

}  // namespace vexa
