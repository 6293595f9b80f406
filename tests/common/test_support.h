// Shared fixtures of the test programs: a fresh grid with a captured run log,
// temporary directories, and running the real executable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace landloom::test {

// A fresh LX x LY grid (all UNASSIGNED, scratch bytes 0, flags_in_use 0), the
// random generator seeded with `seed`, and log_fp on a fresh temporary file.
void fresh_grid(std::uint32_t width = 30, std::uint32_t height = 46, std::uint16_t seed = 1);

// Everything written to log_fp since the last fresh_grid.
std::string log_text();

// A new empty directory under the system's temporary directory, removed with
// its contents when the running test ends.
std::string make_temp_dir();

// The names in a directory, "." and ".." left out, in the order listed.
std::vector<std::string> names_in(const std::string& dir);

// Whole contents of a file ("" when it cannot be read).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
bool file_exists(const std::string& path);

struct run_result {
  int status;          // exit status, or 128 + signal
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs the landloom executable in `dir` with the given arguments.
run_result run_landloom(const std::string& dir, const std::vector<std::string>& args);

// A readable test name from a command line: letters and digits kept, each
// argument one part, other characters spelt out.
std::string name_of_args(const std::vector<std::string>& args);

// The processes whose working directory lies in `dir` (or in it once,
// since removed).
std::vector<int> processes_within(const std::string& dir);

// Runs any program (path, arguments) in `dir`.
run_result run_program(const std::string& dir, const std::string& program, const std::vector<std::string>& args);

// Like run_program, with extra environment settings ("NAME=value") for the child.
run_result run_program_with_env(const std::string& dir, const std::string& program,
                                const std::vector<std::string>& args, const std::vector<std::string>& env);

// The user an unprivileged run uses: "nobody" when the tests run as root, the
// calling user otherwise.
struct user_ids {
  unsigned uid, gid;
};
user_ids unprivileged_user();

// Hands a file or directory (not following a link) to the unprivileged user;
// nothing to do when the tests do not run as root.
void give_to_unprivileged_user(const std::string& path);

// Like run_landloom, but the child drops root's privileges first (to the
// unprivileged user), so that permissions are enforced as for any user.
run_result run_landloom_unprivileged(const std::string& dir, const std::vector<std::string>& args);

}  // namespace landloom::test
