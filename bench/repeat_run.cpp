// Runs a command a given number of times, one run after the other, with its
// standard output discarded, so that the cost of starting a program can be
// timed over many runs:
//
//   repeat_run COUNT COMMAND [ARGS...]
//
// Fails as soon as one run fails.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: repeat_run COUNT COMMAND [ARGS...]\n");
    return 2;
  }
  const long count = std::atol(argv[1]);
  for (long i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "repeat_run: %s failed\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
