// The command line: arbitrary argument vectors (words separated by NUL
// bytes) end in one of the documented ways, with the positional arguments
// moved to the front in order and the settings from "-a" only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arithmetic.h"
#include "fuzz_support.h"
#include "invocation.h"

using zabs_fuzz::require;

// Cuts the fuzz input into words, lets scan_command_line rearrange argv in place, then compares
// the result with a copy taken beforehand.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // With <=, empty input still gives one empty word, and so does the end after a final NUL: "a\0"
  // becomes "a" and "".
  for (std::size_t start = 0; start <= bytes.size() && words.size() < 64;) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    words.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv{const_cast<char*>("zabs")};
  // Pointers are taken only once words has stopped growing, since a reallocation could move the
  // characters of short strings.
  for (std::string& word : words) argv.push_back(word.data());
  // Copied before the terminating nullptr goes in, so its size is argc.
  const std::vector<char*> original = argv;
  argv.push_back(nullptr);
  const int argc = static_cast<int>(original.size());

  zabs::RunSettings settings;
  const zabs::CommandLine line = zabs::scan_command_line(argc, argv.data(), settings);
  if (line.verdict == zabs::CommandLineVerdict::floating_point_stop) {
    require(line.fault == zabs::FloatingPointError::overflow, "only an overflowing -a value stops");
    return 0;
  }
  require(line.count >= 1 && line.count <= argc, "count of positional arguments");
  // The positional arguments keep their order and are the texts that were given.
  std::size_t next = 1;
  for (int i = 1; i < line.count; ++i) {
    // Pointers are compared, not texts, so repeated words stay distinct. As next only advances, a
    // swapped or doubled entry runs off the end: if argv[1] is original[4], argv[2] must come from
    // original[5] or later.
    const char* word = argv[i];
    while (next < original.size() && original[next] != word) ++next;
    require(next < original.size(), "positional arguments in command-line order");
    // An empty word passes, its first character being the NUL.
    require(word[0] != '-' && word[0] != '?', "a positional argument starts with neither - nor ?");
    ++next;
  }
  // Moving original[4] to argv[1] must leave argv[4] in place too.
  for (int i = line.count; i < argc; ++i) require(argv[i] == original[i], "later entries stay as they were");
  switch (line.verdict) {
    case zabs::CommandLineVerdict::run:
      require(line.illegal_argument == nullptr, "no illegal argument on a run");
      break;
    case zabs::CommandLineVerdict::help_request:
      require(line.illegal_argument == nullptr, "no illegal argument on a help request");
      break;
    case zabs::CommandLineVerdict::illegal_switch:
      require(line.illegal_argument != nullptr && line.illegal_argument[0] == '-' &&
                  std::string_view(line.illegal_argument) != "-a",
              "an unrecognised switch starts with - and is not -a");
      break;
    case zabs::CommandLineVerdict::floating_point_stop: break;  // returned above
  }
  if (!settings.auto_abscissa) require(settings.step == 0 && settings.start == 0, "settings only from -a");
  return 0;
}
