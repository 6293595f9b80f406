// The generation server: a warmed process per job slot that forks a child
// per seed, the child running landloom's own entry and then scoring its map.
//
// Starting landloom anew for every seed costs more than most of its maps
// take to generate: the exec, the dynamic loader, relocations and the page
// faults of a fresh address space.  A server (lib/landloom/landloom-server
// in an installation, beside landloom-pick in a build tree) pays for that
// once per slot.  It never generates itself, so every child starts from the
// generator's state as the program's start leaves it, exactly as a landloom
// process would; the child then scores its own map, so the scoring runs on
// every core and the picker reads a map's bytes only when it keeps it.
//
// The link between a slot and its server is a stream socket on the server's
// descriptor 3.  The server first sends its greeting; then each request is
// a seed (4 bytes), each answer a frame (a 4-byte length, then an encoded
// seed_result).  Both ends come from the same build, so the words are
// copied in the machine's own byte order.
#pragma once
#include <spawn.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "pick/pick.h"

namespace landloom::pick {

inline constexpr int SERVER_LINK_FD = 3;

// What the server says first; a server of another protocol says otherwise.
std::string server_greeting();

// The verdict on a run from what it left: a map (exit status 0), or its
// status with its log and standard streams.  Both ways of running landloom
// judge with these.
seed_result judge_map(std::uint16_t seed, const std::string& bytes);
seed_result judge_failure(std::uint16_t seed, int exit_status, const std::string& log, const std::string& out,
                          const std::string& err);

// A seed_result as the server sends it, and back; decode is false on a
// frame that is not one.
std::string encode_result(const seed_result& r);
bool decode_result(const std::string& frame, seed_result& r);

// Frames on a descriptor: whole or not at all (false on an end or error).
bool send_frame(int fd, const std::string& body);
bool receive_frame(int fd, std::string& body);

// The server installed with this landloom-pick, "" when there is none.
std::string find_server();

// Readies the attributes of a program the picker starts (a landloom run or a
// generation server): the stop signals (SIGINT, SIGTERM, SIGHUP) at their
// default action and no signal blocked, whatever the picker holds for
// itself; `more_flags` adds POSIX_SPAWN_ flags the caller sets up itself.
void init_spawn_attributes(posix_spawnattr_t& attributes, short more_flags = 0);

// One slot's server as the picker holds it.
struct server_link {
  pid_t pid = 0;  // also its process group: the server and the children it forks
  int fd = -1;
};

// Starts the server for a slot's directory (its runs read `ini` and write
// `map_name` there) and waits for its greeting; "" on success, else why not.
std::string start_server(server_link& link, const std::string& program, const std::string& slot_dir,
                         const std::string& ini, const std::string& map_name);
// Runs one seed; false when the server ended without an answer (then
// `why` says how, and the link is closed and reaped).
bool run_on_server(server_link& link, std::uint16_t seed, seed_result& r, std::string& why);
// Ends the server (closing the link ends its loop) and reaps it and any
// child it left.
void stop_server(server_link& link);

}  // namespace landloom::pick
