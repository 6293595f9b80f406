// The search: the real landloom program runs once per seed, up to `jobs` at
// a time, each run in a private scratch directory of its own (fork and exec,
// never a shell), with "-g -a -i <effective configuration> -SEED".  Finished
// maps are scored as they come in and the best `keep` kept; aborted runs are
// reduced to their reason.  SIGINT and SIGTERM stop the workers; the scratch
// root and everything in it is removed on every way out.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pick/pick.h"

namespace landloom::pick {

namespace {

volatile sig_atomic_t stop_flag = 0;
std::string scratch_root;  // "" when there is none
bool cleanup_registered = false;

void on_stop_signal(int) { stop_flag = 1; }

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

void remove_scratch_at_exit() { remove_scratch(); }

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

// One worker slot: its directory and the run it holds.
struct slot {
  std::string dir;
  std::string out, err, log, map, debug_map;  // the files a run leaves
  pid_t pid = 0;
  std::size_t index = 0;  // into the seed list
};

// Starts landloom for seed list entry `index` in the slot's directory.
// Everything the child needs is prepared before the fork.
bool launch(slot& s, const search_request& request, std::size_t index) {
  for (const std::string* f : {&s.out, &s.err, &s.log, &s.map, &s.debug_map}) unlink(f->c_str());
  const std::string seed_arg = "-" + std::to_string(request.seeds[index]);
  const char* argv[] = {"landloom", "-g", "-a", "-i", request.ini_path.c_str(), seed_arg.c_str(), nullptr};
  const char* program = request.landloom.c_str();
  const char* dir = s.dir.c_str();
  const char* out = s.out.c_str();
  const char* err = s.err.c_str();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGINT, &plain, nullptr);
    sigaction(SIGTERM, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int in_fd = open("/dev/null", O_RDONLY);
    int out_fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (chdir(dir) != 0 || in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(127);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execv(program, const_cast<char* const*>(argv));
    _exit(127);
  }
  s.pid = pid;
  s.index = index;
  return true;
}

// What a run that ended with `status` leaves for the search.
seed_result collect(const slot& s, const search_request& request, int status) {
  seed_result r;
  r.seed = request.seeds[s.index];
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (r.exit_status == 0) {
    std::string bytes = read_small_file(s.map);
    std::string why;
    if (score_map_bytes(bytes, r.score, why)) {
      r.status = run_status::finished;
      return r;
    }
    r.status = run_status::failed;
    r.reason = "the map file cannot be read back: " + mask_numbers(why);
    return r;
  }
  r.status = r.exit_status == 19 ? run_status::aborted : run_status::failed;
  if (r.exit_status == 127 && read_small_file(s.out).empty() && read_small_file(s.log).empty())
    r.reason = "landloom could not be started";
  else if (r.exit_status > 128)
    r.reason = std::string("landloom was killed by signal ") + std::to_string(r.exit_status - 128);
  else
    r.reason = failure_reason(read_small_file(s.log), read_small_file(s.out), read_small_file(s.err));
  return r;
}

void keep_map(std::vector<kept_map>& kept, const search_request& request, const seed_result& r,
              const std::string& map_path) {
  auto before = [&](const kept_map& a, const kept_map& b) { return ranks_before(request.rank, a.score, a.seed, b.score, b.seed); };
  kept_map candidate{r.seed, r.score, {}};
  if (kept.size() >= request.keep && !before(candidate, kept.back())) return;
  candidate.bytes = read_small_file(map_path);
  kept.insert(std::upper_bound(kept.begin(), kept.end(), candidate, before), std::move(candidate));
  if (kept.size() > request.keep) kept.pop_back();
}

std::string clock_text(double seconds) {
  long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

void draw_progress(std::size_t done, std::size_t total, std::size_t finished, std::size_t aborted, double elapsed) {
  double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  std::string left = rate > 0 ? clock_text(static_cast<double>(total - done) / rate) : "-";
  std::fprintf(stderr, "\r%zu/%zu done, %zu finished, %zu aborted, %.0f maps/s, %s left\033[K", done, total, finished,
               aborted, rate, left.c_str());
  std::fflush(stderr);
}

}  // namespace

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked wait returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() { return stop_flag != 0; }

std::string make_scratch() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/landloom-pick-XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  scratch_root = pattern;
  if (!cleanup_registered) {
    std::atexit(remove_scratch_at_exit);
    cleanup_registered = true;
  }
  return scratch_root;
}

void remove_scratch() {
  if (scratch_root.empty()) return;
  nftw(scratch_root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  scratch_root.clear();
}

search_outcome run_search(const search_request& request) {
  search_outcome outcome;
  const std::size_t total = request.seeds.size();
  std::vector<slot> slots(std::max(1u, std::min<unsigned>(request.jobs, static_cast<unsigned>(std::max<std::size_t>(total, 1)))));
  for (std::size_t k = 0; k < slots.size(); ++k) {
    slot& s = slots[k];
    s.dir = request.scratch + "/run-" + std::to_string(k);
    mkdir(s.dir.c_str(), 0700);
    s.out = s.dir + "/stdout";
    s.err = s.dir + "/stderr";
    s.log = s.dir + "/landloom.log";
    s.map = s.dir + "/" + request.map_name;
    s.debug_map = s.dir + "/debug.tavu map";
  }
  std::vector<seed_result> by_index(total);
  std::vector<bool> done_index(total, false);
  std::size_t next = 0, running = 0, done = 0, finished = 0, aborted = 0;
  std::size_t limit = total;  // with --first: seeds after the first finished one are not needed
  const double start = now_seconds();
  double last_draw = 0;

  for (;;) {
    if (stop_flag) break;
    for (slot& s : slots) {
      if (s.pid != 0 || next >= limit || stop_flag) continue;
      if (!launch(s, request, next)) break;
      ++next;
      ++running;
    }
    if (running == 0) break;
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto it = std::find_if(slots.begin(), slots.end(), [pid](const slot& s) { return s.pid == pid; });
    if (it == slots.end()) continue;
    slot& s = *it;
    s.pid = 0;
    --running;
    if (stop_flag) break;             // a run the stop may have cut short
    if (s.index >= limit) continue;  // cancelled by --first
    seed_result r = collect(s, request, status);
    if (r.status == run_status::finished) {
      ++finished;
      if (!request.first) {
        keep_map(outcome.kept, request, r, s.map);
      } else if (s.index < limit) {
        // The first finished map in the order of the seed list, as if the
        // seeds had been tried one after another.
        outcome.kept.assign(1, kept_map{r.seed, r.score, read_small_file(s.map)});
        limit = s.index;
        for (slot& other : slots)
          if (other.pid != 0 && other.index > limit) kill(other.pid, SIGTERM);
      }
    } else {
      ++aborted;
    }
    ++done;
    done_index[s.index] = true;
    by_index[s.index] = std::move(r);
    if (request.progress) {
      double t = now_seconds();
      if (t - last_draw >= 0.1 || done == total) {
        draw_progress(done, total, finished, aborted, t - start);
        last_draw = t;
      }
    }
  }
  outcome.interrupted = stop_flag != 0;
  for (slot& s : slots)
    if (s.pid != 0) kill(s.pid, SIGTERM);
  for (slot& s : slots) {
    if (s.pid == 0) continue;
    while (waitpid(s.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    s.pid = 0;
  }
  if (request.progress) std::fprintf(stderr, "\r\033[K");
  outcome.seconds = now_seconds() - start;
  for (std::size_t i = 0; i < total; ++i)
    if (done_index[i] && i <= limit) outcome.results.push_back(std::move(by_index[i]));
  return outcome;
}

}  // namespace landloom::pick
