#pragma once
// Errors in dictionary and coder files: the message names the file and the
// line, so the author of the file can find the fault.

#include <stdexcept>
#include <string>

namespace vexa {

class EDictFileError : public std::runtime_error {
 public:
  EDictFileError(const std::string& file, long line, const std::string& what);
  const std::string& File() const { return file_; }
  long Line() const { return line_; }  // 0 when no line applies

 private:
  std::string file_;
  long line_;
};

}  // namespace vexa
