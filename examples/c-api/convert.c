/* Converts the file named on the command line through libzabs and writes
 * its records to standard output: the bytes of "zabs FILE" without the
 * header line. With -a STEP START after the file name, the abscissas are
 * generated. A failure prints the program's message to standard error.
 *
 *   cc convert.c $(pkg-config --cflags --libs zabs) -o convert
 *   ./convert ../resonance.dat
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zabs/zabs.h>

static int write_stdout(void* context, const char* bytes, size_t size) {
  (void)context;
  return fwrite(bytes, 1, size, stdout) == size ? 0 : EIO;
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    fprintf(stderr, "usage: convert FILE [-a STEP START]\n");
    return 2;
  }
  zabs_settings settings = ZABS_SETTINGS_INIT;
  if (argc == 5) {
    settings.auto_abscissa = 1;
    settings.step = strtod(argv[3], NULL);
    settings.start = strtod(argv[4], NULL);
  }
  zabs_handler handler = ZABS_HANDLER_INIT;
  handler.write = write_stdout;
  zabs_failure failure = ZABS_FAILURE_INIT;
  zabs_status status = zabs_convert_file_to(argv[1], &settings, &handler, &failure);
  if (fflush(stdout) != 0 && status == ZABS_OK) status = ZABS_WRITE_ERROR;
  if (status != ZABS_OK) {
    char message[512];
    zabs_failure_message(&failure, message, sizeof message);
    fputs(message, stderr);
    return 1;
  }
  return 0;
}
