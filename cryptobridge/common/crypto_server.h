#pragma once
// The interfaces of the crypto server, as the bridge calls them. One
// interface per object kind; each starts with the counted-reference root and
// the four dispatch operations of automation interfaces, then the kind's own
// operations in their fixed order. Modules that implement them are built
// with the same compiler as the bridge (same virtual-table layout).
//
// Values crossing these interfaces:
//  - strings in: NUL-terminated UTF-8 owned by the caller, never null;
//  - strings out: allocated by the server with CryptStrAlloc, owned and freed
//    by the caller with CryptStrFree (both are the C library's allocator, so
//    either side may free what the other allocated);
//  - Booleans: CryptBool, -1 true and 0 false; integers: 32-bit signed;
//  - every operation returns a result code; a failure code is the only
//    error signal, and its description is asked of the object through
//    IVexaCryptErrorInfo (kIIDVexaCryptErrorInfo).
//
// Server objects do not answer the frame's dispatch interface identifier:
// there it means an AutomationObject, which these are not, so the program's
// own plug-in lookup can never take them for script objects.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "frame/com_base.h"

namespace vexa::crypto {

using CryptBool = int16_t;
inline constexpr CryptBool kCryptTrue = -1;
inline constexpr CryptBool kCryptFalse = 0;

inline constexpr HResult kENotImpl = static_cast<HResult>(0x80004001u);

inline char* CryptStrAlloc(std::string_view text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  return p;
}
inline void CryptStrFree(char* p) { std::free(p); }

// The dispatch operations every kind inherits. The bridge calls the typed
// operations only; a server may answer these with kENotImpl.
class IVexaCryptDispatch : public IVexaUnknown {
 public:
  virtual HResult GetTypeInfoCount(uint32_t* count) = 0;
  virtual HResult GetTypeInfo(uint32_t index, uint32_t locale, void** info) = 0;
  virtual HResult GetIDsOfNames(const Guid& iid, const char** names, uint32_t count, uint32_t locale,
                                int32_t* dispids) = 0;
  virtual HResult Invoke(int32_t dispid, const Guid& iid, uint32_t locale, uint16_t flags, void* params,
                         void* result, void* exception, uint32_t* argError) = 0;
};

class Isigner : public IVexaCryptDispatch {
 public:
  virtual HResult signFile(const char* filePath, const char* sigFilePath, const char* signer,
                           CryptBool validate, const char* tssUrl, char** result) = 0;
  virtual HResult getMyCertificates(const char* keyUsageIds, CryptBool namesOnly, char** result) = 0;
  virtual HResult hashFile(const char* fileName, const char* addInfo, char** result) = 0;
  virtual HResult signFileWithPfx(const char* a1, const char* a2, const char* a3, const char* a4,
                                  char** result) = 0;
  virtual HResult selectCertificate(const char* title, const char* text, const char* keyUsageIds,
                                    char** result) = 0;
  virtual HResult getCertsList(const char* keyUsageIds, char** result) = 0;
  virtual HResult signURI(const char* uri, const char* signUri, const char* signer, CryptBool validate,
                          const char* uriHeaders, const char* signUriHeaders, const char* tssUrl) = 0;
  virtual HResult getAllCerts(const char* keyUsageIds, CryptBool mustHaveSecret, char** result) = 0;
  virtual HResult putTimeStamp(const char* signFile, const char* tssUrl, CryptBool secondary,
                               const char* destSignFile, char** result) = 0;
};

class Ichecker : public IVexaCryptDispatch {
 public:
  virtual HResult testSign(const char* filePath, const char* sigFilePath, const char* keyUsageIds,
                           CryptBool testRevocations, CryptBool testRoot, char** result) = 0;
  virtual HResult extractSignerName(const char* sigFilePath, CryptBool nameOnly, int32_t certIndex,
                                    char** result) = 0;
  virtual HResult get_tslFilePath(char** result) = 0;
  virtual HResult set_tslFilePath(const char* value) = 0;
  virtual HResult get_crossCertsFilePath(char** result) = 0;
  virtual HResult set_crossCertsFilePath(const char* value) = 0;
  virtual HResult extractSignerUID(const char* sigFilePath, int32_t certIndex, char** result) = 0;
};

class Izipfile : public IVexaCryptDispatch {
 public:
  virtual HResult extract(const char* zipFilePath, const char* filesMask, const char* destDir,
                          char** result) = 0;
  virtual HResult compress(const char* srcDir, const char* filesMask, const char* zipFilePath,
                           char** result) = 0;
};

class Ihelper : public IVexaCryptDispatch {
 public:
  virtual HResult tempFolder(const char* subFolder, char** result) = 0;
  virtual HResult createDirTree(const char* dirPath, char** result) = 0;
  virtual HResult removeDirTree(const char* dirPath, char** result) = 0;
  virtual HResult copyFiles(const char* srcFileMask, const char* destPath, CryptBool destIsDir,
                            char** result) = 0;
  virtual HResult copyDirs(const char* srcDirsMask, const char* destDir, char** result) = 0;
  virtual HResult regGetValue(const char* key, const char* name, const char* defaultValue,
                              char** result) = 0;
  virtual HResult regSetValue(const char* key, const char* name, const char* value) = 0;
  virtual HResult packCertsInStorage(const char* storageName, const char* fileMask) = 0;
  virtual HResult getString(const char* path, char** result) = 0;
  virtual HResult putString(const char* text, const char* path) = 0;
  virtual HResult fileExists(const char* path, CryptBool* result) = 0;
  virtual HResult copyURI(const char* src, const char* dest) = 0;
};

class ICryptor : public IVexaCryptDispatch {
 public:
  virtual HResult crypt(const char* srcFile, const char* cryptedFile, const char* certIds,
                        char** result) = 0;
  virtual HResult decrypt(const char* cryptedFile, const char* destFile, const char* certId,
                          char** result) = 0;
};

class IEnroll : public IVexaCryptDispatch {
 public:
  virtual HResult createCSR(const char* subject, int32_t length, char** result) = 0;
  virtual HResult installCert(const char* pem, char** result) = 0;
};

// Error information of a server object: the description of its last failed
// call, as a string the caller frees; kEFail and null when it has none.
class IVexaCryptErrorInfo : public IVexaUnknown {
 public:
  virtual HResult GetDescription(char** description) = 0;
};

// {8E1F0C52-3B7A-4D5E-9A61-2C4F7B9D0E13}
inline constexpr Guid kIIDVexaCryptErrorInfo{
    0x8E1F0C52, 0x3B7A, 0x4D5E, {0x9A, 0x61, 0x2C, 0x4F, 0x7B, 0x9D, 0x0E, 0x13}};

}  // namespace vexa::crypto
