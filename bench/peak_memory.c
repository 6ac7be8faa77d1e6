/* Runs a command with its output thrown away and prints its exit status and
   the peak resident memory of its process (ru_maxrss of the child, from
   wait4), for scripts/memory.sh: a measurement, never a test.
     peak_memory PROGRAM [ARGS...]   prints "status N peak K KiB" */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  pid_t child;
  int status = 0;
  struct rusage usage;
  if (argc < 2) {
    fprintf(stderr, "usage: peak_memory PROGRAM [ARGS...]\n");
    return 2;
  }
  child = fork();
  if (child < 0) {
    perror("peak_memory: fork");
    return 2;
  }
  if (child == 0) {
    int null_device = open("/dev/null", O_RDWR);
    if (null_device >= 0) {
      dup2(null_device, STDIN_FILENO);
      dup2(null_device, STDOUT_FILENO);
      dup2(null_device, STDERR_FILENO);
    }
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  if (wait4(child, &status, 0, &usage) != child) {
    perror("peak_memory: wait4");
    return 2;
  }
  printf("status %d peak %ld KiB\n",
         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
         usage.ru_maxrss);
  return 0;
}
