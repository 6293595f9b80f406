#include "config/config_helpers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "common/test_support.h"

namespace landloom::test {

child_result run_in_child(const std::function<void()>& body) {
  const std::string dir = make_temp_dir();
  const std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  child_result result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  rmdir(dir.c_str());
  return result;
}

std::string write_config(const std::string& contents) {
  const std::string path = make_temp_dir() + "/landloom.ini";
  write_file(path, contents);
  return path;
}

std::string with_path(std::string text, const std::string& path) {
  for (std::size_t at = text.find("%P"); at != std::string::npos; at = text.find("%P", at + path.size()))
    text.replace(at, 2, path);
  return text;
}

}  // namespace landloom::test
