#include "common/test_support.h"

#include "common/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "support/random.h"
#include "support/run_log.h"
#include "support/wide_registers.h"
#include "world/world.h"

namespace landloom::test {

namespace {
std::FILE* test_log = nullptr;

// LANDLOOM_TEST_PLAIN_REGISTERS=1 runs a test program with the wide byte
// scans refused, so that the plain forms meet the same comparisons with the
// literal ones (ctest runs the comparisons of world, shapes and rivers both
// ways).
const bool plain_registers_requested = [] {
  const char* value = std::getenv("LANDLOOM_TEST_PLAIN_REGISTERS");
  const bool requested = value != nullptr && std::strcmp(value, "1") == 0;
  if (requested) wide_registers_refuse_for_test(true);
  return requested;
}();

// The temporary folders made by make_temp_dir in this process, and the
// process that made them (a death test's child must not remove them).
std::vector<std::string>& made_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}
pid_t dirs_owner = 0;
std::string start_dir;  // the working directory the process started in

// Removes a folder with everything in it, first giving back to its owner the
// permissions a test may have taken away.
void remove_tree(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

// Removes the folders of a test when it ends, whether it passed or not.
class temp_dir_remover : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    if (getpid() != dirs_owner) return;
    // A test that went into one of its folders leaves the process where the
    // next test expects to start.
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    for (const std::string& dir : made_dirs())
      if (cwd.rfind(dir, 0) == 0 && chdir(start_dir.c_str()) != 0) std::abort();
    for (const std::string& dir : made_dirs()) remove_tree(dir);
    made_dirs().clear();
  }
};

const bool remover_installed = [] {
  dirs_owner = getpid();
  std::error_code error;
  start_dir = std::filesystem::current_path(error).string();
  testing::UnitTest::GetInstance()->listeners().Append(new temp_dir_remover);
  return true;
}();

}  // namespace

void fresh_grid(std::uint32_t width, std::uint32_t height, std::uint16_t seed) {
  world_reset_for_test(width, height);
  random_init(0xFF, seed);
  if (test_log) std::fclose(test_log);
  test_log = std::tmpfile();
  log_fp = test_log;
}

std::string log_text() {
  if (!test_log) return "";
  std::fflush(test_log);
  long end = std::ftell(test_log);
  std::string text(static_cast<size_t>(end), '\0');
  std::rewind(test_log);
  size_t got = std::fread(text.data(), 1, text.size(), test_log);
  text.resize(got);
  std::fseek(test_log, 0, SEEK_END);
  return text;
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/landloom-test-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  if (getpid() == dirs_owner) {
    made_dirs().push_back(pattern);
  } else {
    // Made inside a death test's child, whose test never ends in this
    // process: removed when the child exits.
    static std::vector<std::string> child_dirs;
    if (child_dirs.empty())
      std::atexit([] {
        for (const std::string& dir : child_dirs) remove_tree(dir);
      });
    child_dirs.push_back(pattern);
  }
  return pattern;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

namespace {

// Forks; the child sends standard output and standard error to files in
// `dir` (and, with `quiet_input`, reads standard input from /dev/null), then
// runs `child`.  Returns the child's status and what it wrote.
run_result run_captured(const std::string& dir, bool quiet_input, const std::function<void()>& child) {
  const std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (quiet_input) dup2(open("/dev/null", O_RDONLY), 0);
    child();
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run_result result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return result;
}

// In the child: enters `dir`, becomes `as_user` (groups included) when one is
// given, adds the `env` settings ("NAME=value") and runs `program`.
[[noreturn]] void exec_program(const std::string& dir, const std::string& program,
                               const std::vector<std::string>& args, const user_ids* as_user,
                               const std::vector<std::string>& env) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  if (as_user != nullptr && geteuid() != as_user->uid) {
    if (setgroups(0, nullptr) != 0 || setgid(as_user->gid) != 0 || setuid(as_user->uid) != 0) _exit(126);
  }
  for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

std::vector<int> processes_within(const std::string& dir) {
  std::vector<int> found;
  for (const std::string& name : names_in("/proc")) {
    const int pid = std::atoi(name.c_str());
    char cwd[4096];
    ssize_t n = pid > 0 ? readlink(("/proc/" + name + "/cwd").c_str(), cwd, sizeof cwd - 1) : -1;
    if (n > 0 && std::string(cwd, static_cast<std::size_t>(n)).rfind(dir + "/", 0) == 0) found.push_back(pid);
  }
  return found;
}

run_result run_program(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
  return run_captured(dir, true, [&] { exec_program(dir, program, args, nullptr, {}); });
}

run_result run_program_with_env(const std::string& dir, const std::string& program,
                                const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return run_captured(dir, true, [&] { exec_program(dir, program, args, nullptr, env); });
}

user_ids unprivileged_user() {
  if (geteuid() != 0) return {static_cast<unsigned>(geteuid()), static_cast<unsigned>(getegid())};
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return {65534, 65534};
  return {static_cast<unsigned>(nobody->pw_uid), static_cast<unsigned>(nobody->pw_gid)};
}

void give_to_unprivileged_user(const std::string& path) {
  if (geteuid() != 0) return;
  const user_ids user = unprivileged_user();
  if (lchown(path.c_str(), user.uid, user.gid) != 0) std::abort();
}

run_result run_landloom_unprivileged(const std::string& dir, const std::vector<std::string>& args) {
  const user_ids user = unprivileged_user();
  return run_captured(dir, true, [&] { exec_program(dir, LANDLOOM_EXE, args, &user, {}); });
}

run_result run_in_child(const std::function<void()>& body) {
  return run_captured(make_temp_dir(), false, [&] {
    body();
    std::fflush(nullptr);
    _exit(0);
  });
}

std::string name_of_args(const std::vector<std::string>& args) {
  std::string name;
  for (const std::string& arg : args) {
    if (!name.empty()) name += '_';
    if (arg == "-") name += "dash";
    for (std::size_t i = 0; i < arg.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(arg[i]);
      if (std::isalnum(c)) name += static_cast<char>(c);
      else if (c == '-' && i == 0) continue;
      else if (c == '-') name += "minus";
      else if (c == '.') name += "dot";
      else if (c == ' ') name += "blank";
      else name += "chr" + std::to_string(c);
    }
  }
  return name.empty() ? "no_arguments" : name;
}

run_result run_landloom(const std::string& dir, const std::vector<std::string>& args) {
  return run_program(dir, LANDLOOM_EXE, args);
}

}  // namespace landloom::test
