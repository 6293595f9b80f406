/*
 * Puts configuration text into a file of its own for each call, and fills that file's path into
 * expected messages that name it.
 */
#include "config/config_helpers.h"

#include "common/test_support.h"

namespace landloom::test {

std::string write_config(const std::string& contents) {
  const std::string path = make_temp_dir() + "/landloom.ini";
  write_file(path, contents);
  return path;
}

std::string with_path(std::string text, const std::string& path) {
  // The search resumes behind the inserted path, so a "%P" within the path itself is left alone
  // and the loop ends.
  for (std::size_t at = text.find("%P"); at != std::string::npos; at = text.find("%P", at + path.size()))
    text.replace(at, 2, path);
  return text;
}

}  // namespace landloom::test
