// The picker's scratch roots: each carries a lock its picker holds, and a
// later picker removes the roots whose picker is gone, and only those.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "pick/pick.h"

namespace landloom {
namespace {

// A root as a picker leaves it: its lock file and a run's files.
void make_root(const std::string& path, bool with_lock) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((path + "/run-0").c_str(), 0700), 0);
  test::write_file(path + "/run-0/landloom.log", "a run's log");
  if (with_lock) test::write_file(path + "/.lock", "");
}

TEST(PickScratch, StaleRootsAreRemovedLiveAndForeignOnesKept) {
  const std::string base = test::make_temp_dir();
  struct root_case {
    const char* name;
    bool with_lock, held, old, foreign, removed;
  };
  const std::vector<root_case> cases = {
      {"landloom-pick-killed", true, false, false, false, true},     // its picker is gone
      {"landloom-pick-running", true, true, false, false, false},    // its picker holds the lock
      {"landloom-pick-justmade", false, false, false, false, false}, // made, not locked yet
      {"landloom-pick-ancient", false, false, true, false, true},    // an older picker's, a day old
      {"landloom-pick-foreign", true, false, false, true, false},    // another user's
      {"unrelated-dir", true, false, false, false, false},           // not the picker's name
  };
  std::vector<int> held;
  for (const root_case& c : cases) {
    const std::string path = base + "/" + c.name;
    make_root(path, c.with_lock);
    if (c.held) {
      int fd = open((path + "/.lock").c_str(), O_RDWR);
      ASSERT_EQ(flock(fd, LOCK_EX), 0);
      held.push_back(fd);
    }
    if (c.old) {
      const timespec two_days[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), two_days, 0), 0);
    }
    if (c.foreign) {
      if (geteuid() != 0) continue;
      ASSERT_EQ(chown(path.c_str(), 4243, 4243), 0);
    }
  }
  // A link of the picker's name to a stale-looking root elsewhere is no root.
  const std::string elsewhere = test::make_temp_dir() + "/target";
  make_root(elsewhere, true);
  ASSERT_EQ(symlink(elsewhere.c_str(), (base + "/landloom-pick-link").c_str()), 0);

  setenv("TMPDIR", base.c_str(), 1);
  const std::string root = pick::make_scratch();
  unsetenv("TMPDIR");
  ASSERT_FALSE(root.empty());
  EXPECT_TRUE(test::file_exists(root + "/.lock"));
  for (const root_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.foreign && geteuid() != 0) continue;
    EXPECT_EQ(test::file_exists(base + "/" + c.name), !c.removed);
  }
  EXPECT_TRUE(test::file_exists(elsewhere + "/run-0/landloom.log"));

  // The new root's own lock is held: another picker would keep it.
  int probe = open((root + "/.lock").c_str(), O_RDWR);
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
  close(probe);
  pick::remove_scratch();
  EXPECT_FALSE(test::file_exists(root));
  for (int fd : held) close(fd);
}

// A picker killed with SIGKILL leaves its root; the next picker removes it.
TEST(PickScratch, RootOfAKilledPickerIsRemovedByTheNext) {
  const std::string dir = test::make_temp_dir(), tmp = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini",
                   "[map_type]\nmap_type = The_big_river\n\n[The_big_river]\nmap_size = 100\n");
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", tmp.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(LANDLOOM_PICK_EXE, LANDLOOM_PICK_EXE, "--seeds", "1-60000", "--jobs", "2", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool running = false;
  for (int i = 0; i < 500 && !running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::string& name : test::names_in(tmp)) running = running || test::file_exists(tmp + "/" + name + "/run-1");
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(running);
  ASSERT_EQ(test::names_in(tmp).size(), 1u);
  test::run_result next = test::run_program_with_env(dir, LANDLOOM_PICK_EXE, {"--seeds", "1-2"}, {"TMPDIR=" + tmp});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_TRUE(test::names_in(tmp).empty()) << test::names_in(tmp)[0];
}

}  // namespace
}  // namespace landloom
