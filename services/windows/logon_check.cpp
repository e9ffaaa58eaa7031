/*
 * Checks a user name and password through a PAM conversation. CheckLogon starts a PAM transaction
 * for the service with Converse as its callback. Converse answers prompts from a Credentials pair
 * that points at CheckLogon's own strings, so it is valid only during that call. LogonServiceName
 * reads the service name from the machine settings.
 */
#include "services/windows/logon_check.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/settings.h"

namespace vexa {
namespace {

struct Credentials {
  const std::string* user;
  const std::string* password;
};

// Answers PAM's prompts: the user name for visible prompts, the password for
// hidden ones; messages are only acknowledged.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* creds = static_cast<Credentials*>(data);
  // calloc zeroes the array, so messages that get no answer keep a null resp.
  auto* reply = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (!reply) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const char* answer = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF: answer = creds->password->c_str(); break;
      case PAM_PROMPT_ECHO_ON: answer = creds->user->c_str(); break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO: break;
      default:
        // On an unknown prompt style the answers already copied are wiped and freed before the
        // array itself, so no copy of the password is left behind.
        for (int j = 0; j < i; ++j) {
          if (reply[j].resp) {
            explicit_bzero(reply[j].resp, std::strlen(reply[j].resp));
            std::free(reply[j].resp);
          }
        }
        std::free(reply);
        return PAM_CONV_ERR;
    }
    if (answer) reply[i].resp = strdup(answer);  // PAM frees it
  }
  *responses = reply;
  return PAM_SUCCESS;
}

}  // namespace

std::string LogonServiceName() {
  auto configured = TSettingsStore::Default().Read(SettingsScope::Machine,
                                                   std::string(kBrowserSettingsKey) + "Logon", "PamService");
  // An absent or empty setting falls back to login.
  if (configured && !configured->empty()) return *configured;
  return "login";
}

bool CheckLogon(const std::string& service, const std::string& user, const std::string& password) {
  if (user.empty() || service.empty()) return false;
  // PAM reads C strings: a name or password with a zero byte in it would be
  // checked cut short.
  if (user.find('\0') != std::string::npos || password.find('\0') != std::string::npos) return false;
  Credentials creds{&user, &password};
  pam_conv conversation{&Converse, &creds};
  pam_handle_t* handle = nullptr;
  // pam_start can fail yet still set the handle, which then must be ended.
  if (pam_start(service.c_str(), user.c_str(), &conversation, &handle) != PAM_SUCCESS) {
    if (handle) pam_end(handle, PAM_ABORT);
    return false;
  }
  // The account check runs only after authentication succeeded. PAM_DISALLOW_NULL_AUTHTOK refuses
  // accounts without a password, and pam_end receives the final status.
  int status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  pam_end(handle, status);
  return status == PAM_SUCCESS;
}

}  // namespace vexa
