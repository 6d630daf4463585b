/* zabs: the conversion of complex data lines into magnitudes, as a C
 * library. Each data line of the input holds an abscissa and the real and
 * imaginary parts of a complex value; its record holds the abscissa, the
 * magnitude sqrt(real² + imag²) and the text after the numbers, printed as
 * "%15.8g %15.8g %s\n" and correctly rounded. Comment lines (';' first) are
 * copied, blank lines dropped. The bytes handed out are exactly those that
 * the zabs program writes to its output file.
 *
 * Contract for every function here:
 * - No global state: calls on different objects, or functions without an
 *   object, may run on any threads at once. One zabs_stream is used by one
 *   thread at a time.
 * - Every failure is a returned zabs_status, with its details in a
 *   zabs_failure when the caller passes one (NULL is allowed wherever a
 *   zabs_failure* is taken). No exception leaves the library, and it never
 *   aborts the process, also when memory runs out.
 * - Each callback is called from one thread at a time and must not throw
 *   (C++) or longjmp out of the library. A record callback, and every
 *   callback of a conversion with a record callback or on one thread
 *   (settings.threads 1, a small input or one that arrives a line at a
 *   time), runs on the calling thread. A conversion on several threads
 *   without a record callback may call the read callback and the cancel
 *   hook on any of its threads, and the write callback on any of them,
 *   too, possibly at the same time as the read callback on another; the
 *   threads it starts have stacks of 512 KiB.
 *   When threads or their memory cannot be had, it converts with those
 *   that could be started, or on the calling thread alone.
 * - What a caller hands in is checked or normalised once, where it enters:
 *   every double (the parts, start and step of the number functions and
 *   of zabs_settings) is taken as the program could have read it, a NaN as
 *   the plain NaN of its sign whatever its payload, signalling or quiet, so
 *   that it follows the program's rules for a NaN (a -NAN part is a domain
 *   stop, a +NAN one gives +NAN) and is never taken for a failure of the
 *   library's own; a NULL where a pointer is required, a reader's count
 *   beyond its capacity or below -1, or a call from a callback into the
 *   stream that called it is ZABS_INVALID_ARGUMENT.
 * - The library's own writes to files raise no signal in the process: a
 *   pipe without a reader or the file size limit (SIGPIPE, SIGXFSZ) is a
 *   ZABS_WRITE_ERROR with EPIPE or EFBIG.
 */
#ifndef ZABS_ZABS_H
#define ZABS_ZABS_H

#include <stddef.h>
#include <stdint.h>

#include "zabs/version.h"

/* The interface's symbols are the only ones that the shared library
 * exports. On Windows a program that links zabs.dll declares them imported
 * (the default); one that links the static libzabs.a defines ZABS_STATIC
 * before including this header (CMake's zabs::zabs_static does). */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(ZABS_STATIC)
#define ZABS_API
#elif defined(ZABS_BUILDING_DLL)
#define ZABS_API __declspec(dllexport)
#else
#define ZABS_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ZABS_API __attribute__((visibility("default")))
#else
#define ZABS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The width of a printed number: a record's column. */
#define ZABS_NUMBER_WIDTH 15

/* Asked now and then whether to give up the conversion: returns nonzero to
 * stop. Called from any of the conversion's threads (never two at once),
 * at least once every 64 KiB of input taken and every 100 ms that a read
 * waits for input, and must be cheap and must not call into the library.
 * A conversion so stopped returns ZABS_CANCELLED within about 100 ms,
 * having handed out whole lines only (those of the input taken before it),
 * and an output file keeps what was written. Reads of a file wait at most
 * 100 ms at a time on POSIX systems (a FIFO, pipe, socket or terminal);
 * elsewhere, and in a caller's read callback, a read that blocks is not cut
 * short: the hook is asked when it returns. Opening an input FIFO that has
 * no writer waits for one unasked, except on Linux, where the wait is the
 * first read's. Streams (zabs_stream_feed) are fed by the caller, who stops
 * feeding them instead: they have no hook. */
typedef int (*zabs_cancel_fn)(void* context);

/* The settings of one conversion, as the program's "-a [step [start]]"
 * sets them. Initialise with ZABS_SETTINGS_INIT (no switch given). */
typedef struct zabs_settings {
  size_t size;       /* sizeof(zabs_settings), as ZABS_SETTINGS_INIT sets it */
  int auto_abscissa; /* nonzero: lines hold only the two parts; abscissas are generated */
  double step;       /* added to the abscissa after each data line */
  double start;      /* the abscissa of the first data line */
  unsigned threads;  /* 0: the processors the process may use; 1: the calling thread alone */
  zabs_cancel_fn cancel; /* NULL: never asked */
  void* cancel_context;  /* passed to cancel */
} zabs_settings;
#define ZABS_SETTINGS_INIT {sizeof(zabs_settings), 0, 0.0, 0.0, 0, NULL, NULL}

typedef enum zabs_status {
  ZABS_OK = 0,
  ZABS_FLOATING_POINT_STOP = 1, /* a magnitude or abscissa beyond the double range, a part -NAN,
                                   or a number of 1.19e4932 or more: see zabs_failure.fault */
  ZABS_READ_ERROR = 2,          /* reading the input failed part way (zabs_failure.error) */
  ZABS_WRITE_ERROR = 3,         /* a write callback or the output file failed (zabs_failure.error) */
  ZABS_OUT_OF_MEMORY = 4,       /* too little memory for the buffers */
  ZABS_INPUT_NOT_FOUND = 5,     /* the input file cannot be opened or is a directory */
  ZABS_OUTPUT_NOT_OPENED = 6,   /* the output file cannot be created */
  ZABS_OUTPUT_IS_INPUT = 7,     /* the output name designates the input file */
  ZABS_STOPPED = 8,             /* a record callback returned nonzero */
  ZABS_INVALID_ARGUMENT = 9,    /* a required pointer is NULL, a finished stream was fed, a stream was
                                   called from its own callback, or a reader's count was impossible */
  ZABS_INTERNAL_ERROR = 10,     /* a failure of the library itself; never expected */
  ZABS_CANCELLED = 11           /* the cancel hook asked to stop */
} zabs_status;

/* The kinds of floating-point stop, with the program's numbering. */
enum { ZABS_FAULT_NONE = 0, ZABS_FAULT_DOMAIN = 1, ZABS_FAULT_OVERFLOW = 4 };

/* What went wrong, when a function returned something other than ZABS_OK.
 * Everything that the input produced before the failure has been handed
 * out (for a floating-point stop: exactly the lines before the failing one,
 * each whole). Initialise with ZABS_FAILURE_INIT. */
typedef struct zabs_failure {
  size_t size;           /* sizeof(zabs_failure), as ZABS_FAILURE_INIT sets it; kept as it is */
  zabs_status status;
  int fault;             /* ZABS_FLOATING_POINT_STOP: ZABS_FAULT_OVERFLOW or ZABS_FAULT_DOMAIN */
  int error;             /* ZABS_READ_ERROR, ZABS_WRITE_ERROR: the system's error number (errno) */
  int later_write_error; /* a write that failed after the failure, while the output before it
                            was handed out: its error number; else 0 */
  uint64_t line;         /* ZABS_FLOATING_POINT_STOP: the failing input line, from 1 (blank and
                            comment lines count; a Ctrl-Z ends the input); else 0 */
  const char* name;      /* the file name that the program's message names (the caller's string) */
} zabs_failure;
#define ZABS_FAILURE_INIT {sizeof(zabs_failure), ZABS_OK, 0, 0, 0, 0, NULL}

/* The program's diagnostic for `failure`, as the zabs program writes it
 * (line ends included, such as "file in.dat not found\n" or "Floating point
 * error: Overflow.\nAbnormal program termination\n"), followed, as the
 * program follows it, by "write error: ...\n" for a later_write_error other
 * than EPIPE; empty for ZABS_OK and for a failure whose size is too small.
 * The statuses that the program has no message for (ZABS_STOPPED,
 * ZABS_INVALID_ARGUMENT, ZABS_INTERNAL_ERROR, ZABS_CANCELLED, and any value
 * outside the enum) get a short text of their own. Writes at most `size`
 * bytes, NUL included, as snprintf does, and returns the text's full
 * length. */
ZABS_API size_t zabs_failure_message(const zabs_failure* failure, char* buffer, size_t size);

/* A stable name for `status`, for logs and reports: "ok",
 * "floating_point_stop", "read_error", "write_error", "out_of_memory",
 * "input_not_found", "output_not_opened", "output_is_input", "stopped",
 * "invalid_argument", "internal_error", "cancelled"; "unknown_status" for a
 * value outside the enum. */
ZABS_API const char* zabs_ending_name(zabs_status status);

/* The exit status with which the zabs program ends after `failure`, as its
 * manual lists them: success for ZABS_OK (and NULL); a write failure's for
 * ZABS_WRITE_ERROR and after any later_write_error; a file error's for the
 * statuses that the program never meets; that of ZABS_INVALID_ARGUMENT for
 * a failure whose size is too small. */
ZABS_API int zabs_exit_status(const zabs_failure* failure);

/* The word that the program's message gives a floating-point stop's kind:
 * "Overflow" for ZABS_FAULT_OVERFLOW, "Domain" for ZABS_FAULT_DOMAIN; NULL
 * for any other value. */
ZABS_API const char* zabs_fault_word(int fault);

/* Writes `size` bytes of output. Returns 0, or a system error number
 * (errno value), which ends the conversion with ZABS_WRITE_ERROR. */
typedef int (*zabs_write_fn)(void* context, const char* bytes, size_t size);

/* Reads up to `capacity` bytes into `buffer`. Returns the count read, 0 at
 * the end of the input, or -1 with a system error number in *error (EIO
 * when it is left 0), which ends the conversion with ZABS_READ_ERROR. Any
 * other count (beyond `capacity`, or below -1) ends it with
 * ZABS_INVALID_ARGUMENT. */
typedef ptrdiff_t (*zabs_read_fn)(void* context, char* buffer, size_t capacity, int* error);

enum { ZABS_RECORD = 1, ZABS_COMMENT = 2 };

/* One output line, as a record callback receives it; its pointers are valid
 * during the call only. The library makes it: its size tells a caller
 * built against a later header which of its fields this library fills. */
typedef struct zabs_record {
  size_t size;         /* sizeof(zabs_record) of the library that runs */
  int kind;            /* ZABS_RECORD or ZABS_COMMENT */
  uint64_t line;       /* the input line it comes from, from 1 */
  double abscissa;     /* ZABS_RECORD: the abscissa, unrounded */
  double magnitude;    /* ZABS_RECORD: the magnitude, unrounded */
  const char* text;    /* ZABS_RECORD: the trailing text; ZABS_COMMENT: the line */
  size_t text_size;
  const char* output;  /* the output line, its line feed included */
  size_t output_size;
} zabs_record;

/* Receives one output line. Returns 0 to go on; anything else ends the
 * conversion with ZABS_STOPPED. A callback of a stream (record or write)
 * that feeds or finishes that stream gets ZABS_INVALID_ARGUMENT, and the
 * stream goes on unharmed; it must not free it. */
typedef int (*zabs_record_fn)(void* context, const zabs_record* record);

/* Where a conversion's output goes: its bytes to `write` (in blocks, or a
 * line at a time with `flush_lines`), and each line to `record`; either may
 * be NULL. Initialise with ZABS_HANDLER_INIT. */
typedef struct zabs_handler {
  size_t size;     /* sizeof(zabs_handler), as ZABS_HANDLER_INIT sets it */
  zabs_write_fn write;
  zabs_record_fn record;
  void* context;   /* passed to both */
  int flush_lines; /* nonzero: every finished line is handed to write at once */
} zabs_handler;
#define ZABS_HANDLER_INIT {sizeof(zabs_handler), NULL, NULL, NULL, 0}

/* The version: the ZABS_VERSION_STRING of the library that runs. */
ZABS_API const char* zabs_version(void);

/* The version as one number: the ZABS_VERSION_NUMBER of the library that
 * runs, MAJOR * 10000 + MINOR * 100 + PATCH (10100 for 1.1.0). */
ZABS_API int zabs_version_number(void);

/* Frees memory that the library handed out (zabs_convert_to_buffer);
 * NULL is allowed and does nothing. */
ZABS_API void zabs_free(void* memory);

/* Converts the `size` bytes at `input`. A large input is converted by
 * settings->threads threads in chunks of whole lines, with output
 * identical to the line-by-line conversion; with a record callback (and
 * no flush_lines), the threads make the records and the calling thread
 * hands them out in input order, the same records, bit for bit, as line
 * by line. */
ZABS_API zabs_status zabs_convert(const char* input, size_t size, const zabs_settings* settings,
                                  const zabs_handler* handler, zabs_failure* failure);

/* zabs_convert into one buffer from malloc: *output (free it with
 * zabs_free; also set after a failure, holding the output before it, or
 * NULL when nothing could be had) and its size *output_size. When the
 * buffer cannot grow, the output is short, and it says so: the status is
 * ZABS_OUT_OF_MEMORY, or after another failure (a floating-point stop)
 * that failure with later_write_error ENOMEM; *output then holds only the
 * start of the output before the failure. Otherwise it holds all of it. */
ZABS_API zabs_status zabs_convert_to_buffer(const char* input, size_t size, const zabs_settings* settings,
                                            char** output, size_t* output_size, zabs_failure* failure);

/* Converts what `read` delivers until it ends, as zabs_convert converts a
 * buffer. Memory stays bounded by the longest line, whatever the input's
 * length. */
ZABS_API zabs_status zabs_convert_reader(zabs_read_fn read, void* read_context, const zabs_settings* settings,
                                         const zabs_handler* handler, zabs_failure* failure);

/* A conversion fed in pieces of any size, in memory that grows only with
 * the longest line: each line is converted, and its output handed out, as
 * soon as its line feed arrives; zabs_stream_finish converts the last line
 * and hands out what the write buffer holds. Lines are converted on the
 * calling thread. */
typedef struct zabs_stream zabs_stream;

/* A new stream, or NULL when memory is short or an argument is NULL or too
 * small (see the contract above). The handler is copied. */
ZABS_API zabs_stream* zabs_stream_new(const zabs_settings* settings, const zabs_handler* handler);
/* Converts the lines that `bytes` finishes. After a failure the output
 * before it has been handed out, and further calls return the failure
 * again; after a Ctrl-Z byte, which ends the data, further pieces are
 * ignored; feeding a finished stream is ZABS_INVALID_ARGUMENT. */
ZABS_API zabs_status zabs_stream_feed(zabs_stream* stream, const char* bytes, size_t size,
                                      zabs_failure* failure);
/* Ends the input: converts its last line and hands out all output. */
ZABS_API zabs_status zabs_stream_finish(zabs_stream* stream, zabs_failure* failure);
/* The settings' next generated abscissa, as the stream stands; 0 for NULL. */
ZABS_API double zabs_stream_next_abscissa(const zabs_stream* stream);
/* Frees a stream of zabs_stream_new without finishing it: output that it
 * still holds is not handed out. NULL is allowed and does nothing. */
ZABS_API void zabs_stream_free(zabs_stream* stream);

/* Converts the file `input_name` into the file `output_name` as
 * "zabs input_name output_name" does, with the program's file rules: an
 * output name that designates the input is refused before anything is
 * touched; only a regular file at the output name is removed and created
 * anew; a symbolic link is followed; a device or FIFO is written as it is;
 * a directory is refused. A FIFO without a reader or the file size limit
 * is a ZABS_WRITE_ERROR (EPIPE, EFBIG), never a signal: the writes hold
 * SIGPIPE and SIGXFSZ back on the calling thread and take the one that
 * they raise. */
ZABS_API zabs_status zabs_convert_file(const char* input_name, const char* output_name,
                                       const zabs_settings* settings, zabs_failure* failure);

/* Converts the file `input_name` to a handler. */
ZABS_API zabs_status zabs_convert_file_to(const char* input_name, const zabs_settings* settings,
                                          const zabs_handler* handler, zabs_failure* failure);

/* The number functions. A floating-point stop is returned as
 * ZABS_FLOATING_POINT_STOP with the kind in *fault (which may be NULL);
 * the result is then not written. A NaN given is the plain NaN of its sign
 * (see the contract above): its payload never makes a stop, and a NaN
 * result has the plain payload. */

/* sqrt(real² + imag²) as a record's magnitude: the squares and their sum in
 * 80-bit extended precision, the sum rounded to double (overflow beyond the
 * double range), its extended square root rounded to double (domain for a
 * sum with its sign set, which only a -NAN part gives). */
ZABS_API zabs_status zabs_magnitude(double real, double imag, double* magnitude, int* fault);

/* The magnitudes of `count` pairs: real[i] at real + i * real_stride bytes,
 * likewise imag and magnitude (strides may be 0 or negative). Stops at the
 * first pair that faults, its index in *failed_index (which may be NULL)
 * and the kind in *fault; the magnitudes before it are written. */
ZABS_API zabs_status zabs_magnitudes(const double* real, ptrdiff_t real_stride, const double* imag,
                                     ptrdiff_t imag_stride, double* magnitude, ptrdiff_t magnitude_stride,
                                     size_t count, size_t* failed_index, int* fault);

/* The abscissa after `start`: start + step in extended precision rounded to
 * double (overflow beyond the double range). */
ZABS_API zabs_status zabs_next_abscissa(double start, double step, double* next, int* fault);

/* A scanned field. Initialise with ZABS_SCAN_INIT. */
typedef struct zabs_scan {
  size_t size;   /* sizeof(zabs_scan), as ZABS_SCAN_INIT sets it; kept as it is */
  int converted; /* 0 when no number starts at the position */
  double value;  /* the number, when converted */
  size_t begin;  /* the field's first byte, after the white space */
  size_t next;   /* the first byte after the field, when converted */
} zabs_scan;
#define ZABS_SCAN_INIT {sizeof(zabs_scan), 0, 0.0, 0, 0}

/* Scans a numeric field of a data line at `position` of the `size` bytes at
 * `text`, after any white space: an optional sign, then INF or NAN (in
 * capitals, only after a sign) or digits with at most one point and an
 * optional exponent. Correctly rounded; beyond the double range the largest
 * finite double with its sign; a value of 1.19e4932 or more with an
 * exponent part of at most 4932 is an overflow stop. */
ZABS_API zabs_status zabs_scan_number(const char* text, size_t size, size_t position, zabs_scan* scan,
                                      int* fault);

/* Prints `value` as a record's column: "%15.8g", right-justified, +INF,
 * -INF, +NAN and -NAN for the special values; writes ZABS_NUMBER_WIDTH
 * characters and a NUL to `field`. */
ZABS_API void zabs_format_number(double value, char field[ZABS_NUMBER_WIDTH + 1]);

#ifdef __cplusplus
}
#endif

#endif /* ZABS_ZABS_H */
