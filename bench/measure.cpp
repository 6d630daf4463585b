// Runs a command several times and prints its wall time (median, min, max in
// seconds) and the largest peak resident memory of its runs (KiB):
//
//   measure REPEAT OUTPUT -- COMMAND [ARGS...]
//
// Standard output of the command goes to OUTPUT ("-" keeps it).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: measure REPEAT OUTPUT -- COMMAND [ARGS...]\n");
    return 2;
  }
  int repeat = std::max(1, std::atoi(argv[1]));
  const char* output = argv[2];
  char** command = argv + 4;
  std::vector<double> seconds;
  long peak_kib = 0;
  for (int run = 0; run < repeat; ++run) {
    auto begin = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      if (std::strcmp(output, "-") != 0) {
        int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
      }
      execvp(command[0], command);
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "measure: %s failed\n", command[0]);
      return 1;
    }
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.4f %.4f %.4f %ld\n", seconds[seconds.size() / 2], seconds.front(), seconds.back(), peak_kib);
  return 0;
}
