#include "shell/SecurityManager.h"

#include <QWebEngineSettings>

namespace vexa {

namespace {

// Where an action falls; the order of the checks matters (0x1406 lies inside
// the scripting range but answers from the cross-domain field).
enum class Field { None, ActiveX, Java, SubmitForms, CrossDomain, Scripts };

Field FieldOf(uint32_t action) {
  if (action >= 0x1200 && action <= 0x13FF) return Field::ActiveX;
  if ((action >= 0x1C00 && action <= 0x1CFF) || action == 0x1605) return Field::Java;
  if (action == 0x1602 || action == 0x1603) return Field::SubmitForms;
  if (action == 0x1406) return Field::CrossDomain;
  if (action >= 0x1400 && action <= 0x15FF) return Field::Scripts;
  return Field::None;
}

}  // namespace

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

QStringList TrustedPrefixes(const QString& startAddress) {
  QStringList prefixes{QStringLiteral("file:"), QStringLiteral("vexafs:"), QStringLiteral("qrc:")};
  const QUrl start = QUrl::fromUserInput(startAddress);
  const QString scheme = start.scheme().toLower();
  if ((scheme == "http" || scheme == "https") && !start.host().isEmpty()) {
    QString origin = scheme + "://" + start.host().toLower();
    if (start.port() != -1) origin += ":" + QString::number(start.port());
    prefixes << origin + "/";
  }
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

}  // namespace vexa
