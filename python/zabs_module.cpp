// The extension module zabs._zabs over the C interface, which the package
// zabs wraps: conversions of bytes, str, files and file objects, the
// records as numpy arrays, the magnitude element-wise over
// arrays, and the printed form of a number. Failures are exceptions:
// FloatingPointStop, OSError subclasses with the program's messages,
// MemoryError, TypeError and ValueError; a write that failed after the
// first failure rides on its exception. The GIL is released while the
// library works, and every input buffer is held for the whole call; a
// signal's exception (KeyboardInterrupt) stops a conversion within a
// fraction of a second.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "zabs/zabs.h"

namespace py = pybind11;

namespace {

// The module's exception types, made once at import.
struct Exceptions {
  // The three classes hold no object until the module's initialisation fills them, so nothing may
  // raise through them before that.
  py::object floating_point_stop, output_not_opened, output_is_input;
};
// Allocated on first use and not deleted: a static object's destructor would drop the Python
// references at process exit, when the interpreter may already be gone.
Exceptions& exceptions() {
  static Exceptions* types = new Exceptions;  // lives as long as the interpreter's module
  return *types;
}

zabs_settings settings_of(bool auto_abscissa, double step, double start) {
  return zabs_settings{sizeof(zabs_settings), auto_abscissa ? 1 : 0, step, start, 0, nullptr, nullptr};
}

// The interpreter's main thread, the one that runs signal handlers.
unsigned long main_thread_ident = 0;

// A memory input below this converts in a few milliseconds: it runs
// without a worker thread, a Ctrl-C meanwhile acts as soon as it ends.
constexpr std::size_t kQuickInput = std::size_t{1} << 20;

// Runs call(settings), a conversion, without the GIL. On the main thread,
// when `may_take_long`, it runs on a worker thread while this thread waits
// in slices of 50 ms and between them checks for signals with the GIL: the
// exception that a signal's handler raised (KeyboardInterrupt for Ctrl-C)
// stops the conversion through the settings' cancel hook, and is raised
// once the conversion has ended (an output file keeps what was written).
// When no thread can be had, the conversion runs here, as on other threads.
template <class Call>
zabs_status run_released(zabs_settings settings, bool may_take_long, Call&& call) {
  if (!may_take_long || PyThread_get_thread_ident() != main_thread_ident) {
    py::gil_scoped_release released;
    return call(settings);
  }
  std::atomic<int> cancelled{0};
  settings.cancel = [](void* context) { return static_cast<std::atomic<int>*>(context)->load(std::memory_order_relaxed); };
  settings.cancel_context = &cancelled;
  std::promise<zabs_status> promise;
  std::future<zabs_status> result = promise.get_future();
  std::thread worker;
  {
    py::gil_scoped_release released;
    try {
      worker = std::thread([&] { promise.set_value(call(settings)); });
    } catch (const std::system_error&) {
      settings.cancel = nullptr;
      return call(settings);
    }
  }
  bool interrupted = false;
  for (;;) {
    {
      py::gil_scoped_release released;
      if (result.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) {
        worker.join();
        break;
      }
    }
    if (!interrupted && PyErr_CheckSignals() != 0) {
      interrupted = true;
      cancelled.store(1, std::memory_order_relaxed);
    }
  }
  if (interrupted) throw py::error_already_set();
  return result.get();
}

// Output gathered in memory from malloc, handed to Python as bytes.
struct Gathered {
  // Owned by this object and resized with realloc, so it must be released with free. It stays null
  // until the first write that needs room.
  char* data = nullptr;
  std::size_t size = 0, capacity = 0;
  ~Gathered() { std::free(data); }

  // The handler's callback: appends `count` bytes and returns 0, or an errno value when memory
  // runs out. It runs without the GIL, so it may touch no Python object.
  static int write(void* context, const char* bytes, std::size_t count) {
    auto& self = *static_cast<Gathered*>(context);
    // size does not exceed capacity, so the subtraction cannot wrap, whereas size + count compared
    // with capacity could.
    if (self.capacity - self.size < count) {
      // Doubling keeps the number of reallocations small; the second term serves a piece larger
      // than that. With capacity 100, size 90 and count 20 the block grows to 200; the first
      // write, from capacity 0, gets exactly its count.
      const std::size_t grown = std::max(self.capacity * 2, self.size + count);
      void* larger = std::realloc(self.data, grown);
      // The result goes into a separate variable because a failed realloc leaves the old block
      // allocated: data still points to it and the destructor frees it.
      if (larger == nullptr) return ENOMEM;
      self.data = static_cast<char*>(larger);
      self.capacity = grown;
    }
    std::memcpy(self.data + self.size, bytes, count);
    self.size += count;
    return 0;
  }
  // Copies the gathered bytes into a new Python object, so the GIL must be held. With nothing
  // written data is null, and the empty literal stands in with size 0.
  py::bytes bytes() const { return py::bytes(data != nullptr ? data : "", size); }
};

// The program's message for `failure`, without its final line feed (or
// only its first line).
std::string message_text(const zabs_failure& failure, bool first_line_only = false) {
  std::string text(zabs_failure_message(&failure, nullptr, 0), '\0');
  zabs_failure_message(&failure, text.data(), text.size() + 1);
  if (first_line_only) text.erase(std::min(text.find('\n'), text.size()));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// `text` as str; a file name's bytes that are not UTF-8 become surrogates,
// as os.fsdecode makes them.
py::str decoded(const std::string& text) {
  PyObject* result = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(result);
}

py::str message_of(const zabs_failure& failure, bool first_line_only = false) {
  return decoded(message_text(failure, first_line_only));
}

zabs_failure stop_of(int fault) {
  zabs_failure failure = ZABS_FAILURE_INIT;
  failure.status = ZABS_FLOATING_POINT_STOP;
  failure.fault = fault;
  return failure;
}

// The word that the library gives a fault code ("Overflow", "Domain").
py::str fault_kind(int fault) {
  const char* word = zabs_fault_word(fault);
  return py::str(word != nullptr ? word : "");
}

py::object new_error(const py::handle& type, const py::tuple& arguments, const py::dict& attributes) {
  py::object error = py::reinterpret_borrow<py::object>(type)(*arguments);
  for (auto item : attributes) py::setattr(error, item.first, item.second);
  return error;
}

[[noreturn]] void raise(const py::object& error) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// The floating-point stop of `fault` outside a conversion (no line, no
// records); `attributes` adds to them.
[[noreturn]] void raise_stop(int fault, py::dict attributes) {
  attributes["line"] = py::none();
  attributes["kind"] = fault_kind(fault);
  attributes["records"] = py::none();
  attributes["later_write_error"] = py::none();
  raise(new_error(exceptions().floating_point_stop, py::make_tuple(message_of(stop_of(fault), true)), attributes));
}

// The exception for `failure` alone; `records` is what came before it,
// `filename` the caller's name of the file that the message names. A
// shortage of memory is a MemoryError, also when it reached the library
// as a read or write error (ENOMEM), as the module's own output buffers
// report theirs.
py::object error_of(const zabs_failure& failure, const py::object& records, const py::object& filename) {
  const py::str message = message_of(failure, true);
  py::dict attributes;
  switch (failure.status) {
    case ZABS_FLOATING_POINT_STOP:
      attributes["line"] = failure.line > 0 ? py::object(py::int_(failure.line)) : py::object(py::none());
      attributes["kind"] = fault_kind(failure.fault);
      attributes["records"] = records;
      attributes["later_write_error"] = py::none();
      // The report's first line; the second ends the program's.
      return new_error(exceptions().floating_point_stop, py::make_tuple(message), attributes);
    case ZABS_INPUT_NOT_FOUND:
      attributes["filename"] = filename;
      return new_error(PyExc_FileNotFoundError, py::make_tuple(ENOENT, message), attributes);
    case ZABS_OUTPUT_NOT_OPENED: return new_error(exceptions().output_not_opened, py::make_tuple(message), attributes);
    case ZABS_OUTPUT_IS_INPUT: return new_error(exceptions().output_is_input, py::make_tuple(message), attributes);
    case ZABS_READ_ERROR:
    case ZABS_WRITE_ERROR:
      if (failure.error == ENOMEM) return new_error(PyExc_MemoryError, py::make_tuple(message), attributes);
      if (failure.status == ZABS_READ_ERROR) attributes["later_write_error"] = py::none();
      // OSError(errno, text) becomes the subclass of that error number.
      return new_error(PyExc_OSError, py::make_tuple(failure.error, message), attributes);
    case ZABS_OUT_OF_MEMORY: return new_error(PyExc_MemoryError, py::make_tuple(message), attributes);
    default: return new_error(PyExc_RuntimeError, py::make_tuple(message), attributes);
  }
}

// Raises the exception for `failure`. A write that failed after it (full
// disk, output that could not be held) comes second, as in the program's
// report: its exception is the attribute later_write_error, and its line a
// note, while the first failure stays the exception raised.
[[noreturn]] void raise_failure(const zabs_failure& failure, const py::object& records,
                                const py::object& filename = py::none()) {
  py::object error = error_of(failure, records, filename);
  if (failure.later_write_error != 0) {
    zabs_failure later = ZABS_FAILURE_INIT;
    later.status = ZABS_WRITE_ERROR;
    later.error = failure.later_write_error;
    py::setattr(error, "later_write_error", error_of(later, py::none(), py::none()));
    if (py::hasattr(error, "add_note")) error.attr("add_note")(message_of(later));
  }
  raise(error);
}

// The bytes that a call reads, held for the whole call: the buffer of an
// object that exports a C-contiguous one (bytes, bytearray, memoryview,
// mmap, numpy arrays, ...), so that nothing can resize or free it meanwhile
// (a resize raises BufferError), or the UTF-8 of a str. Made and released
// with the GIL.
class InputBytes {
 public:
  explicit InputBytes(const py::handle& data) {
    if (PyUnicode_Check(data.ptr())) {
      Py_ssize_t size = 0;
      const char* text = PyUnicode_AsUTF8AndSize(data.ptr(), &size);
      if (text == nullptr) throw py::error_already_set();  // UnicodeEncodeError, a ValueError
      text_ = py::reinterpret_borrow<py::object>(data);
      data_ = text;
      size_ = static_cast<std::size_t>(size);
      return;
    }
    if (!PyObject_CheckBuffer(data.ptr())) {
      throw py::type_error("data must be a bytes-like object or str, not " +
                           std::string(Py_TYPE(data.ptr())->tp_name));
    }
    // A buffer that is not C-contiguous is refused by its exporter, as for
    // any bytes-like argument in Python.
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    held_ = true;
    data_ = static_cast<const char*>(view_.buf);
    size_ = static_cast<std::size_t>(view_.len);
  }
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes() {
    if (held_) PyBuffer_Release(&view_);
  }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  Py_buffer view_{};
  bool held_ = false;
  py::object text_;
  const char* data_ = "";
  std::size_t size_ = 0;
};

// A file object read in blocks by the library, through its readinto
// (into a bytearray of the reader's own, copied out) or its read; a text
// file's str as its UTF-8.
// The read callback takes the GIL for each block; the file's exception
// (or a wrong answer's TypeError or ValueError) is kept and raised once
// the conversion has ended.
class FileReader {
 public:
  explicit FileReader(const py::handle& file) : file_(py::reinterpret_borrow<py::object>(file)) {
    if (py::hasattr(file_, "readinto")) {
      readinto_ = file_.attr("readinto");
      block_ = py::reinterpret_steal<py::object>(PyByteArray_FromStringAndSize(nullptr, kBlock));
      if (!block_) throw py::error_already_set();
    } else {
      read_ = file_.attr("read");
    }
  }

  static std::ptrdiff_t read(void* context, char* buffer, std::size_t capacity, int* error) {
    auto& self = *static_cast<FileReader*>(context);
    py::gil_scoped_acquire gil;
    try {
      return self.read_block(buffer, std::min(capacity, static_cast<std::size_t>(kBlock)));
    } catch (py::error_already_set& failure) {
      self.failure_ = std::make_unique<py::error_already_set>(std::move(failure));
    } catch (const py::builtin_exception& failure) {
      failure.set_error();
      self.failure_ = std::make_unique<py::error_already_set>();
    } catch (const std::exception& failure) {
      self.failure_ = std::make_unique<py::error_already_set>(as_python_error(failure));
    }
    *error = EIO;
    return -1;
  }

  // Raises what the file raised, if it did. REQUIRES: the GIL.
  void raise_if_failed() {
    if (failure_) {
      std::unique_ptr<py::error_already_set> failure = std::move(failure_);
      throw py::error_already_set(*failure);
    }
  }

 private:
  static constexpr Py_ssize_t kBlock = Py_ssize_t{1} << 20;

  static py::error_already_set as_python_error(const std::exception& failure) {
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
      PyErr_NoMemory();
    } else {
      PyErr_SetString(PyExc_RuntimeError, failure.what());
    }
    return py::error_already_set();
  }

  std::ptrdiff_t read_block(char* buffer, std::size_t capacity) {
    if (!pending_.empty()) return take_pending(buffer, capacity);
    if (readinto_) {
      // The block may have been resized by the file; it is ours again.
      if (PyByteArray_Resize(block_.ptr(), static_cast<Py_ssize_t>(capacity)) != 0) throw py::error_already_set();
      py::object answer = readinto_(block_);
      if (answer.is_none()) throw py::type_error("the file object returned no data (a non-blocking file?)");
      const Py_ssize_t count = py::cast<Py_ssize_t>(answer);
      if (count < 0 || count > PyByteArray_GET_SIZE(block_.ptr()) || static_cast<std::size_t>(count) > capacity) {
        throw py::value_error("the file object's readinto returned a count beyond its buffer");
      }
      std::memcpy(buffer, PyByteArray_AS_STRING(block_.ptr()), static_cast<std::size_t>(count));
      return static_cast<long>(count);
    }
    // A text file gives characters, up to four bytes of UTF-8 each.
    py::object answer = read_(gives_text_ ? std::max<std::size_t>(capacity / 4, 1) : capacity);
    if (answer.is_none()) throw py::type_error("the file object returned no data (a non-blocking file?)");
    if (PyUnicode_Check(answer.ptr())) {
      // Its UTF-8, surrogates back to the bytes they stand for (as
      // os.fsencode); what does not fit is handed out next.
      gives_text_ = true;
      PyObject* encoded = PyUnicode_AsEncodedString(answer.ptr(), "utf-8", "surrogateescape");
      if (encoded == nullptr) throw py::error_already_set();
      const py::bytes utf8 = py::reinterpret_steal<py::bytes>(encoded);
      pending_.assign(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
      return take_pending(buffer, capacity);
    }
    Py_buffer view{};
    if (PyObject_GetBuffer(answer.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    const std::size_t count = static_cast<std::size_t>(view.len);
    if (count > capacity) {
      PyBuffer_Release(&view);
      throw py::value_error("the file object's read returned more bytes than asked for");
    }
    std::memcpy(buffer, view.buf, count);
    PyBuffer_Release(&view);
    return static_cast<long>(count);
  }

  long take_pending(char* buffer, std::size_t capacity) {
    const std::size_t count = std::min(capacity, pending_.size());
    std::memcpy(buffer, pending_.data(), count);
    pending_.erase(0, count);
    return static_cast<long>(count);
  }

  py::object file_, readinto_, read_, block_;
  bool gives_text_ = false;  // read gives str: a text file
  std::string pending_;      // the UTF-8 of a text file's last read not yet handed out
  std::unique_ptr<py::error_already_set> failure_;
};

// A file object: one with readinto or read, and no buffer of its own.
bool is_file_object(const py::handle& object) {
  return !PyObject_CheckBuffer(object.ptr()) && !PyUnicode_Check(object.ptr()) &&
         (PyObject_HasAttrString(object.ptr(), "readinto") != 0 || PyObject_HasAttrString(object.ptr(), "read") != 0);
}

// A file name from str, bytes or an os.PathLike, as the system takes it.
std::string path_of(const py::handle& name, const char* what) {
  // Checked before os.fsencode so that the TypeError names the parameter at fault.
  if (!PyUnicode_Check(name.ptr()) && !PyBytes_Check(name.ptr()) && !PyObject_HasAttrString(name.ptr(), "__fspath__")) {
    throw py::type_error(std::string(what) + " must be a path (str, bytes or os.PathLike), not " +
                         Py_TYPE(name.ptr())->tp_name);
  }
  py::object os = py::module_::import("os");
  // os.fsencode resolves a path object through __fspath__ and turns surrogates back into the bytes
  // they stand for, the reverse of the decoding in message_of.
  py::bytes encoded = os.attr("fsencode")(name);
  std::string path = encoded;
  // The library gets the path as a C string, which would end at the first NUL and name another
  // file.
  if (path.find('\0') != std::string::npos) throw py::value_error(std::string(what) + " holds a NUL character");
  return path;
}

// Output written straight into a bytes object made beforehand (with the
// GIL) and sized for the common case, about as long as the input; what
// does not fit gathers beside it. The bytes are the writer's alone until
// take() hands them to Python, so they are filled without the GIL.
class BytesOutput {
 public:
  explicit BytesOutput(std::size_t expected)
      : bytes_(py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(expected)))),
        capacity_(expected) {
    if (!bytes_) throw py::error_already_set();
  }

  // The handler's callback for convert(): fills the prepared object first, then the overflow
  // buffer, and returns 0 or Gathered's ENOMEM.
  static int write(void* context, const char* bytes, std::size_t count) {
    auto& self = *static_cast<BytesOutput*>(context);
    // Once anything has gone to rest_, all later pieces must follow it there. With capacity 10 and
    // 8 bytes used, a piece of 5 goes to rest_; a next piece of 1 would still fit in front, but
    // would then come out before the 5.
    if (self.rest_.size == 0 && self.capacity_ - self.size_ >= count) {
      std::memcpy(PyBytes_AS_STRING(self.bytes_.ptr()) + self.size_, bytes, count);
      self.size_ += count;
      return 0;
    }
    return Gathered::write(&self.rest_, bytes, count);
  }

  // The output as bytes. REQUIRES: the GIL.
  py::bytes take() {
    if (rest_.size == 0) {
      // _PyBytes_Resize needs the sole reference and may move the object. On failure it frees the
      // object itself, so bytes_ has to let go of it first.
      PyObject* bytes = bytes_.release().ptr();
      if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(size_)) != 0) throw py::error_already_set();
      return py::reinterpret_steal<py::bytes>(bytes);
    }
    // The overflow case costs one more allocation and copy: the filled front part, then rest_, in
    // the order they were written.
    py::object whole = py::reinterpret_steal<py::object>(
        PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size_ + rest_.size)));
    if (!whole) throw py::error_already_set();
    std::memcpy(PyBytes_AS_STRING(whole.ptr()), PyBytes_AS_STRING(bytes_.ptr()), size_);
    std::memcpy(PyBytes_AS_STRING(whole.ptr()) + size_, rest_.data, rest_.size);
    return py::reinterpret_steal<py::bytes>(whole.release());
  }

 private:
  py::object bytes_;
  std::size_t capacity_;
  // Bytes filled in bytes_ so far; those in rest_ are counted there. The part of bytes_ beyond it
  // is uninitialised and must not reach Python.
  std::size_t size_ = 0;
  Gathered rest_;
};

py::bytes convert(const py::object& data, bool auto_abscissa, double step, double start) {
  const zabs_settings settings = settings_of(auto_abscissa, step, start);
  if (is_file_object(data)) {
    FileReader reader(data);
    BytesOutput output(std::size_t{1} << 16);
    zabs_handler handler = ZABS_HANDLER_INIT;
    handler.write = &BytesOutput::write;
    handler.context = &output;
    zabs_failure failure = ZABS_FAILURE_INIT;
    const zabs_status status = run_released(settings, true, [&](const zabs_settings& given) {
      return zabs_convert_reader(&FileReader::read, &reader, &given, &handler, &failure);
    });
    reader.raise_if_failed();
    if (status != ZABS_OK) raise_failure(failure, output.take());
    return output.take();
  }
  const InputBytes input(data);
  // A record of the common data takes a little less than its line.
  BytesOutput output(input.size() + input.size() / 8 + 4096);
  const zabs_handler handler{sizeof(zabs_handler), &BytesOutput::write, nullptr, &output, 0};
  zabs_failure failure = ZABS_FAILURE_INIT;
  const zabs_status status = run_released(settings, input.size() >= kQuickInput, [&](const zabs_settings& given) {
    return zabs_convert(input.data(), input.size(), &given, &handler, &failure);
  });
  if (status != ZABS_OK) raise_failure(failure, output.take());
  return output.take();
}

py::object convert_file(const py::object& infile, const py::object& outfile, bool auto_abscissa, double step,
                        double start) {
  const std::string input = path_of(infile, "infile");
  const zabs_settings settings = settings_of(auto_abscissa, step, start);
  zabs_failure failure = ZABS_FAILURE_INIT;
  zabs_status status;
  if (!outfile.is_none()) {
    const std::string output = path_of(outfile, "outfile");
    status = run_released(settings, true, [&](const zabs_settings& given) {
      return zabs_convert_file(input.c_str(), output.c_str(), &given, &failure);
    });
    if (status != ZABS_OK) {
      raise_failure(failure, py::none(), infile);
    }
    return py::none();
  }
  Gathered output;
  const zabs_handler handler{sizeof(zabs_handler), &Gathered::write, nullptr, &output, 0};
  status = run_released(settings, true, [&](const zabs_settings& given) {
    return zabs_convert_file_to(input.c_str(), &given, &handler, &failure);
  });
  if (status != ZABS_OK) raise_failure(failure, output.bytes(), infile);
  return output.bytes();
}

// The records of a conversion, gathered without the GIL: the columns, the
// texts when asked for, and the comment lines when asked for.
struct RecordColumns {
  bool keep_texts = true, keep_comments = false;
  std::vector<double> abscissas, magnitudes;
  std::vector<std::int64_t> lines;
  std::string texts;
  std::vector<std::int64_t> ends;  // where each record's text ends in `texts`
  std::vector<std::int64_t> comment_lines;
  std::string comments;
  std::vector<std::int64_t> comment_ends;
  // Tells read_records that take() itself ran out of memory.
  bool short_of_memory = false;

  static int take(void* context, const zabs_record* record) {
    auto& self = *static_cast<RecordColumns*>(context);
    try {
      if (record->kind == ZABS_RECORD) {
        self.abscissas.push_back(record->abscissa);
        self.magnitudes.push_back(record->magnitude);
        self.lines.push_back(static_cast<std::int64_t>(record->line));
        if (self.keep_texts) {
          self.texts.append(record->text, record->text_size);
          self.ends.push_back(static_cast<std::int64_t>(self.texts.size()));
        }
      } else if (record->kind == ZABS_COMMENT && self.keep_comments) {
        self.comment_lines.push_back(static_cast<std::int64_t>(record->line));
        self.comments.append(record->text, record->text_size);
        self.comment_ends.push_back(static_cast<std::int64_t>(self.comments.size()));
      }
    } catch (const std::bad_alloc&) {
      self.short_of_memory = true;
      return 1;
    }
    return 0;
  }

  // A float64 or int64 array that takes over the vector.
  template <class T>
  static py::array array(std::vector<T>& values) {
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule release(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), release);
  }

  // The pieces of `bytes` that `ends` marks, as str (the bytes as UTF-8,
  // others kept as surrogates, so that os.fsencode gives them back).
  // Texts that repeat (labels, empty texts) share one str: a short text is
  // looked up among those made last, by a hash of its bytes.
  static py::list strings(const std::string& bytes, const std::vector<std::int64_t>& ends) {
    constexpr std::size_t kShort = 32, kSlots = 256;
    struct Slot {
      std::size_t begin = 0, size = 0;
      py::object text;
    };
    std::vector<Slot> made(kSlots);
    py::list list(ends.size());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const auto end = static_cast<std::size_t>(ends[i]);
      const std::size_t size = end - begin;
      const char* data = bytes.data() + begin;
      Slot* slot = nullptr;
      if (size <= kShort) {
        std::uint32_t hash = 2166136261u;
        for (std::size_t k = 0; k < size; ++k) hash = (hash ^ static_cast<unsigned char>(data[k])) * 16777619u;
        slot = &made[hash % kSlots];
        if (slot->text && slot->size == size && std::memcmp(bytes.data() + slot->begin, data, size) == 0) {
          PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), slot->text.inc_ref().ptr());
          begin = end;
          continue;
        }
      }
      PyObject* text = PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(size), "surrogateescape");
      if (text == nullptr) throw py::error_already_set();
      PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), text);
      if (slot != nullptr) *slot = Slot{begin, size, py::reinterpret_borrow<py::object>(text)};
      begin = end;
    }
    return list;
  }

  // (abscissas, magnitudes, lines, texts, comments): texts a list of str
  // (text mode 1), None (0), or (bytes, ends) (2); comments None, or a
  // list of (line, str).
  py::tuple to_python(int text_mode) {
    py::object text_column = py::none();
    if (text_mode == 1) {
      text_column = strings(texts, ends);
    } else if (text_mode == 2) {
      py::bytes joined(texts.data(), texts.size());
      text_column = py::make_tuple(joined, array(ends));
    }
    py::object comment_list = py::none();
    if (keep_comments) {
      py::list texts_of_comments = strings(comments, comment_ends);
      py::list pairs(comment_lines.size());
      for (std::size_t i = 0; i < comment_lines.size(); ++i) {
        pairs[i] = py::make_tuple(comment_lines[i], texts_of_comments[i]);
      }
      comment_list = pairs;
    }
    py::array abscissa_array = array(abscissas);
    py::array magnitude_array = array(magnitudes);
    py::array line_array = array(lines);
    return py::make_tuple(abscissa_array, magnitude_array, line_array, text_column, comment_list);
  }
};

// The records of `source`: a file named by a str or os.PathLike, the data
// of a bytes-like object, or a binary file object read in blocks.
py::tuple read_records(const py::object& source, bool auto_abscissa, double step, double start, int text_mode,
                       bool comments) {
  if (text_mode < 0 || text_mode > 2) throw py::value_error("text mode must be 0, 1 or 2");
  const zabs_settings settings = settings_of(auto_abscissa, step, start);
  RecordColumns columns;
  columns.keep_texts = text_mode != 0;
  columns.keep_comments = comments;
  zabs_handler handler = ZABS_HANDLER_INIT;
  handler.record = &RecordColumns::take;
  handler.context = &columns;
  zabs_failure failure = ZABS_FAILURE_INIT;
  zabs_status status;
  std::string path;  // the failure's name points into it
  if (!PyUnicode_Check(source.ptr()) && PyObject_CheckBuffer(source.ptr())) {
    const InputBytes input(source);
    status = run_released(settings, input.size() >= kQuickInput, [&](const zabs_settings& given) {
      return zabs_convert(input.data(), input.size(), &given, &handler, &failure);
    });
  } else if (is_file_object(source)) {
    FileReader reader(source);
    status = run_released(settings, true, [&](const zabs_settings& given) {
      return zabs_convert_reader(&FileReader::read, &reader, &given, &handler, &failure);
    });
    reader.raise_if_failed();
  } else {
    if (!PyUnicode_Check(source.ptr()) && !PyObject_HasAttrString(source.ptr(), "__fspath__")) {
      throw py::type_error("source must be a path (str or os.PathLike), a bytes-like object or a binary file object, not " +
                           std::string(Py_TYPE(source.ptr())->tp_name));
    }
    path = path_of(source, "source");
    status = run_released(settings, true, [&](const zabs_settings& given) {
      return zabs_convert_file_to(path.c_str(), &given, &handler, &failure);
    });
  }
  if (columns.short_of_memory) {
    zabs_failure shortage = ZABS_FAILURE_INIT;
    shortage.status = ZABS_OUT_OF_MEMORY;
    raise_failure(shortage, py::none());
  }
  if (status != ZABS_OK) raise_failure(failure, columns.to_python(text_mode), source);
  return columns.to_python(text_mode);
}

// The element-wise magnitude of two arrays broadcast against each other,
// of any strides: the innermost axis goes to zabs_magnitudes, the outer
// ones are counted here. With `out` (a writable float64 array), the two
// are broadcast to its shape and the magnitudes written into it.
py::object magnitude(const py::object& real_object, const py::object& imag_object, const py::object& out_object) {
  py::module_ numpy = py::module_::import("numpy");
  auto as_double = [&](const py::object& value) {
    py::object array = numpy.attr("asarray")(value);
    const char kind = py::cast<py::dtype>(array.attr("dtype")).kind();
    if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b') {
      throw py::type_error("magnitude takes real numbers, not an array of dtype " +
                           py::cast<std::string>(py::str(array.attr("dtype"))));
    }
    return py::array_t<double>::ensure(array);  // a view when already float64
  };
  py::array_t<double> real = as_double(real_object), imag = as_double(imag_object);
  if (!real || !imag) throw py::error_already_set();
  py::array real_view, imag_view;
  py::array_t<double> result;
  if (out_object.is_none()) {
    py::tuple broadcast = numpy.attr("broadcast_arrays")(real, imag);  // ValueError when they do not broadcast
    real_view = broadcast[0];
    imag_view = broadcast[1];
    result = py::array_t<double>(std::vector<py::ssize_t>(real_view.shape(), real_view.shape() + real_view.ndim()));
  } else {
    if (!py::isinstance<py::array>(out_object) || !py::isinstance<py::array_t<double>>(out_object)) {
      throw py::type_error("out must be a numpy array of dtype float64");
    }
    result = py::reinterpret_borrow<py::array_t<double>>(out_object);
    if (!result.writeable()) throw py::value_error("out is read-only");
    py::object shape = out_object.attr("shape");
    real_view = numpy.attr("broadcast_to")(real, shape);  // ValueError when it does not broadcast
    imag_view = numpy.attr("broadcast_to")(imag, shape);
  }
  std::vector<py::ssize_t> shape(result.shape(), result.shape() + result.ndim());
  const py::ssize_t dimensions = real_view.ndim();
  const py::ssize_t inner = dimensions > 0 ? shape[static_cast<std::size_t>(dimensions - 1)] : 1;
  std::size_t outer = 1;
  for (py::ssize_t d = 0; d + 1 < dimensions; ++d) outer *= static_cast<std::size_t>(shape[static_cast<std::size_t>(d)]);
  if (inner == 0) outer = 0;
  const auto* real_data = static_cast<const char*>(real_view.data());
  const auto* imag_data = static_cast<const char*>(imag_view.data());
  auto* out_data = reinterpret_cast<char*>(result.mutable_data());
  const py::ssize_t* real_strides = real_view.strides();
  const py::ssize_t* imag_strides = imag_view.strides();
  const py::ssize_t* out_strides = result.strides();
  zabs_status status = ZABS_OK;
  std::size_t failed = 0, failed_row = 0;
  int fault = 0;
  {
    py::gil_scoped_release released;
    std::vector<py::ssize_t> index(static_cast<std::size_t>(dimensions > 1 ? dimensions - 1 : 0), 0);
    for (std::size_t row = 0; row < outer && status == ZABS_OK; ++row) {
      py::ssize_t real_offset = 0, imag_offset = 0, out_offset = 0;
      for (std::size_t d = 0; d < index.size(); ++d) {
        real_offset += index[d] * real_strides[d];
        imag_offset += index[d] * imag_strides[d];
        out_offset += index[d] * out_strides[d];
      }
      const ptrdiff_t last = dimensions > 0 ? dimensions - 1 : 0;
      status = zabs_magnitudes(reinterpret_cast<const double*>(real_data + real_offset),
                               dimensions > 0 ? real_strides[last] : 0,
                               reinterpret_cast<const double*>(imag_data + imag_offset),
                               dimensions > 0 ? imag_strides[last] : 0, reinterpret_cast<double*>(out_data + out_offset),
                               dimensions > 0 ? out_strides[last] : 0, static_cast<std::size_t>(inner), &failed, &fault);
      failed_row = row;
      for (std::size_t d = index.size(); d-- > 0;) {
        if (++index[d] < shape[d]) break;
        index[d] = 0;
      }
    }
  }
  if (status == ZABS_FLOATING_POINT_STOP) {
    py::dict attributes;
    attributes["index"] = py::int_(failed_row * static_cast<std::size_t>(inner) + failed);
    raise_stop(fault, attributes);
  }
  if (dimensions == 0 && out_object.is_none()) return py::float_(*result.data());
  return result;
}

std::string format_number(double value) {
  // One more than the column's width, for the closing NUL at which the returned string ends.
  char field[ZABS_NUMBER_WIDTH + 1];
  zabs_format_number(value, field);
  return field;
}

double next_abscissa(double start, double step) {
  double next = 0;
  int fault = 0;
  if (zabs_next_abscissa(start, step, &next, &fault) != ZABS_OK) raise_stop(fault, py::dict());
  return next;
}

}  // namespace

PYBIND11_MODULE(_zabs, module) {
  module.doc() = "The extension module of zabs: the conversions over the C interface (see the package zabs).";
  module.attr("__version__") = zabs_version();
  // pybind11 looks numpy's C API up once, under a lock of its own; done on
  // first use, a second thread waiting for that lock with the GIL would
  // deadlock the first, which imports numpy and needs the GIL. Done here,
  // under the import, before any call.
  py::detail::npy_api::get();
  main_thread_ident = py::cast<unsigned long>(py::module_::import("threading").attr("main_thread")().attr("ident"));

  py::object floating_point_error = py::reinterpret_borrow<py::object>(PyExc_FloatingPointError);
  py::object os_error = py::reinterpret_borrow<py::object>(PyExc_OSError);
  auto new_type = [&](const char* name, const py::object& base, const char* doc) {
    PyObject* type = PyErr_NewExceptionWithDoc((std::string("zabs.") + name).c_str(), doc, base.ptr(), nullptr);
    if (type == nullptr) throw py::error_already_set();
    py::object object = py::reinterpret_steal<py::object>(type);
    module.attr(name) = object;
    return object;
  };
  exceptions().floating_point_stop = new_type(
      "FloatingPointStop", floating_point_error,
      "A floating-point stop: a magnitude or abscissa beyond the double range (kind 'Overflow'), a part -NAN\n"
      "(kind 'Domain'), or a number of 1.19e4932 or more. Attributes: line (the failing input line, from 1),\n"
      "kind, records (what the lines before it gave, as the function would have returned it), and\n"
      "later_write_error (None, or the exception of a write that failed after it: OSError, or MemoryError\n"
      "when the output could not be held; its line is also a note of this exception).");
  exceptions().output_not_opened =
      new_type("OutputNotOpened", os_error, "The output file cannot be created (a directory, a missing folder).");
  exceptions().output_is_input =
      new_type("OutputIsInput", os_error, "The output file name designates the input file; nothing was touched.");

  // The functions that zabs/__init__.py wraps, documents and types.
  module.def("convert", &convert, py::arg("data"), py::arg("auto_abscissa"), py::arg("step"), py::arg("start"));
  module.def("convert_file", &convert_file, py::arg("infile"), py::arg("outfile"), py::arg("auto_abscissa"),
             py::arg("step"), py::arg("start"));
  module.def("read", &read_records, py::arg("source"), py::arg("auto_abscissa"), py::arg("step"), py::arg("start"),
             py::arg("text_mode"), py::arg("comments"));
  module.def("magnitude", &magnitude, py::arg("real"), py::arg("imag"), py::arg("out"));
  module.def("format_number", &format_number, py::arg("x"));
  module.def("next_abscissa", &next_abscissa, py::arg("start"), py::arg("step"));
}
