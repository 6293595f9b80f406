// The files a run writes (the map, the debug map, the run log) under a hostile
// neighbour: symbolic links planted at their names, FIFOs, maps of other users,
// a directory the user may not write.  Links of other users are made with
// lchown, so these tests need root; unprivileged runs drop to "nobody" in the
// child, and "another user" is then uid 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace landloom {
namespace {

// Runs the program over a table of prepared directories and compares exit status and the whole of
// standard error with the row. Each row gets a fresh directory with a configuration, then plants
// its link, FIFO or old map, and may inspect the disk after the run. The victim file is the main
// evidence: its text survives when a link is refused and gives way to the map when it is followed.
// In these rows links owned by uid 0 are followed, while a link of any other uid ends the run with
// status 29.
const std::string kMapName = "landloom.tavu map";
const std::string kVolcano = "[map_type]\nmap_type = Volcano_Islands\n[Volcano_Islands]\nmap_size = 35\n";
const std::string kFjords = "[map_type]\nmap_type = Fjords\n[Fjords]\nmap_size = 35\n";  // always aborts
const std::string kPrecious = "a file of the user's own\n";
constexpr std::size_t kMapBytes = 5544;  // a 30 x 46 map
constexpr unsigned kThirdUser = 1;       // neither root nor the unprivileged user

enum class runner { ROOT, UNPRIVILEGED };

// One row of the table. prepare runs before the program and may overwrite cfg.ini; check may be
// null when status and message say enough.
struct output_case {
  const char* name;
  runner as;
  std::function<void(const std::string& dir)> prepare;  // cfg.ini is written already
  std::vector<std::string> args;
  int status;
  std::string err;
  std::function<void(const std::string& dir)> check;  // what must hold afterwards
};

// The target is stored as given, so a relative one is looked up in the link's own directory, and
// it need not exist. lchown changes the link itself, where chown would change the target. A failed
// ASSERT returns from this helper only, not from the test.
void link_as(const std::string& target, const std::string& link, unsigned uid) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(lchown(link.c_str(), uid, uid), 0) << link;
}

// lstat does not follow the link, so a dangling one still counts; a missing path gives false.
bool is_link(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The directory and the victim file belong to the user who runs.
void hand_over(const std::string& dir) {
  // Call this after the victim is written, or it stays with root and the run cannot write to it.
  // The planted link is not named here: its owner is what the row is about.
  test::give_to_unprivileged_user(dir);
  if (test::file_exists(dir + "/victim")) test::give_to_unprivileged_user(dir + "/victim");
  test::give_to_unprivileged_user(dir + "/cfg.ini");
}

// name is the file the program set out to open, link the one in the chain that stopped it. They
// differ when an earlier link was followed, as in the row with "hop".
std::string refused_link(const std::string& name, const std::string& link, unsigned uid) {
  return "cannot open \"" + name + "\": symbolic link \"" + link + "\" belongs to another user (uid " +
         std::to_string(uid) + ") and is not followed\n";
}

const std::vector<std::string> kArgs = {"-g", "-i", "cfg.ini", "-1"};

void victim_untouched(const std::string& dir) { EXPECT_EQ(test::read_file(dir + "/victim"), kPrecious); }

// The size shows that the map went through the link into its target; the link must still be there,
// so the map was not renamed over it.
void victim_became_the_map(const std::string& dir) {
  EXPECT_EQ(test::read_file(dir + "/victim").size(), kMapBytes);
  EXPECT_TRUE(is_link(dir + "/" + kMapName)) << "the link was replaced by a plain file";
}

TEST(OutputFiles, LinksFifosAndDirectoriesAtTheNamesWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "links of other users can be made only as root";
  const unsigned nobody = test::unprivileged_user().uid;
  // A local helper shared by the rows. They capture it by reference, which works because the table
  // is used up before the test returns.
  const auto victim = [](const std::string& d) { test::write_file(d + "/victim", kPrecious); };
  const std::vector<output_case> cases = {
      {"a map link of another user", runner::ROOT,
       [&](const std::string& d) {
         victim(d);
         link_as("victim", d + "/" + kMapName, nobody);
       },
       kArgs, 29, refused_link(kMapName, kMapName, nobody), victim_untouched},
      {"a map link of a third user, run unprivileged", runner::UNPRIVILEGED,
       [&](const std::string& d) {
         victim(d);
         // uid 1 is neither root nor the user who runs, so neither ownership can let the link
         // through.
         link_as("victim", d + "/" + kMapName, kThirdUser);
         hand_over(d);
       },
       kArgs, 29, refused_link(kMapName, kMapName, kThirdUser), victim_untouched},
      {"root's map link, run unprivileged", runner::UNPRIVILEGED,
       [&](const std::string& d) {
         victim(d);
         // The owner is root, not the user who runs, and the link is followed all the same. The
         // victim has to be handed over, since following the link does not give the right to write
         // its target.
         link_as("victim", d + "/" + kMapName, 0);
         hand_over(d);
       },
       kArgs, 0, "", victim_became_the_map},
      {"the user's own map link", runner::ROOT,
       [&](const std::string& d) {
         victim(d);
         link_as("victim", d + "/" + kMapName, 0);
       },
       kArgs, 0, "", victim_became_the_map},
      {"a dangling map link of another user", runner::ROOT,
       [&](const std::string& d) { link_as("new.map", d + "/" + kMapName, nobody); }, kArgs, 29,
       refused_link(kMapName, kMapName, nobody),
       [](const std::string& d) { EXPECT_FALSE(test::file_exists(d + "/new.map")); }},
      {"the user's own dangling map link creates its target", runner::ROOT,
       [&](const std::string& d) { link_as("new.map", d + "/" + kMapName, 0); }, kArgs, 0, "",
       [](const std::string& d) {
         EXPECT_EQ(test::read_file(d + "/new.map").size(), kMapBytes);
         EXPECT_TRUE(is_link(d + "/" + kMapName));
       }},
      {"the user's own map link to a directory, refused as a directory", runner::ROOT,
       [&](const std::string& d) {
         mkdir((d + "/maps").c_str(), 0755);
         // The link's owner passes, so the run gets as far as the directory behind it and fails
         // there, with the general message instead of the one about owners.
         link_as("maps", d + "/" + kMapName, 0);
       },
       kArgs, 29, "cannot open \"" + kMapName + "\": permission denied\n",
       [](const std::string& d) { EXPECT_TRUE(is_link(d + "/" + kMapName)); }},
      {"a chain of links through a link of another user", runner::ROOT,
       [&](const std::string& d) {
         victim(d);
         link_as("hop", d + "/" + kMapName, 0);
         // The first link belongs to root and is followed; the second does not. Ownership is thus
         // tested at each hop, and the message names "hop".
         link_as("victim", d + "/hop", nobody);
       },
       kArgs, 29, refused_link(kMapName, "hop", nobody), victim_untouched},
      {"a loop of the user's own links", runner::ROOT,
       [&](const std::string& d) {
         link_as("loop", d + "/" + kMapName, 0);
         // The map's name leads to "loop" and back again, so following never reaches a file and
         // ends at the limit on links.
         link_as(kMapName, d + "/loop", 0);
       },
       kArgs, 29, "cannot open \"" + kMapName + "\": more than 40 symbolic links in a row\n", nullptr},
      {"a run log link of another user, emptied with -a", runner::ROOT,
       [&](const std::string& d) {
         victim(d);
         link_as("victim", d + "/landloom.log", nobody);
       },
       {"-ga", "-i", "cfg.ini", "-1"}, 29, refused_link("landloom.log", "landloom.log", nobody),
       victim_untouched},
      {"the user's own run log link", runner::ROOT,
       [&](const std::string& d) {
         victim(d);
         link_as("victim", d + "/landloom.log", 0);
       },
       kArgs, 0, "",
       [](const std::string& d) {
         // rfind with position 0 can match only at the start, so the result 0 means the old text
         // still stands in front of the new log lines.
         EXPECT_EQ(test::read_file(d + "/victim").rfind(kPrecious, 0), 0u) << "appended to";
         EXPECT_NE(test::read_file(d + "/victim").find("Seed value 0x0001=1"), std::string::npos);
       }},
      {"a debug map link of another user", runner::ROOT,
       [&](const std::string& d) {
         // Replaces the configuration the loop wrote, because the debug map is written only when
         // generation aborts. The refused link then gives status 29 in place of the abort's 19.
         test::write_file(d + "/cfg.ini", kFjords);
         victim(d);
         link_as("victim", d + "/debug.tavu map", nobody);
       },
       kArgs, 29, refused_link("debug.tavu map", "debug.tavu map", nobody), victim_untouched},
      {"a FIFO at the map's name is not waited on", runner::ROOT,
       [](const std::string& d) { mkfifo((d + "/" + kMapName).c_str(), 0644); }, kArgs, 29,
       "cannot open \"" + kMapName + "\": permission denied\n", nullptr},
      {"a FIFO at the run log's name is not waited on", runner::ROOT,
       [](const std::string& d) { mkfifo((d + "/landloom.log").c_str(), 0644); }, kArgs, 29,
       "cannot open \"landloom.log\": permission denied\n", nullptr},
      {"a map of another user, replaced by root, keeps its owner and mode", runner::ROOT,
       [&](const std::string& d) {
         test::write_file(d + "/" + kMapName, "old map");
         ASSERT_EQ(chown((d + "/" + kMapName).c_str(), nobody, nobody), 0);
         // 0604 is not the mode a new file gets under the usual umask, so a map created afresh
         // without copying the mode would show up below.
         chmod((d + "/" + kMapName).c_str(), 0604);
       },
       kArgs, 0, "",
       [&](const std::string& d) {
         struct stat status;
         ASSERT_EQ(stat((d + "/" + kMapName).c_str(), &status), 0);
         EXPECT_EQ(status.st_size, static_cast<off_t>(kMapBytes));
         EXPECT_EQ(status.st_uid, nobody);
         // The mask drops the file type bits from st_mode and leaves the permissions.
         EXPECT_EQ(status.st_mode & 07777, 0604u);
       }},
      {"a writable map in a directory the user may not write is written in place", runner::UNPRIVILEGED,
       [&](const std::string& d) {
         test::write_file(d + "/" + kMapName, "old map");
         test::give_to_unprivileged_user(d + "/" + kMapName);
         hand_over(d);
         // The run log must exist beforehand: the run cannot create files in this directory and
         // would otherwise stop at the log, before it came to the map.
         test::write_file(d + "/landloom.log", "");
         test::give_to_unprivileged_user(d + "/landloom.log");
         // Without write permission on the directory no new file can be made or renamed there,
         // which leaves writing into the existing map as the only way.
         chmod(d.c_str(), 0555);
       },
       kArgs, 0, "",
       [](const std::string& d) {
         chmod(d.c_str(), 0755);
         EXPECT_EQ(test::read_file(d + "/" + kMapName).size(), kMapBytes);
       }},
      {"no map yet in a directory the user may not write", runner::UNPRIVILEGED,
       [&](const std::string& d) {
         hand_over(d);
         test::write_file(d + "/landloom.log", "");
         test::give_to_unprivileged_user(d + "/landloom.log");
         // The log is ready and writable, so the failure comes from creating the map, the one file
         // still missing.
         chmod(d.c_str(), 0555);
       },
       kArgs, 29, "cannot open \"" + kMapName + "\": permission denied\n",
       [](const std::string& d) {
         chmod(d.c_str(), 0755);
         EXPECT_FALSE(test::file_exists(d + "/" + kMapName));
       }},
  };
  for (const output_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::make_temp_dir();
    // Written before prepare, so that a row can replace it or change its owner.
    test::write_file(dir + "/cfg.ini", kVolcano);
    c.prepare(dir);
    // timeout takes the limit first, then the program and its arguments, and passes on the
    // program's own exit status if it ends in time. Only the root rows use this list; the FIFO
    // rows, which could block, are among them.
    std::vector<std::string> args = {"20", LANDLOOM_EXE};  // a run that waits ends after 20 s (status 124)
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::run_result r = c.as == runner::ROOT ? test::run_program(dir, "/usr/bin/timeout", args)
                                                    : test::run_landloom_unprivileged(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    // Calling an empty std::function throws, and the rows for the link loop and the FIFOs have no
    // check.
    if (c.check) c.check(dir);
    // Nothing is ever left beside the map.
    const std::string leftovers = test::run_program(dir, "/bin/sh", {"-c", "ls -A | grep '^\\.landloom-map-'"}).out;
    // ls -A includes names that begin with a dot. grep exits with 1 when nothing matches, so the
    // output is compared and the status ignored.
    EXPECT_EQ(leftovers, "");
  }
}

}  // namespace
}  // namespace landloom
