/*
 * Lets the user pick one certificate through an outside chooser program. OfferOf turns each
 * certificate into a row of display text, with KeyUsageText naming its usages, and ChooserInput
 * writes all rows as one JSON line. ChooseCertificate checks the program, runs it through RunChild
 * and maps its exit status and output to an offered thumbprint, to an empty answer on cancel, or
 * to an exception. RunChild feeds standard input and reads standard output together through poll,
 * so neither pipe can fill up and stall both processes. ChooserProgram takes the program from
 * settings or from beside the loaded module.
 */
#include "cryptobridge/server/cert_chooser.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/fs_util.h"
#include "base/settings.h"
#include "cryptobridge/common/json_text.h"

extern char** environ;

namespace vexa::crypto::server {

namespace {

// Matches the dotted OID text exactly and returns null for anything unlisted, so the caller shows
// the dotted OID itself.
const char* ExtendedUsageName(const std::string& oid) {
  static const std::pair<const char*, const char*> names[] = {
      {"1.3.6.1.5.5.7.3.1", "Проверка подлинности сервера"},
      {"1.3.6.1.5.5.7.3.2", "Проверка подлинности клиента"},
      {"1.3.6.1.5.5.7.3.3", "Подписывание кода"},
      {"1.3.6.1.5.5.7.3.4", "Защищённая электронная почта"},
      {"1.3.6.1.5.5.7.3.8", "Штамп времени"},
      {"1.3.6.1.5.5.7.3.9", "Подписывание ответов OCSP"},
      {"2.5.29.37.0", "Любое назначение"},
  };
  for (const auto& [id, name] : names)
    if (oid == id) return name;
  return nullptr;
}

// The separator goes only between items, so the first item has none in front of it.
void Join(std::string& out, std::string_view sep, std::string_view item) {
  if (!out.empty()) out += sep;
  out += item;
}

// An empty value counts as unset, so "DISPLAY=" alone does not allow a window.
bool Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The folder of the file that holds this code: the module, wherever it was
// loaded from.
std::string ModuleFolder() {
  Dl_info info{};
  // dladdr on ChooserProgram's own address finds the file of the loaded module, not that of the
  // host program; the result is empty when this fails.
  if (!dladdr(reinterpret_cast<void*>(&ChooserProgram), &info) || !info.dli_fname) return {};
  // realpath resolves links so the folder is where the module really lies; the unresolved name is
  // used when realpath fails.
  char* real = realpath(info.dli_fname, nullptr);
  std::string path = real ? real : info.dli_fname;
  std::free(real);
  return ExtractFilePath(path);
}

struct ChildAnswer {
  int status = 0;      // as waitpid gives it
  // Appending stops once 1024 bytes are held, so at most 1023 + 4096 bytes are kept.
  std::string output;  // its first bytes
};

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void ClosePipe(int (&p)[2]) {
  CloseFd(p[0]);
  CloseFd(p[1]);
}

// Runs `program` with `input` on its standard input, which stays open until
// its standard output ends; standard error is shared with this process,
// nothing else is inherited.
ChildAnswer RunChild(const std::string& program, const std::string& input) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  // O_CLOEXEC keeps these pipes out of any other child, and with the closefrom action at 3 the
  // chooser gets only descriptors 0, 1 and 2. When the second pipe fails, the first is closed and
  // out stays at -1.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    ClosePipe(in);
    throw std::runtime_error(std::string("Не удалось создать каналы для выбора сертификата: ") +
                             std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A clean start whatever the caller's thread blocks or ignores (a
  // browser ignores SIGPIPE, for one).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, pipeDefault;
  sigemptyset(&none);
  sigemptyset(&pipeDefault);
  sigaddset(&pipeDefault, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  // SIGPIPE is reset to default because an ignored disposition would otherwise carry over into the
  // chooser.
  posix_spawnattr_setsigdefault(&attr, &pipeDefault);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // posix_spawn takes a non-const argv, so the path is copied into a string that lives until the
  // call returns.
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copies of the child's ends; otherwise the read would never see end of
  // output after the chooser exits.
  CloseFd(in[0]);
  CloseFd(out[1]);
  if (rc != 0) {
    ClosePipe(in);
    ClosePipe(out);
    throw std::runtime_error("Не удалось запустить программу выбора сертификата " + program + ": " +
                             std::strerror(rc));
  }
  // Its input is written as it reads, its output read meanwhile: neither
  // side can wait for the other with a full pipe.
  ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
  // A chooser that ends without reading must not end this process with
  // SIGPIPE: the signal is held back for this thread and then dropped.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  ChildAnswer answer;
  size_t written = 0;
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // The input pipe is polled only while bytes remain; in[1] stays open after all input is
    // written, so the chooser sees end of input only after its output has ended.
    int n = ::poll(fds, written < input.size() && in[1] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
      // A write error other than EINTR or EAGAIN, such as EPIPE once the chooser has closed its
      // input, counts the rest of the input as written and stops polling the input pipe.
      ssize_t w = ::write(in[1], input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      else if (errno != EINTR && errno != EAGAIN) written = input.size();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t r = ::read(out[0], buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      // End of output (0) or a read error ends the loop; reading goes on past the kept bytes so
      // the chooser never blocks on a full output pipe.
      if (r <= 0) break;
      if (answer.output.size() < 1024) answer.output.append(buf, static_cast<size_t>(r));
    }
  }
  ClosePipe(in);
  ClosePipe(out);
  timespec noWait{0, 0};
  // A SIGPIPE raised by a write into a closed pipe stays pending while blocked; draining it with a
  // zero timeout before the old mask returns keeps it from ever being delivered.
  while (sigtimedwait(&pipeSignal, nullptr, &noWait) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The chooser is reaped only after its output ends, retrying on EINTR so no zombie is left.
  while (::waitpid(pid, &answer.status, 0) < 0 && errno == EINTR) {
  }
  return answer;
}

}  // namespace

bool HasDisplay() { return Env("DISPLAY") || Env("WAYLAND_DISPLAY"); }

std::string KeyUsageText(X509* cert) {
  std::string extended;
  // OBJ_obj2txt with 1 gives dotted numbers, the form the name table matches. For example, the
  // client and e-mail usages plus the digital-signature bit give the two usage names joined by ",
  // ", then "; " and the bit's name.
  if (auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr))) {
    for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) {
      char oid[128];
      OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(eku, i), 1);
      const char* name = ExtendedUsageName(oid);
      Join(extended, ", ", name ? name : oid);
    }
    EXTENDED_KEY_USAGE_free(eku);
  }
  std::string bits;
  // Bits are read only when the extension is present, since X509_get_key_usage reports every bit
  // set when the certificate has none.
  if (X509_get_extension_flags(cert) & EXFLAG_KUSAGE) {
    static const std::pair<uint32_t, const char*> names[] = {
        {KU_DIGITAL_SIGNATURE, "Цифровая подпись"},   {KU_NON_REPUDIATION, "Неотрекаемость"},
        {KU_KEY_ENCIPHERMENT, "Шифрование ключей"},   {KU_DATA_ENCIPHERMENT, "Шифрование данных"},
        {KU_KEY_AGREEMENT, "Согласование ключей"},    {KU_KEY_CERT_SIGN, "Подписывание сертификатов"},
        {KU_CRL_SIGN, "Подписывание списков отзыва"},
    };
    uint32_t usage = X509_get_key_usage(cert);
    for (const auto& [bit, name] : names)
      if (usage & bit) Join(bits, ", ", name);
  }
  std::string out = extended;
  if (!bits.empty()) Join(out, "; ", bits);
  return out.empty() ? "Любое назначение" : out;
}

ChooserOffer OfferOf(X509* cert, const std::string& thumbprint) {
  return {thumbprint,
          CommonName(cert),
          SubjectText(cert),
          IssuerCommonName(cert),
          IssuerText(cert),
          DateText(X509_get0_notBefore(cert)),
          DateText(X509_get0_notAfter(cert)),
          KeyUsageText(cert)};
}

std::string ChooserInput(std::string_view title, std::string_view text, const std::vector<ChooserOffer>& offers) {
  // Every text, whether from the page or the certificate, goes through JsonQuoted, and the whole
  // input is one line ending in a newline.
  std::string out = "{\"title\":" + JsonQuoted(title) + ",\"text\":" + JsonQuoted(text) + ",\"certificates\":[";
  for (size_t i = 0; i < offers.size(); ++i) {
    const ChooserOffer& o = offers[i];
    // Each object but the first gets a leading comma.
    out += i ? ",{" : "{";
    out += "\"thumbprint\":" + JsonQuoted(o.thumbprint) + ",\"subjectName\":" + JsonQuoted(o.subjectName) +
           ",\"subject\":" + JsonQuoted(o.subject) + ",\"issuerName\":" + JsonQuoted(o.issuerName) +
           ",\"issuer\":" + JsonQuoted(o.issuer) + ",\"validFrom\":" + JsonQuoted(o.validFrom) +
           ",\"validTo\":" + JsonQuoted(o.validTo) + ",\"usage\":" + JsonQuoted(o.usage) + "}";
  }
  return out + "]}\n";
}

std::string ChooserProgram() {
  std::string configured = TSettingsStore::Default().GetValue(kChooserSettingsKey, kChooserSettingsValue);
  // Only an absolute path is taken from settings; an empty or relative value falls back to the
  // module's folder.
  if (!configured.empty() && configured[0] == '/') return configured;
  return ModuleFolder() + std::string(kChooserProgramName);
}

std::string ChooseCertificate(const std::string& program, std::string_view title, std::string_view text,
                              const std::vector<ChooserOffer>& offers) {
  if (!IsExecutableFile(program)) throw std::runtime_error("Не найдена программа выбора сертификата " + program);
  ChildAnswer answer = RunChild(program, ChooserInput(title, text, offers));
  // Cancel is tested before the general failure test, so it returns "" instead of throwing.
  if (WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == kChooserCancelled) return {};
  if (!WIFEXITED(answer.status) || WEXITSTATUS(answer.status) != kChooserChosen) {
    throw std::runtime_error(
        "Программа выбора сертификата " + program +
        (WIFEXITED(answer.status) ? " завершилась с кодом " + std::to_string(WEXITSTATUS(answer.status))
                                  : " прервана сигналом " + std::to_string(WTERMSIG(answer.status))));
  }
  std::string chosen = answer.output;
  // Only one trailing "\n" is removed, so a "\r\n" ending or any extra text matches no offer and
  // throws.
  if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
  // The answer must equal an offered thumbprint byte for byte; for example, offers "AB" and "CD"
  // with output "CD\n" give "CD".
  for (const ChooserOffer& o : offers)
    if (o.thumbprint == chosen) return o.thumbprint;
  throw std::runtime_error("Программа выбора сертификата ответила не отпечатком одного из предложенных сертификатов");
}

}  // namespace vexa::crypto::server
