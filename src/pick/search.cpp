// The search: landloom runs once per seed, up to `jobs` at a time, each run
// in a private scratch directory of its own, with "-g -a -i <effective
// configuration> -SEED".  Each slot has a generation server (pick/server.h)
// that forks the run from a warmed process and scores its map in the run's
// own process; without one (the server program missing, or failing three
// times in a row) the slot starts the landloom program itself (fork and
// exec, never a shell) and the main thread scores the maps.  The best `keep`
// maps are kept, their bytes read only then; aborted runs are reduced to
// their reason.  SIGINT, SIGTERM and SIGHUP stop the workers; the scratch
// root and everything in it is removed on every way out, and a root left by
// a picker that was killed is removed by the next one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <ftw.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pick/pick.h"
#include "support/exit_status.h"
#include "pick/server.h"

namespace landloom::pick {

namespace {

volatile sig_atomic_t stop_flag = 0;
std::string scratch_root;  // "" when there is none
pid_t scratch_owner = 0;   // the process that made it: a child ending never removes it
bool cleanup_registered = false;

void on_stop_signal(int) { stop_flag = 1; }

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

void remove_scratch_at_exit() { remove_scratch(); }

void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

// A scratch root holds the lock file ".lock", locked (flock) by the picker
// that made it for as long as that picker runs; the kernel lets go of it
// however the picker ends, SIGKILL included, and the runs never hold it
// (it is closed at their exec).  The file is made and locked under another
// name and only then renamed to ".lock", so a lock file that can be seen is
// one that was locked.
constexpr const char* SCRATCH_PREFIX = "landloom-pick-";
constexpr const char* SCRATCH_LOCK = ".lock";
// A root without a lock file is one a picker has just made, or one an older
// picker left: removed only once it is this old.
constexpr time_t UNLOCKED_SCRATCH_AGE = 24 * 60 * 60;
int scratch_lock = -1;

bool lock_scratch(const std::string& root) {
  const std::string fresh = root + "/.lock-new";
  int fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX) != 0 || std::rename(fresh.c_str(), (root + "/" + SCRATCH_LOCK).c_str()) != 0) {
    close(fd);
    return false;
  }
  scratch_lock = fd;
  return true;
}

// Whether the scratch root at `path` (a directory of the user's) belongs to
// no running picker: its lock can be taken, or it has none and is old.
// The lock taken stays held in `held` while the root is removed.
bool is_stale_scratch(const std::string& path, const struct stat& status, int& held) {
  held = open((path + "/" + SCRATCH_LOCK).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (held >= 0) return flock(held, LOCK_EX | LOCK_NB) == 0;
  return errno == ENOENT && status.st_mtime + UNLOCKED_SCRATCH_AGE < time(nullptr);
}

// Removes the scratch roots under `base` that pickers of this user left when
// they were killed.  Only directories of the picker's name that belong to the
// user are looked at; links and other users' entries are left alone.
void remove_stale_scratch(const std::string& base) {
  DIR* listing = opendir(base.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    if (std::strncmp(entry->d_name, SCRATCH_PREFIX, std::strlen(SCRATCH_PREFIX)) != 0) continue;
    const std::string path = base + "/" + entry->d_name;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()) continue;
    int held = -1;
    if (is_stale_scratch(path, status, held)) remove_tree(path);
    if (held >= 0) close(held);
  }
  closedir(listing);
}

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}


// One worker slot: its directory and the run it holds.
struct slot {
  std::string dir;
  std::string out, err, log, map;  // the files a run leaves
  pid_t pid = 0;
  std::size_t index = 0;  // into the seed list
};

// Starts landloom for seed list entry `index` in the slot's directory: a
// fork and exec through posix_spawn (the child shares the parent's memory
// until the exec, which keeps starting runs cheap), standard input from
// /dev/null, the output streams into the slot's files, SIGINT and SIGTERM
// back to their default.  No file of the slot needs clearing first: the
// streams are truncated, -a overwrites the log, and the map is read only
// after a run that wrote it.  Returns 0 or the error of the start.
int launch(slot& s, const search_request& request, std::size_t index) {
  std::string seed_arg = std::to_string(request.seeds[index]);
  seed_arg.insert(seed_arg.begin(), '-');
  const char* argv[] = {"landloom", "-g", "-a", "-i", request.ini_path.c_str(), seed_arg.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, s.dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  init_spawn_attributes(attributes);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, request.landloom.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return failed;
  s.pid = pid;
  s.index = index;
  return 0;
}

// What a run that ended with `status` left in its slot, read before the
// slot takes the next run.  A run of a generation server comes judged; its
// map is read only when it may be kept.
struct leftovers {
  std::size_t index = 0;
  int exit_status = 0;  // 128 + signal when killed
  std::string map, log, out, err;
  bool judged = false;
  seed_result result;   // when judged
};

leftovers take_leftovers(const slot& s, int status) {
  leftovers l;
  l.index = s.index;
  l.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (l.exit_status == 0) {
    l.map = read_whole_file(s.map);
    l.log = read_whole_file(s.log);  // kept beside the map, for its caption
  } else {
    l.log = read_whole_file(s.log);
    l.out = read_whole_file(s.out);
    l.err = read_whole_file(s.err);
  }
  return l;
}

// Statuses with which landloom says a file could not be opened (29) or
// closed (30, a full disk) or memory ran out (31): faults of the place the
// runs work in, the same for every seed, never of the configuration.
bool is_environment_status(int status) { return status == 29 || status == 30 || status == 31; }

// The program's own message for such a status: the last line it wrote on
// standard error (the log may hold older lines of generation that say
// nothing about the stop).
std::string environment_reason(const std::string& stderr_text, int exit_status) {
  std::string err = stderr_text;
  while (!err.empty() && (err.back() == '\n' || err.back() == '\r' || err.back() == ' ')) err.pop_back();
  std::string::size_type start = err.rfind('\n');
  err = start == std::string::npos ? err : err.substr(start + 1);
  return err.empty() ? "landloom ended with status " + std::to_string(exit_status) : err;
}

seed_result judge(const leftovers& l, const search_request& request) {
  const std::uint16_t seed = request.seeds[l.index];
  return l.exit_status == 0 ? judge_map(seed, l.map) : judge_failure(seed, l.exit_status, l.log, l.out, l.err);
}

bool kept_before(const search_request& request, const kept_map& a, const kept_map& b) {
  return ranks_before(request.rank, a.score, a.seed, b.score, b.seed);
}

// Whether a finished map would enter the kept list as it stands.  The list
// only ever asks more, so a map it would not take now it never takes.
bool would_keep(const std::vector<kept_map>& kept, const search_request& request, const seed_result& r) {
  return kept.size() < request.keep || kept_before(request, kept_map{r.seed, r.score, {}, {}}, kept.back());
}

void keep_map(std::vector<kept_map>& kept, const search_request& request, const seed_result& r,
              std::string& bytes, std::string& log) {
  auto before = [&](const kept_map& a, const kept_map& b) { return kept_before(request, a, b); };
  kept_map candidate{r.seed, r.score, {}, {}};
  if (!would_keep(kept, request, r)) return;
  candidate.bytes = std::move(bytes);
  candidate.log = std::move(log);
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

std::string read_whole_file(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // runs start from other threads
  if (fd < 0) return text;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

seed_result judge_map(std::uint16_t seed, const std::string& bytes) {
  seed_result r;
  r.seed = seed;
  r.exit_status = 0;
  std::string why;
  if (score_map_bytes(bytes, r.score, why)) {
    r.status = run_status::finished;
    return r;
  }
  r.status = run_status::failed;
  r.reason = "the map file cannot be read back: " + mask_numbers(why);
  return r;
}

seed_result judge_failure(std::uint16_t seed, int exit_status, const std::string& log, const std::string& out,
                          const std::string& err) {
  seed_result r;
  r.seed = seed;
  r.exit_status = exit_status;
  r.status = r.exit_status == STATUS_ABORTED ? run_status::aborted : run_status::failed;
  if (r.exit_status == 127 && out.empty() && log.empty())
    r.reason = "landloom could not be started";
  else if (r.exit_status > 128)
    r.reason = std::string("landloom was killed by signal ") + std::to_string(r.exit_status - 128);
  else if (is_environment_status(r.exit_status))
    r.reason = environment_reason(err, r.exit_status);
  else
    r.reason = failure_reason(log, out, err);
  return r;
}

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked wait returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // a closed terminal ends the search the same way
}

bool stop_requested() { return stop_flag != 0; }

std::string make_scratch() {
  // $TMPDIR when it is set; else the memory file system /dev/shm, where the
  // many small files of the runs cost least; else /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string dir = base && *base ? base : (is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  remove_stale_scratch(dir);
  std::string pattern = dir + "/" + SCRATCH_PREFIX + "XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  if (!lock_scratch(pattern)) {
    remove_tree(pattern);
    return "";
  }
  scratch_root = pattern;
  scratch_owner = getpid();
  if (!cleanup_registered) {
    std::atexit(remove_scratch_at_exit);
    cleanup_registered = true;
  }
  return scratch_root;
}

void remove_scratch() {
  if (scratch_root.empty() || getpid() != scratch_owner) return;
  remove_tree(scratch_root);
  scratch_root.clear();
  if (scratch_lock >= 0) close(scratch_lock);
  scratch_lock = -1;
}

namespace {

// What the slots' threads and the main thread share, under `lock`.
struct search_state {
  std::mutex lock;
  std::condition_variable ready;   // a run's leftovers are queued, or the threads are done
  std::deque<leftovers> queue;
  std::vector<slot> slots;
  std::vector<kept_map> kept;      // best first (not with --first: see run_search)
  std::size_t next = 0;            // next seed list entry to start
  std::size_t limit = 0;           // entries from here on are not needed (--first)
  bool stop = false;               // the main thread asks for the end
  bool threads_done = false;     // every slot's thread has ended
  std::size_t workers_done = 0;
  int start_error = 0;
  std::set<std::string> said;      // what the slots told of their servers
};

// Tells once what any slot tells of its server: fifteen slots whose server
// program cannot start say so in one line.
void tell(search_state& st, const search_request& request, const std::string& message) {
  {
    std::lock_guard<std::mutex> guard(st.lock);
    if (!st.said.insert(message).second) return;
  }
  std::fprintf(stderr, "%slandloom-pick: %s\n", request.progress ? "\r\033[K" : "", message.c_str());
}

// The next seed list entry for slot `k`, false when none is due.
bool take_entry(search_state& st, std::size_t& index) {
  std::lock_guard<std::mutex> guard(st.lock);
  if (st.stop || st.next >= st.limit) return false;
  index = st.next++;
  return true;
}

// Notes the process now running entry `index` for slot `k` (0: none), so
// that a stop or a cut of --first reaches it; a run already not needed is
// ended at once.  Returns whether the entry is still wanted.
bool note_running(search_state& st, std::size_t k, pid_t pid, std::size_t index) {
  std::lock_guard<std::mutex> guard(st.lock);
  st.slots[k].pid = pid;
  st.slots[k].index = index;
  const bool wanted = !st.stop && index < st.limit;
  if (pid != 0 && !wanted) kill(pid, SIGTERM);
  return wanted;
}

void deliver(search_state& st, leftovers&& l) {
  {
    std::lock_guard<std::mutex> guard(st.lock);
    st.queue.push_back(std::move(l));
  }
  st.ready.notify_one();
}

enum class ran { done, unwanted, cannot_start };

// Entry `index` through the landloom program, its leftovers into `l`.
ran run_spawned(search_state& st, const search_request& request, std::size_t k, std::size_t index, leftovers& l) {
  slot trial = st.slots[k];
  int error = launch(trial, request, index);
  if (error != 0) {
    std::lock_guard<std::mutex> guard(st.lock);
    if (st.start_error == 0) st.start_error = error;
    return ran::cannot_start;
  }
  note_running(st, k, trial.pid, index);
  int status = 0;
  while (waitpid(trial.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!note_running(st, k, 0, index)) return ran::unwanted;
  l = take_leftovers(trial, status);
  return ran::done;
}

// A server that ends this many times in a row without an answer is given
// up: the slot runs the landloom program itself from then on.
constexpr int SERVER_TRIES = 3;

// Entry `index` through the slot's generation server, started (again) when
// it has none; the server's verdict into `l`, with the map's bytes when the
// map may be kept.  A server that ends without an answer has not judged the
// seed: the seed runs again on a new one.  False in `serving` when the slot
// gives its server up.
ran run_served(search_state& st, const search_request& request, std::size_t k, std::size_t index,
               server_link& link, bool& serving, leftovers& l) {
  const slot& s = st.slots[k];
  const std::uint16_t seed = request.seeds[index];
  for (int tries = 0; tries < SERVER_TRIES; ++tries) {
    std::string why;
    if (link.pid == 0) {
      std::string refused = start_server(link, request.server, s.dir, request.ini_path, request.map_name);
      if (!refused.empty()) {
        why = "did not start: " + refused;
      }
    }
    if (link.pid != 0) {
      if (!note_running(st, k, link.pid, index)) return ran::unwanted;
      seed_result r;
      const bool answered = run_on_server(link, seed, r, why);
      if (!note_running(st, k, 0, index)) return ran::unwanted;
      if (answered) {
        l = leftovers{};
        l.index = index;
        l.exit_status = r.exit_status;
        l.judged = true;
        bool may_keep;
        {
          std::lock_guard<std::mutex> guard(st.lock);
          may_keep = r.status == run_status::finished &&
                     (request.first ? index < st.limit : would_keep(st.kept, request, r));
        }
        // The server waits for the next seed: the map and its log stay as
        // the run left them.
        if (may_keep) {
          l.map = read_whole_file(s.map);
          l.log = read_whole_file(s.log);  // kept beside the map, for its caption
        }
        l.result = std::move(r);
        return ran::done;
      }
      why = "ended (" + why + ")";
    }
    {
      std::lock_guard<std::mutex> guard(st.lock);
      if (st.stop || index >= st.limit) return ran::unwanted;
    }
    if (tries + 1 < SERVER_TRIES) tell(st, request, "a generation server " + why + "; starting it again");
    else tell(st, request, "a generation server " + why + " three times in a row: its slot starts \"" +
                               request.landloom + "\" for each seed instead");
  }
  serving = false;
  return run_spawned(st, request, k, index, l);
}

// One thread per slot: it takes the next seed, runs it, and queues what the
// run left, until no seed is due.  SIGINT, SIGTERM and SIGHUP are blocked in
// these threads; the main thread sees them.
void slot_worker(search_state& st, const search_request& request, std::size_t k) {
  server_link link;
  bool serving = !request.server.empty();
  for (std::size_t index; take_entry(st, index);) {
    leftovers l;
    ran how = serving ? run_served(st, request, k, index, link, serving, l) : run_spawned(st, request, k, index, l);
    if (how == ran::cannot_start) break;
    if (how == ran::done) deliver(st, std::move(l));
  }
  stop_server(link);
  std::lock_guard<std::mutex> guard(st.lock);
  ++st.workers_done;
  if (st.workers_done == st.slots.size()) st.threads_done = true;
  st.ready.notify_one();
}

// Ends every run under way (their threads reap them).
void kill_runs(search_state& st, std::size_t from_index) {
  for (const slot& s : st.slots)
    if (s.pid != 0 && s.index >= from_index) kill(s.pid, SIGTERM);
}

// A run that met a full disk, an unwritable scratch directory or a lack of
// memory stops the search: every further run would meet it too.  The first
// such run is noted; the runs under way are ended.
void stop_at_environment_fault(search_state& st, search_outcome& outcome, const seed_result& r) {
  if (r.status == run_status::finished || !is_environment_status(r.exit_status) || outcome.stopped_status) return;
  outcome.stopped_status = r.exit_status;
  outcome.stopped_reason = "the run of seed " + std::to_string(r.seed) + " ended with status " +
                           std::to_string(r.exit_status) + " (" + r.reason + ")";
  std::lock_guard<std::mutex> guard(st.lock);
  st.stop = true;
  kill_runs(st, 0);
}

// A slot's directory; when even that cannot be made (a full scratch disk),
// the search ends before it starts, as a run that met it would have (29).
bool make_slot_directory(const std::string& dir, search_outcome& outcome) {
  if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
  outcome.stopped_status = 29;
  outcome.stopped_reason = "cannot make the scratch directory \"" + dir + "\": " + std::strerror(errno);
  return false;
}

}  // namespace

search_outcome run_search(const search_request& request) {
  search_outcome outcome;
  const std::size_t total = request.seeds.size();
  search_state st;
  st.limit = total;
  st.slots.resize(std::max<std::size_t>(1, std::min<std::size_t>(request.jobs, total)));
  for (std::size_t k = 0; k < st.slots.size(); ++k) {
    slot& s = st.slots[k];
    s.dir = request.scratch + "/run-" + std::to_string(k);
    if (!make_slot_directory(s.dir, outcome)) return outcome;
    s.out = s.dir + "/.landloom-pick-stdout";
    s.err = s.dir + "/.landloom-pick-stderr";
    s.log = s.dir + "/landloom.log";
    s.map = s.dir + "/" + request.map_name;
  }
  // A run whose server dies is handed to the picker, which reaps it before
  // its slot's directory is used again.
  if (!request.server.empty()) prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::vector<seed_result> by_index(total);
  std::vector<bool> done_index(total, false);
  std::size_t done = 0, finished = 0, aborted = 0;
  const double start = now_seconds();
  double last_draw = 0;

  // The slots' threads are made with the stop signals blocked, so they reach
  // this thread only.
  sigset_t stops, previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  std::vector<std::thread> workers;
  for (std::size_t k = 0; k < st.slots.size(); ++k) workers.emplace_back(slot_worker, std::ref(st), std::cref(request), k);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  std::deque<leftovers> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(st.lock);
      st.ready.wait_for(guard, std::chrono::milliseconds(50), [&] { return !st.queue.empty() || st.threads_done; });
      if (stop_flag && !st.stop) {
        st.stop = true;
        kill_runs(st, 0);
      }
      batch.swap(st.queue);
      if (batch.empty() && st.threads_done) break;
    }
    for (leftovers& l : batch) {
      // A run that ended with the stop may have been cut short by it.
      if (stop_flag && (l.exit_status == 128 + SIGINT || l.exit_status == 128 + SIGTERM ||
                        l.exit_status == 128 + SIGHUP))
        continue;
      seed_result r = l.judged ? std::move(l.result) : judge(l, request);
      stop_at_environment_fault(st, outcome, r);
      if (r.status == run_status::finished) {
        ++finished;
        std::lock_guard<std::mutex> guard(st.lock);
        if (!request.first) {
          keep_map(st.kept, request, r, l.map, l.log);
        } else if (l.index < st.limit) {
          // The first finished map in the order of the seed list, as if
          // the seeds had been tried one after another.
          st.kept.assign(1, kept_map{r.seed, r.score, std::move(l.map), std::move(l.log)});
          st.limit = l.index;
          kill_runs(st, st.limit + 1);
        }
      } else {
        ++aborted;
      }
      ++done;
      done_index[l.index] = true;
      by_index[l.index] = std::move(r);
    }
    batch.clear();
    if (request.progress) {
      double t = now_seconds();
      if (t - last_draw >= 0.1) {
        draw_progress(done, total, finished, aborted, t - start);
        last_draw = t;
      }
    }
  }
  for (std::thread& w : workers) w.join();
  outcome.kept = std::move(st.kept);
  outcome.interrupted = stop_flag != 0;
  if (st.start_error != 0 && done == 0) outcome.start_error = std::strerror(st.start_error);
  if (request.progress) std::fprintf(stderr, "\r\033[K");
  outcome.seconds = now_seconds() - start;
  for (std::size_t i = 0; i < total; ++i)
    if (done_index[i] && i <= st.limit) outcome.results.push_back(std::move(by_index[i]));
  return outcome;
}

}  // namespace landloom::pick
