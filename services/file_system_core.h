#pragma once
// What the file system object does for scripts, without the automation
// frame: every member of IvexaFileSystem as a plain C++ operation. The
// automation class (vexaFileSystem.h) only converts arguments and results.
//
// Texts are UTF-8. File contents cross to scripts as text: getString decodes
// UTF-8 when the bytes are valid UTF-8 and windows-1251 otherwise; putString
// writes windows-1251 when every character fits and UTF-8 otherwise, so what
// a script wrote it reads back. read and write of script streams move single
// bytes as windows-1251 characters, so counts are bytes as the script expects.
//
// Addresses that cannot be opened give the empty result of each member, no
// error; failures of an HTTP exchange throw EStreamError with the user's
// text. Not thread-safe: one object is used by one thread (the user-
// interface thread); it owns the streams in its handle table.

#include <cstdint>
#include <map>
#include <string>

#include "base/stream.h"

namespace vexa {

// A DOM result: nothing (an unknown scheme), null (could not be loaded), or a
// document as UTF-8 XML text ("" for a document whose load failed).
struct TDomValue {
  enum class Kind { Empty, Null, Document };
  Kind kind = Kind::Empty;
  std::string xml;

  static TDomValue Null() { return {Kind::Null, {}}; }
  static TDomValue Document(std::string xml) { return {Kind::Document, std::move(xml)}; }
};

class TFileSystemCore {
 public:
  std::string getFile(const std::string& remote, const std::string& local = {});
  TDomValue getXML(const std::string& remote, bool reverse = false);
  std::string getString(const std::string& remote);
  TStreamPtr getStream(const std::string& remote);  // nullptr when it cannot be opened
  bool putFile(const std::string& local, const std::string& remote);
  // `domXml` is the document's XML text ("" for a document without content).
  bool putXML(const std::string& domXml, const std::string& remote, bool reverse = false);
  bool putString(const std::string& text, const std::string& remote);
  TDomValue getFilesXML(const std::string& mask, bool fullPath = false);
  TDomValue getFoldersXML(const std::string& mask, bool fullPath = false);
  bool deleteFiles(const std::string& mask);
  bool deleteFolders(const std::string& mask);
  int32_t getAge(const std::string& remote);
  TDomValue getMergedXML(const std::string& mask);
  TStreamPtr putStream(const std::string& remote);  // nullptr when it cannot be opened
  std::string createDOM(const std::string& root = {});
  bool copyURLS(const std::string& source, const std::string& dest);
  void viewFile(const std::string& url, const std::string& params = {});
  bool copyDir(const std::string& sourceDir, const std::string& destDir);
  int64_t getSize(const std::string& remote);
  int32_t getReadStream(const std::string& remote);   // 0 when it cannot be opened
  int32_t getWriteStream(const std::string& remote);  // 0 when it cannot be opened
  std::string read(int32_t streamId, int32_t count);
  int32_t write(int32_t streamId, const std::string& data);
  void closeStream(int32_t streamId);
  std::string getMd5(const std::string& remote);

  // Streams a script left open (they are finished when the object goes).
  size_t OpenStreams() const { return streams_.size(); }

 private:
  TStream& StreamOf(int32_t streamId);
  int32_t Keep(TStreamPtr stream);
  TDomValue List(const std::string& mask, bool folders);
  bool Delete(const std::string& mask, bool folders);

  std::map<int32_t, TStreamPtr> streams_;
  int32_t lastHandle_ = 0;
};

}  // namespace vexa
