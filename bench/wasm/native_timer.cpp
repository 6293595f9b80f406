// The native side of make bench-wasm: for one configuration, the time per map
// of a whole landloom process (spawn to exit, what a user of the command
// waits) and of the generation alone (from the start of landloom_main to the
// exit, in a child forked from this already loaded program, so that neither
// loading nor starting a process counts).  Seeds cycle through 1 to 5, as
// in the other whole-run benchmarks; the figure is the median of the means of
// the rounds of five seeds (the machine may be busy with other work).
// With "plain" the generation takes the plain forms of the wide byte scans
// (as on a processor without the wide registers, and as in WebAssembly).
//   landloom-native-timer LANDLOOM CONFIG.ini RUNS [plain]  -> "process_ms generation_ms"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/memory.h"
#include "support/wide_registers.h"

extern char** environ;

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string seed_of(int run) { return "-" + std::to_string(run % 5 + 1); }

// One run as its own process.
double process_run(const char* exe, const char* config, int run) {
  std::string seed = seed_of(run);
  char* argv[] = {const_cast<char*>(exe), const_cast<char*>("-g"), const_cast<char*>("-a"),
                  const_cast<char*>("-i"), const_cast<char*>(config), seed.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const double start = now_ms();
  pid_t pid;
  int status = 0;
  if (posix_spawn(&pid, exe, &quiet, nullptr, argv, environ) != 0) std::exit(2);
  waitpid(pid, &status, 0);
  const double took = now_ms() - start;
  posix_spawn_file_actions_destroy(&quiet);
  return took;
}

// The child's generation time, written to `report` by the exit handler.
int report = -1;
double started = 0;
void send_time() {
  const double took = now_ms() - started;
  if (write(report, &took, sizeof took) != sizeof took) _exit(3);
}

double generation_run(const char* config, int run) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::exit(2);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    report = pipe_ends[1];
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    std::string seed = seed_of(run);
    char* argv[] = {const_cast<char*>("landloom"), const_cast<char*>("-g"), const_cast<char*>("-a"),
                    const_cast<char*>("-i"), const_cast<char*>(config), seed.data(), nullptr};
    std::atexit(send_time);
    landloom::install_out_of_memory_handler();
    started = now_ms();
    std::exit(landloom::landloom_main(6, argv));
  }
  close(pipe_ends[1]);
  double took = -1;
  if (read(pipe_ends[0], &took, sizeof took) != sizeof took) took = -1;
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "plain")) {
    std::fprintf(stderr, "usage: landloom-native-timer LANDLOOM CONFIG.ini RUNS [plain]\n");
    return 2;
  }
  if (argc == 5) landloom::wide_registers_refuse_for_test(true);
  const int rounds = std::max(1, std::atoi(argv[3]) / 5);
  auto median_of_rounds = [&](auto one_run) {
    std::vector<double> means;
    for (int r = 0; r < rounds; ++r) {
      double sum = 0;
      for (int run = 0; run < 5; ++run) sum += one_run(run);
      means.push_back(sum / 5);
    }
    std::sort(means.begin(), means.end());
    return means[means.size() / 2];
  };
  const double process = median_of_rounds([&](int run) { return process_run(argv[1], argv[2], run); });
  const double generation = median_of_rounds([&](int run) { return generation_run(argv[2], run); });
  std::printf("%.4f %.4f\n", process, generation);
  return 0;
}
