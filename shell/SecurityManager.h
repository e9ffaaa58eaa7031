#pragma once
// The security policy of the program's browser windows.
//
// The engine has no security-manager hook of its own, so the policy lives
// here as data: the URL-action answers kept for scripts and tests exactly as
// the program gives them, and the rule that decides which pages may reach
// the program's objects at all (window.external).
//
// Trust: a page is trusted when it is a local file ("file:"), a resource of
// the program ("qrc:"), lies under the origin of the start address (scheme,
// host and port of an "http:" or "https:" start address), or is a "vexafs:"
// page of a server the configuration names: the server of a "vexafs:" start
// address, and the servers of the machine setting `kTrustedVexafsHostsValue`.
// A "vexafs:" page of any other server is not trusted. Every other page gets
// no window.external, and the refusal is logged.
//
// Navigation: a page that is not trusted may not navigate, open a window or
// send a form into "vexafs:"; a redirect may lead into "vexafs:" only to a
// trusted server.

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

// The machine setting that names further trusted "vexafs:" servers: under
// "Software\Tarmilon\VexaBrowser", hosts separated by ";", each "host" (the
// scheme's default port) or "host:port". Only the machine scope counts: what
// a user or a page can write never widens trust.
inline constexpr const char* kTrustedVexafsHostsValue = "TrustedVexafsHosts";
// The value of that setting ("" when absent).
QString ConfiguredVexafsHosts();

// The lower-case address prefixes whose pages are trusted (see above).
// `trustStartServer` false: a "vexafs:" start address does not make its own
// server trusted (an address handed over by the desktop, not chosen by the
// user's configuration). Used by the bridge and by the injected page script.
QStringList TrustedPrefixes(const QString& startAddress, const QString& vexafsHosts = {},
                            bool trustStartServer = true);
bool IsTrustedAddress(const QUrl& url, const QStringList& trustedPrefixes);
// The same for an origin as the engine reports it ("scheme://host[:port]").
bool IsTrustedOrigin(const QUrl& origin, const QStringList& trustedPrefixes);

// Whether a page may go to `target`. `source` is the address of the page
// that asks (empty for the program's own navigation); `redirect` when the
// server of an earlier address sent the page on.
enum class TNavigationKind { Program, Page, Redirect };
bool IsNavigationAllowed(const QUrl& target, TNavigationKind kind, bool sourceTrusted,
                         const QStringList& trustedPrefixes);
// The start address for an address handed over by the desktop (see
// TCommandLine::fromLink): the address itself when it is a "vexafs:" page of
// a server in `vexafsHosts`, else an "about:" page that says why it is not
// opened.
QString LinkStartAddress(const QString& address, const QString& vexafsHosts);
// Logs a refused navigation or request ("refused" in the text), the
// addresses without their credentials.
void LogRefusedNavigation(const QUrl& source, const QUrl& target);

}  // namespace vexa
