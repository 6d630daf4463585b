/* Prints, as JSON, the layout of the C interface's structures and the
 * values of its numbers as this compiler sees the header, in the names of
 * js/src/layout.js, which js/check compares with it: built for WebAssembly,
 * it gives the module's layout. */
#include <stddef.h>
#include <stdio.h>

#include "zabs/zabs.h"

/* A field of the object being printed: its offset, after a separator. */
#define FIELD(type, key, member) printf(", \"%s\": %zu", key, offsetof(type, member))
#define VALUE(key, value) printf(", \"%s\": %d", key, (int)(value))

int main(void) {
  printf("{\"SETTINGS\": {\"size\": %zu", sizeof(zabs_settings));
  FIELD(zabs_settings, "autoAbscissa", auto_abscissa);
  FIELD(zabs_settings, "step", step);
  FIELD(zabs_settings, "start", start);
  FIELD(zabs_settings, "threads", threads);
  FIELD(zabs_settings, "cancel", cancel);
  FIELD(zabs_settings, "cancelContext", cancel_context);
  printf("}, \"FAILURE\": {\"size\": %zu", sizeof(zabs_failure));
  FIELD(zabs_failure, "status", status);
  FIELD(zabs_failure, "fault", fault);
  FIELD(zabs_failure, "error", error);
  FIELD(zabs_failure, "laterWriteError", later_write_error);
  FIELD(zabs_failure, "line", line);
  FIELD(zabs_failure, "name", name);
  printf("}, \"HANDLER\": {\"size\": %zu", sizeof(zabs_handler));
  FIELD(zabs_handler, "write", write);
  FIELD(zabs_handler, "record", record);
  FIELD(zabs_handler, "context", context);
  FIELD(zabs_handler, "flushLines", flush_lines);
  printf("}, \"RECORD\": {\"kind\": %zu", offsetof(zabs_record, kind));
  FIELD(zabs_record, "line", line);
  FIELD(zabs_record, "abscissa", abscissa);
  FIELD(zabs_record, "magnitude", magnitude);
  FIELD(zabs_record, "text", text);
  FIELD(zabs_record, "textSize", text_size);
  printf("}, \"SCAN\": {\"size\": %zu", sizeof(zabs_scan));
  FIELD(zabs_scan, "converted", converted);
  FIELD(zabs_scan, "value", value);
  printf("}, \"STATUS\": {\"ok\": %d", (int)ZABS_OK);
  VALUE("floatingPointStop", ZABS_FLOATING_POINT_STOP);
  VALUE("outOfMemory", ZABS_OUT_OF_MEMORY);
  VALUE("stopped", ZABS_STOPPED);
  printf("}, \"RECORD_KIND\": %d, \"NUMBER_WIDTH\": %d}\n", (int)ZABS_RECORD, (int)ZABS_NUMBER_WIDTH);
  return 0;
}
