/*
 * Builds the error message from the file, an optional line and the text, and keeps the file and
 * line for callers.
 */
#include "dicts/dict_errors.h"

namespace vexa {
namespace {

std::string Message(const std::string& file, long line, const std::string& what) {
  std::string m = "Файл \"" + file + "\"";
  if (line > 0) m += ", строка " + std::to_string(line);
  return m + ": " + what;
}

}  // namespace

EDictFileError::EDictFileError(const std::string& file, long line, const std::string& what)
    : std::runtime_error(Message(file, line, what)), file_(file), line_(line) {}

}  // namespace vexa
