/* Runs a command and prints the CPU time it took (user and system, in seconds) and its peak resident
   memory in KiB: "measure [-t SECONDS] OUT-FILE -- COMMAND..." with the command's standard output sent to
   OUT-FILE. CPU time, not wall time: on a shared machine the wall clock counts the neighbours' work too.
   With -t, a command still running after SECONDS of wall time is killed: nothing is printed, and the exit
   status is 124 (as timeout(1) says it), so that a hung run costs its figure and not the whole bench.
   Otherwise the status is the command's, or 128 and the signal that ended it. */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static volatile sig_atomic_t timed_out;
static pid_t child;

static void on_alarm(int sig) {
  (void)sig;
  timed_out = 1;
  kill(child, SIGKILL);
}

int main(int argc, char** argv) {
  unsigned limit = 0;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-t") == 0) {
    limit = (unsigned)atoi(argv[2]);
    first = 3;
  }
  if (argc < first + 3 || strcmp(argv[first + 1], "--") != 0) {
    fprintf(stderr, "usage: measure [-t SECONDS] STDOUT-FILE -- COMMAND...\n");
    return 2;
  }
  child = fork();
  if (child == 0) {
    int fd = open(argv[first], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
    execvp(argv[first + 2], argv + first + 2);
    _exit(127);
  }
  if (child < 0) return 1;
  if (limit > 0) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, NULL);
    alarm(limit);
  }
  int status = 0;
  struct rusage usage;
  while (wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 1;
  if (timed_out) return 124;
  double seconds = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  printf("%.4f %ld\n", seconds, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
