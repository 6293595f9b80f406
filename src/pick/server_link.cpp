// The picker's end of the generation server: finding it, starting one per
// slot with its own process group, the frames on the link, and reaping the
// server with whatever it left running when it ended.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "pick/server.h"
#include "support/version.h"

namespace landloom::pick {

namespace {

// Raised whenever the frames change shape.
constexpr int PROTOCOL = 1;

// The words of a frame, appended and taken in order.
struct frame_writer {
  std::string bytes;
  template <typename T>
  void put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_text(const std::string& text) {
    put(static_cast<std::uint32_t>(text.size()));
    bytes += text;
  }
};

struct frame_reader {
  const std::string& bytes;
  std::size_t at = 0;
  bool ok = true;
  template <typename T>
  T take() {
    T value{};
    if (!ok || bytes.size() - at < sizeof value) {
      ok = false;
      return value;
    }
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return value;
  }
  std::string take_text() {
    std::uint32_t n = take<std::uint32_t>();
    if (!ok || bytes.size() - at < n) {
      ok = false;
      return {};
    }
    std::string text = bytes.substr(at, n);
    at += n;
    return text;
  }
};

// A field added to the scores must be sent as well: this fails to compile
// until encode_result and decode_result name it.
static_assert(sizeof(map_score) == 56 + sizeof(std::vector<start_score>), "send the new map_score field");
static_assert(std::is_trivially_copyable_v<start_score>, "start_score goes whole");

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// How a process ended, in words.
std::string ending(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

// Waits for the server, then ends and reaps what its process group still
// holds: a child whose server died is handed to the picker (a subreaper),
// and the slot's directory is used again only once it is gone.  The server
// is waited for without reaping first, so that its process id, which names
// the group, cannot pass to another process before the group is ended.
std::string reap(server_link& link) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(link.pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  kill(-link.pid, SIGKILL);
  int status = 0;
  while (waitpid(link.pid, &status, 0) < 0 && errno == EINTR) {
  }
  while (waitid(P_PGID, static_cast<id_t>(link.pid), &info, WEXITED) == 0 || errno == EINTR) {
  }
  link.pid = 0;
  return ending(status);
}

}  // namespace

std::string server_greeting() {
  return "landloom-server " + std::to_string(PROTOCOL) + " " + LANDLOOM_VERSION + " " +
         std::to_string(sizeof(void*) * 8) + "-bit";
}

std::string encode_result(const seed_result& r) {
  frame_writer w;
  w.put(r.seed);
  w.put(static_cast<std::uint8_t>(r.status));
  w.put(static_cast<std::int32_t>(r.exit_status));
  w.put_text(r.reason);
  const map_score& s = r.score;
  w.put(s.width);
  w.put(s.height);
  w.put(s.starts);
  w.put(s.closest);
  w.put(s.nearest_spread);
  w.put(s.rating_min);
  w.put(s.rating_max);
  w.put(s.rating_spread);
  w.put(s.has_human);
  w.put(s.has_gap);
  w.put(s.human_rating);
  w.put(static_cast<std::int32_t>(s.human_gap));
  w.put(s.special_min);
  w.put(s.special_max);
  w.put(s.bonus_min);
  w.put(s.bonus_max);
  w.put(s.land_hundredths);
  w.put(s.river);
  w.put(static_cast<std::uint32_t>(s.per_start.size()));
  for (const start_score& st : s.per_start) w.put(st);
  return w.bytes;
}

bool decode_result(const std::string& frame, seed_result& r) {
  frame_reader in{frame};
  r = seed_result{};
  r.seed = in.take<std::uint16_t>();
  std::uint8_t status = in.take<std::uint8_t>();
  if (status > static_cast<std::uint8_t>(run_status::failed)) return false;
  r.status = static_cast<run_status>(status);
  r.exit_status = in.take<std::int32_t>();
  r.reason = in.take_text();
  map_score& s = r.score;
  s.width = in.take<std::uint32_t>();
  s.height = in.take<std::uint32_t>();
  s.starts = in.take<unsigned>();
  s.closest = in.take<std::uint16_t>();
  s.nearest_spread = in.take<std::uint16_t>();
  s.rating_min = in.take<std::uint16_t>();
  s.rating_max = in.take<std::uint16_t>();
  s.rating_spread = in.take<std::uint16_t>();
  s.has_human = in.take<bool>();
  s.has_gap = in.take<bool>();
  s.human_rating = in.take<std::uint16_t>();
  s.human_gap = in.take<std::int32_t>();
  s.special_min = in.take<unsigned>();
  s.special_max = in.take<unsigned>();
  s.bonus_min = in.take<unsigned>();
  s.bonus_max = in.take<unsigned>();
  s.land_hundredths = in.take<std::uint32_t>();
  s.river = in.take<std::uint32_t>();
  std::uint32_t n = in.take<std::uint32_t>();
  if (!in.ok || n > (frame.size() - in.at) / sizeof(start_score)) return false;
  s.per_start.resize(n);
  for (start_score& st : s.per_start) st = in.take<start_score>();
  return in.ok && in.at == frame.size();
}

bool send_frame(int fd, const std::string& body) {
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  std::string frame(reinterpret_cast<const char*>(&n), sizeof n);
  frame += body;
  return write_all(fd, frame.data(), frame.size());
}

// A frame is at most this long: a greeting, or a verdict with a reason line.
constexpr std::uint32_t LONGEST_FRAME = 1u << 20;

bool receive_frame(int fd, std::string& body) {
  std::uint32_t n = 0;
  if (!read_all(fd, reinterpret_cast<char*>(&n), sizeof n) || n > LONGEST_FRAME) return false;
  body.resize(n);
  return read_all(fd, body.data(), n);
}

std::string find_server() {
  const std::string here = program_directory();
  for (const std::string& path : {here + "/landloom-server", here + "/../lib/landloom/landloom-server"})
    if (is_plain_file(path) && access(path.c_str(), X_OK) == 0) return path;
  return "";
}

void init_spawn_attributes(posix_spawnattr_t& attributes, short more_flags) {
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | more_flags));
}

std::string start_server(server_link& link, const std::string& program, const std::string& slot_dir,
                         const std::string& ini, const std::string& map_name) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::strerror(errno);
  const std::string parent = std::to_string(getpid());
  const char* argv[] = {program.c_str(), slot_dir.c_str(), ini.c_str(), map_name.c_str(), parent.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], SERVER_LINK_FD);
  posix_spawnattr_t attributes;
  // A process group of its own: the slot can end the server and its
  // children together, and a Ctrl-C reaches them through the picker.
  init_spawn_attributes(attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[1]);
  if (failed != 0) {
    close(ends[0]);
    return std::strerror(failed);
  }
  link.pid = pid;
  link.fd = ends[0];
  std::string greeting;
  if (receive_frame(link.fd, greeting) && greeting == server_greeting()) return "";
  close(link.fd);
  link.fd = -1;
  // One of another build may not end with its link: it is ended.
  if (!greeting.empty()) kill(-link.pid, SIGKILL);
  std::string how = reap(link);
  return greeting.empty() ? "it ended at its start (" + how + ")" : "it is of another build (\"" + greeting + "\")";
}

bool run_on_server(server_link& link, std::uint16_t seed, seed_result& r, std::string& why) {
  std::uint32_t request = seed;
  std::string frame;
  if (write_all(link.fd, reinterpret_cast<const char*>(&request), sizeof request) && receive_frame(link.fd, frame) &&
      decode_result(frame, r))
    return true;
  close(link.fd);
  link.fd = -1;
  why = reap(link);
  return false;
}

void stop_server(server_link& link) {
  if (link.fd >= 0) close(link.fd);
  link.fd = -1;
  if (link.pid != 0) reap(link);
}

}  // namespace landloom::pick
