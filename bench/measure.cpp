// Runs commands several times and prints, one line per command in the order
// given, its wall time (median, min, max in seconds) and the largest peak
// resident memory of its runs (KiB):
//
//   measure REPEAT -- OUTPUT [--fresh FILE] COMMAND [ARGS...] [-- ...]...
//
// The commands take turns, one run of each per round, so that a change in
// the machine's load falls on all of them alike. Standard output of each
// command goes to its OUTPUT ("-" keeps it). With --fresh, FILE is removed
// before each run, untimed, so that a run that writes it creates it anew
// instead of paying for the removal of the last run's.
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

namespace {

struct Command {
  const char* output;
  const char* fresh;  // removed before each run, or nullptr
  std::vector<char*> arguments;  // ends in nullptr
  std::vector<double> seconds;
  long peak_kib = 0;
};

// Runs the command once and records its time and memory; false when it fails.
bool run_once(Command& command) {
  if (command.fresh != nullptr) unlink(command.fresh);
  auto begin = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (std::strcmp(command.output, "-") != 0) {
      int fd = open(command.output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    }
    execvp(command.arguments[0], command.arguments.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  command.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  command.peak_kib = std::max(command.peak_kib, usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measure: %s failed\n", command.arguments[0]);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Command> commands;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0 && i + 2 < argc) {
      commands.push_back({argv[i + 1], nullptr, {}, {}});
      ++i;
      if (i + 2 < argc && std::strcmp(argv[i + 1], "--fresh") == 0) {
        commands.back().fresh = argv[i + 2];
        i += 2;
      }
    } else if (!commands.empty()) {
      commands.back().arguments.push_back(argv[i]);
    }
  }
  if (argc < 5 || std::strcmp(argv[2], "--") != 0 ||
      std::any_of(commands.begin(), commands.end(), [](const Command& c) { return c.arguments.empty(); })) {
    std::fprintf(stderr, "usage: measure REPEAT -- OUTPUT [--fresh FILE] COMMAND [ARGS...] [-- ...]...\n");
    return 2;
  }
  const int repeat = std::max(1, std::atoi(argv[1]));
  for (Command& command : commands) command.arguments.push_back(nullptr);
  for (int round = 0; round < repeat; ++round) {
    for (Command& command : commands) {
      if (!run_once(command)) return 1;
    }
  }
  for (Command& command : commands) {
    std::vector<double>& seconds = command.seconds;
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.4f %.4f %.4f %ld\n", seconds[seconds.size() / 2], seconds.front(), seconds.back(),
                command.peak_kib);
  }
  return 0;
}
