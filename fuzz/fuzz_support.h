// Helpers shared by the fuzz targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zabs_fuzz {

// Stops the fuzzer with a message when an invariant does not hold.
inline void require(bool holds, const char* what, std::string_view context = {}) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\ncontext: [%.*s]\n", what, static_cast<int>(context.size()),
               context.data());
  std::abort();
}

// The text of a printed 15-column number without its leading blanks; empty
// when the field is not right-justified text of blanks then non-blanks.
inline std::string_view field_text(std::string_view field) {
  std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string_view text = field.substr(first);
  return text.find(' ') == std::string_view::npos ? text : std::string_view{};
}

}  // namespace zabs_fuzz
