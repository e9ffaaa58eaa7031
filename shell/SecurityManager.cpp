/*
 * Answers URL-action queries from a stored policy, passes the part of that policy the engine can
 * express into its settings, and decides which addresses count as trusted. TrustedPrefixes builds
 * a lower-case prefix list from the start address and the machine setting that
 * ConfiguredVexafsHosts reads. IsTrustedAddress, IsTrustedOrigin, IsNavigationAllowed and
 * LinkStartAddress all match addresses against such a list. Each prefix ends in "/" after the host
 * or port, so a match can never run on into a longer host name.
 */
#include "shell/SecurityManager.h"

#include <QDebug>
#include <QWebEngineSettings>

#include <optional>
#include <string>

#include "base/settings.h"

namespace vexa {

namespace {

// Where an action falls; the order of the checks matters (0x1406 lies inside
// the scripting range but answers from the cross-domain field).
enum class Field { None, ActiveX, Java, SubmitForms, CrossDomain, Scripts };

// The first check that hits wins. For example, 0x1406 gives CrossDomain, 0x1405 gives Scripts,
// 0x1605 gives Java and 0x1600 gives None.
Field FieldOf(uint32_t action) {
  if (action >= 0x1200 && action <= 0x13FF) return Field::ActiveX;
  if ((action >= 0x1C00 && action <= 0x1CFF) || action == 0x1605) return Field::Java;
  if (action == 0x1602 || action == 0x1603) return Field::SubmitForms;
  if (action == 0x1406) return Field::CrossDomain;
  if (action >= 0x1400 && action <= 0x15FF) return Field::Scripts;
  return Field::None;
}

}  // namespace

// The field is chosen before the buffer is checked. So an uncovered action returns
// kInetEDefaultAction even with a null or short buffer, and a covered one returns kSFalse without
// writing anything. The stored value is the enum's raw number: Disallow gives 3, and Java Low
// gives 0x30000.
int32_t TSecurityManager::ProcessUrlAction(uint32_t action, uint32_t* policy, uint32_t bufferSize) const {
  uint32_t value = 0;
  switch (FieldOf(action)) {
    case Field::None: return kInetEDefaultAction;
    case Field::ActiveX: value = static_cast<uint32_t>(UrlPolicy.ActiveX); break;
    case Field::Java: value = static_cast<uint32_t>(UrlPolicy.JavaPermissions); break;
    case Field::SubmitForms: value = static_cast<uint32_t>(UrlPolicy.SubmitForms); break;
    case Field::CrossDomain: value = static_cast<uint32_t>(UrlPolicy.CrossDomainData); break;
    case Field::Scripts: value = static_cast<uint32_t>(UrlPolicy.Scripts); break;
  }
  if (bufferSize < 4 || !policy) return kSFalse;
  *policy = value;
  return kSOk;
}

// Only Scripts and CrossDomainData reach the engine; ActiveX, JavaPermissions and SubmitForms show
// only through ProcessUrlAction. Whatever the policy, local pages may always read file URLs, and
// scripts may always raise their window.
void TSecurityManager::ApplyTo(QWebEngineSettings* settings) const {
  const bool scripts = UrlPolicy.Scripts == TAllowDisAllowPolicyOption::Allow;
  const bool crossDomain = UrlPolicy.CrossDomainData == TAllowDisAllowPolicyOption::Allow;
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, scripts);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, scripts);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, crossDomain);
  settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, true);
}

// Only the machine scope is read. An absent value gives an empty string, which adds no servers in
// TrustedPrefixes.
QString ConfiguredVexafsHosts() {
  const std::optional<std::string> value =
      TSettingsStore::Default().Read(SettingsScope::Machine, "Software\\Tarmilon\\VexaBrowser", kTrustedVexafsHostsValue);
  return value ? QString::fromStdString(*value) : QString();
}

namespace {

constexpr int kVexafsDefaultPort = 8080;

// "vexafs://host/" for the scheme's default port (the engine drops a default
// port from the addresses it shows), and the explicit forms of the port.
void AddVexafsServer(QStringList& prefixes, const QString& host, int port) {
  if (host.isEmpty()) return;
  const QString base = QStringLiteral("vexafs://") + host.toLower();
  if (port == -1 || port == kVexafsDefaultPort) {
    prefixes << base + "/" << base + ":" + QString::number(kVexafsDefaultPort) + "/";
  } else {
    prefixes << base + ":" + QString::number(port) + "/";
  }
}

// A host entry of the setting: "host", "host:port" or a whole address.
void AddVexafsEntry(QStringList& prefixes, QString entry) {
  entry = entry.trimmed();
  if (entry.isEmpty()) return;
  if (!entry.contains(QStringLiteral("://"))) entry = QStringLiteral("vexafs://") + entry;
  const QUrl url(entry, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(QStringLiteral("vexafs"), Qt::CaseInsensitive) != 0) return;
  AddVexafsServer(prefixes, url.host(), url.port());
}

}  // namespace

QStringList TrustedPrefixes(const QString& startAddress, const QString& vexafsHosts, bool trustStartServer) {
  QStringList prefixes{QStringLiteral("file:"), QStringLiteral("qrc:")};
  const QUrl start = QUrl::fromUserInput(startAddress);
  const QString scheme = start.scheme().toLower();
  if ((scheme == "http" || scheme == "https") && !start.host().isEmpty() && trustStartServer) {
    QString origin = scheme + "://" + start.host().toLower();
    if (start.port() != -1) origin += ":" + QString::number(start.port());
    prefixes << origin + "/";
  }
  if (scheme == "vexafs" && trustStartServer) AddVexafsServer(prefixes, start.host(), start.port());
  // Empty pieces between ";" are skipped. Duplicates, such as the start server named again in the
  // setting, are removed below.
  for (const QString& entry : vexafsHosts.split(';', Qt::SkipEmptyParts)) AddVexafsEntry(prefixes, entry);
  prefixes.removeDuplicates();
  return prefixes;
}

bool IsTrustedAddress(const QUrl& url, const QStringList& trustedPrefixes) {
  // The address as the page itself sees it (without credentials), so that
  // "http://host@evil/" cannot pass for "http://host/".
  const QString address = url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLower();
  for (const QString& prefix : trustedPrefixes) {
    if (address.startsWith(prefix)) return true;
  }
  return false;
}

bool IsTrustedOrigin(const QUrl& origin, const QStringList& trustedPrefixes) {
  // An origin has no path; an opaque origin ("null") is trusted by nothing.
  if (!origin.isValid() || origin.scheme().isEmpty()) return false;
  QUrl address = origin;
  if (address.path().isEmpty()) address.setPath(QStringLiteral("/"));
  return IsTrustedAddress(address, trustedPrefixes);
}

bool IsNavigationAllowed(const QUrl& target, TNavigationKind kind, bool sourceTrusted,
                         const QStringList& trustedPrefixes) {
  // Only "vexafs:" targets are restricted; any other scheme passes here whatever the kind or
  // source.
  if (target.scheme().compare(QStringLiteral("vexafs"), Qt::CaseInsensitive) != 0) return true;
  switch (kind) {
    case TNavigationKind::Program: return true;
    case TNavigationKind::Page: return sourceTrusted;
    // Who sent the redirect is not known here: only a trusted server may be
    // its end.
    case TNavigationKind::Redirect: return IsTrustedAddress(target, trustedPrefixes);
  }
  return false;
}

QString LinkStartAddress(const QString& address, const QString& vexafsHosts) {
  const QUrl url = QUrl::fromUserInput(address);
  // Trust is checked with an empty start address and trustStartServer false, so only servers named
  // in vexafsHosts let the address through unchanged.
  if (url.scheme().compare(QStringLiteral("vexafs"), Qt::CaseInsensitive) == 0 &&
      IsTrustedAddress(url, TrustedPrefixes(QString(), vexafsHosts, false))) {
    return address;
  }
  // The refusal text names only the scheme, host and port. Navigate in TWebBrowserEx shows such an
  // "about:" address as that text on a blank page.
  return QStringLiteral("about:Ссылка ведет на сервер, которому программа не доверяет: ") +
         url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment) +
         QStringLiteral(". Администратор может добавить его в список доверенных серверов.");
}

void LogRefusedNavigation(const QUrl& source, const QUrl& target) {
  qWarning().noquote() << "vexa: a page that is not trusted may not go into the program's own scheme; refused:"
                       << source.toString(QUrl::RemoveUserInfo) << "->" << target.toString(QUrl::RemoveUserInfo);
}

}  // namespace vexa
