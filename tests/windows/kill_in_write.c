/* Runs a command and kills it (SIGKILL) the moment it first writes to a
   temporary map file (".landloom-map-*") in the given directory, as a task
   killed from outside ends in mid-write; prints "killed" or, when
   the command finished without such a write, "finished".
     kill_in_write <directory> <command> [arguments...] */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, argv[1], IN_MODIFY) < 0) return 3;
  pid_t child = fork();
  if (child == 0) {
    if (chdir(argv[1]) != 0) _exit(126);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int killed = 0;
  char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
  for (;;) {
    int status;
    if (waitpid(child, &status, WNOHANG) == child) break;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(watch, &ready);
    struct timeval tick = {0, 10000};
    if (select(watch + 1, &ready, NULL, NULL, &tick) <= 0) continue;
    ssize_t length = read(watch, buffer, sizeof buffer);
    for (char* at = buffer; length > 0 && at < buffer + length;) {
      const struct inotify_event* event = (const struct inotify_event*)at;
      if (!killed && event->len > 0 && strncmp(event->name, ".landloom-map-", 14) == 0) {
        kill(child, SIGKILL);
        killed = 1;
      }
      at += sizeof *event + event->len;
    }
  }
  puts(killed ? "killed" : "finished");
  return 0;
}
