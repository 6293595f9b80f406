// The generation time per map of one configuration: for each seed a child
// forked from this process (which never generates) runs landloom's entry
// with "-g -a -i FILE -SEED" in a scratch directory, and reports the
// processor time it spent from the entry to its exit (user and system,
// the page faults of its fresh memory included; the fork, the process's
// start and its end not).  Prints the mean in microseconds, then how many
// runs finished a map.  The scratch directory is made where landloom-pick
// makes its own (under $TMPDIR, else in the memory file system /dev/shm,
// else under /tmp), so that the runs' file work costs what it costs there.
//   landloom-generation-time CONFIGURATION FIRST_SEED LAST_SEED
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/driver.h"
#include "support/memory.h"

namespace {

int report_fd = -1;
double entry_seconds = 0;

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs at the child's exit, whichever way the run ends.
void report_time() {
  double spent = cpu_seconds() - entry_seconds;
  if (write(report_fd, &spent, sizeof spent) != sizeof spent) _exit(126);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: landloom-generation-time CONFIGURATION FIRST_SEED LAST_SEED\n");
    return 2;
  }
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string base = tmpdir && *tmpdir ? tmpdir : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/landloom-generation-time-XXXXXX";
  char* const dir = mkdtemp(pattern.data());
  if (dir == nullptr) return 1;
  const long first = std::atol(argv[2]), last = std::atol(argv[3]);
  double total = 0;
  long runs = 0, finished = 0;
  for (long seed = first; seed <= last; ++seed) {
    int ends[2];
    if (pipe(ends) != 0) return 1;
    pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      report_fd = ends[1];
      int null_fd = open("/dev/null", O_WRONLY);
      if (chdir(dir) != 0 || null_fd < 0) _exit(127);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      char seed_arg[24];
      std::snprintf(seed_arg, sizeof seed_arg, "-%ld", seed);
      char* args[] = {const_cast<char*>("landloom"), const_cast<char*>("-g"), const_cast<char*>("-a"),
                      const_cast<char*>("-i"), argv[1], seed_arg, nullptr};
      std::atexit(report_time);
      landloom::install_out_of_memory_handler();
      entry_seconds = cpu_seconds();
      std::exit(landloom::landloom_main(6, args));
    }
    close(ends[1]);
    double spent = 0;
    bool got = read(ends[0], &spent, sizeof spent) == sizeof spent;
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got) continue;
    total += spent;
    ++runs;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++finished;
  }
  std::string clean = std::string("rm -rf ") + dir;
  if (std::system(clean.c_str()) != 0) return 1;
  std::printf("%.1f %ld %ld\n", runs ? total / static_cast<double>(runs) * 1e6 : 0.0, finished, runs);
  return 0;
}
