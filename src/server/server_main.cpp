// landloom-server: one per job slot of landloom-pick.  It waits for seeds on
// its link, forks a child for each, and answers with the child's verdict.
//
// The child is landloom: it sets up what a landloom started by the picker
// has (the slot's directory as working directory, standard input from
// /dev/null, the standard streams into the slot's two files, the stop
// signals at their defaults and none held back), calls landloom's own entry
// with "-g -a -i FILE -SEED" and ends with its status.  Only after a run
// that wrote its map does the child score that map and send the scores to
// the server through a pipe; its files and streams are then already what
// landloom leaves.  The server itself never generates: the world grid, the
// configuration and every other module's state are as the program's start
// made them when a child begins, whatever the children before it did.  Two
// things it readies ahead, so that its children need not each do them
// again (a page a child writes costs it a page fault, and a fresh page about
// a microsecond more): the local time zone, read from the system once; and,
// once a run has finished a map, the geometry and flow tables of that map's
// grid size, functions of the grid's shape alone that the generator only
// ever reads once they are made (ready_geometry_tables, world/geometry.h).
//
// A run that ends otherwise is judged by the server from its status, log
// and streams.  SIGINT, SIGTERM and SIGHUP end the running child (with
// SIGTERM, as the picker ends a landloom) and then the server; so does the
// end of the link.  The server and each child die with their parent.
//   landloom-server SLOT_DIRECTORY CONFIGURATION MAP_NAME PARENT_PID
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <ctime>

#include "driver/driver.h"
#include "pick/server.h"
#include "rivers/rivers.h"
#include "support/memory.h"
#include "world/geometry.h"
#include "world/world.h"

// Writes out the line counts of a build made for coverage (the counting
// library's own exit handler does it otherwise); absent from other builds
// (CMakeLists.txt links it in for coverage).
extern "C" void __gcov_dump() __attribute__((weak));

namespace landloom::server {

namespace {

using pick::seed_result;

volatile sig_atomic_t stop_signal = 0;
volatile pid_t running_child = 0;

void on_stop(int signal_number) {
  stop_signal = signal_number;
  if (running_child > 0) kill(running_child, SIGTERM);
}

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The files of the slot; the names are those the spawning picker uses.
struct slot_files {
  std::string dir, ini, map_name, out, err, log, map;
};


bool write_whole(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Puts `path` on descriptor `fd`; false when it cannot be opened.
bool open_onto(int fd, const char* path, int flags) {
  int opened = open(path, flags, 0600);
  if (opened < 0) return false;
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
  return true;
}

// The child: landloom for one seed, then the scores of its map.  What
// cannot be set up ends it with 127 and nothing written, as a landloom that
// cannot be started.
[[noreturn]] void run_child(const slot_files& f, std::uint16_t seed, int score_fd, pid_t server) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != server) _exit(127);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int s : STOP_SIGNALS) sigaction(s, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  close(pick::SERVER_LINK_FD);
  // Out of the way of the descriptors landloom opens, which are then the
  // numbers they are in a landloom process.
  int scores = fcntl(score_fd, F_DUPFD_CLOEXEC, 100);
  close(score_fd);
  if (scores < 0 || chdir(f.dir.c_str()) != 0 || !open_onto(0, "/dev/null", O_RDONLY) ||
      !open_onto(1, f.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC) ||
      !open_onto(2, f.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC))
    _exit(127);
  char seed_arg[16];
  std::snprintf(seed_arg, sizeof seed_arg, "-%u", unsigned{seed});
  char* argv[] = {const_cast<char*>("landloom"), const_cast<char*>("-g"), const_cast<char*>("-a"),
                  const_cast<char*>("-i"), const_cast<char*>(f.ini.c_str()), seed_arg, nullptr};
  install_out_of_memory_handler();
  const int status = landloom_main(6, argv);
  write_whole(scores, pick::encode_result(pick::judge_map(seed, pick::read_whole_file(f.map))));
  // Ended as exit would end it in all that shows, without its handlers'
  // work (about 1.5 % of a map's processor time): the streams are written
  // out; nothing of the program's is registered to run at exit, and the
  // destructors of its lasting objects only give memory back (the geometry
  // tables among them, shared with the server), which the end of the
  // process does at once.
  std::fflush(nullptr);
  if (__gcov_dump) __gcov_dump();
  _exit(status);
}

// One seed through a child, judged.
seed_result run_seed(const slot_files& f, std::uint16_t seed) {
  int pipe_ends[2] = {-1, -1};
  pid_t child = -1;
  const pid_t server = getpid();
  if (pipe2(pipe_ends, O_CLOEXEC) == 0) {
    child = fork();
    if (child == 0) run_child(f, seed, pipe_ends[1], server);
    close(pipe_ends[1]);
  }
  if (child < 0) {
    // As a landloom that cannot be started.
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    return pick::judge_failure(seed, 127, "", "", "");
  }
  running_child = child;
  if (stop_signal) kill(child, SIGTERM);
  std::string scores;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    scores.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  running_child = 0;
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  seed_result r;
  if (exit_status == 0 && pick::decode_result(scores, r)) return r;
  if (exit_status == 0) {
    r = seed_result{};
    r.seed = seed;
    r.reason = "the scores of the map did not come back from its run";
    return r;
  }
  return pick::judge_failure(seed, exit_status, pick::read_whole_file(f.log), pick::read_whole_file(f.out),
                             pick::read_whole_file(f.err));
}

// The per-size tables of a `width` by `height` grid, made in the server for
// its children to share; the current grid shape is left as it was.
void ready_tables_for(std::uint32_t width, std::uint32_t height) {
  grid_shape_scope shape(width, height);
  ready_geometry_tables();
  ready_river_tables();
}

bool receive_seed(std::uint16_t& seed) {
  std::uint32_t request = 0;
  char* at = reinterpret_cast<char*>(&request);
  for (std::size_t got = 0; got < sizeof request;) {
    ssize_t n = read(pick::SERVER_LINK_FD, at + got, sizeof request - got);
    if (n < 0 && errno == EINTR && !stop_signal) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  seed = static_cast<std::uint16_t>(request);
  return true;
}

}  // namespace

int server_main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: landloom-server SLOT_DIRECTORY CONFIGURATION MAP_NAME PARENT_PID\n"
                         "  (started by landloom-pick, one per job slot)\n");
    return 11;
  }
  struct sigaction stop {};
  stop.sa_handler = on_stop;
  sigemptyset(&stop.sa_mask);
  for (int s : STOP_SIGNALS) sigaction(s, &stop, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (std::to_string(getppid()) != argv[4]) return 1;
  slot_files f;
  f.dir = argv[1];
  f.ini = argv[2];
  f.map_name = argv[3];
  f.out = f.dir + "/.landloom-pick-stdout";
  f.err = f.dir + "/.landloom-pick-stderr";
  f.log = f.dir + "/landloom.log";
  f.map = f.dir + "/" + f.map_name;
  if (!pick::send_frame(pick::SERVER_LINK_FD, pick::server_greeting())) return 1;
  tzset();
  bool tables_ready = false;
  std::uint16_t seed = 0;
  while (!stop_signal && receive_seed(seed)) {
    seed_result r = run_seed(f, seed);
    if (!tables_ready && r.status == pick::run_status::finished && r.score.width > 0 && r.score.height > 0) {
      ready_tables_for(r.score.width, r.score.height);
      tables_ready = true;
    }
    if (stop_signal || !pick::send_frame(pick::SERVER_LINK_FD, pick::encode_result(r))) break;
  }
  return stop_signal ? 128 + stop_signal : 0;
}

}  // namespace landloom::server

int main(int argc, char** argv) { return landloom::server::server_main(argc, argv); }
