// What went wrong in an operation, as a value: nothing, a failed read or
// write with the system's reason, memory that could not be had, or a
// floating-point stop with its code. Operations return it; the run's one
// exit point turns the first and every further failure into diagnostics and
// an exit status.
#pragma once

namespace zabs {

class [[nodiscard]] Status {
 public:
  enum class Code : unsigned char { ok, read_error, write_error, out_of_memory, floating_point_stop };

  constexpr Status() = default;
  static constexpr Status ok() { return Status(); }
  // `error` is a system error number, as port::error_text describes it.
  static constexpr Status read_error(int error) { return Status(Code::read_error, error); }
  static constexpr Status write_error(int error) { return Status(Code::write_error, error); }
  static constexpr Status out_of_memory() { return Status(Code::out_of_memory, 0); }
  // `fault` is the code of the floating-point fault (1: domain, 4: overflow).
  static constexpr Status floating_point_stop(int fault) { return Status(Code::floating_point_stop, fault); }

  constexpr bool is_ok() const { return code_ == Code::ok; }
  constexpr Code code() const { return code_; }
  // The system error number, or the floating-point fault code.
  constexpr int detail() const { return detail_; }

 private:
  constexpr Status(Code code, int detail) : code_(code), detail_(detail) {}
  Code code_ = Code::ok;
  int detail_ = 0;
};

}  // namespace zabs
