/* Prints, as JSON, the layout of the C interface's structures as this
 * compiler lays them out, in the names of js/src/layout.js, which js/check
 * compares with it: built for WebAssembly, it gives the module's layout. */
#include <stddef.h>
#include <stdio.h>

#include "zabs/zabs.h"

#define FIELD(type, key, member) printf("\"%s\": %zu, ", key, offsetof(type, member))

int main(void) {
  printf("{\"SETTINGS\": {\"size\": %zu, ", sizeof(zabs_settings));
  FIELD(zabs_settings, "autoAbscissa", auto_abscissa);
  FIELD(zabs_settings, "step", step);
  FIELD(zabs_settings, "start", start);
  FIELD(zabs_settings, "threads", threads);
  FIELD(zabs_settings, "cancel", cancel);
  printf("\"cancelContext\": %zu}, ", offsetof(zabs_settings, cancel_context));
  printf("\"FAILURE\": {\"size\": %zu, ", sizeof(zabs_failure));
  FIELD(zabs_failure, "status", status);
  FIELD(zabs_failure, "fault", fault);
  FIELD(zabs_failure, "error", error);
  FIELD(zabs_failure, "laterWriteError", later_write_error);
  FIELD(zabs_failure, "line", line);
  printf("\"name\": %zu}, ", offsetof(zabs_failure, name));
  printf("\"HANDLER\": {\"size\": %zu, ", sizeof(zabs_handler));
  FIELD(zabs_handler, "write", write);
  FIELD(zabs_handler, "record", record);
  FIELD(zabs_handler, "context", context);
  printf("\"flushLines\": %zu}, ", offsetof(zabs_handler, flush_lines));
  printf("\"RECORD\": {");
  FIELD(zabs_record, "kind", kind);
  FIELD(zabs_record, "line", line);
  FIELD(zabs_record, "abscissa", abscissa);
  FIELD(zabs_record, "magnitude", magnitude);
  FIELD(zabs_record, "text", text);
  printf("\"textSize\": %zu}, ", offsetof(zabs_record, text_size));
  printf("\"SCAN\": {\"size\": %zu, ", sizeof(zabs_scan));
  FIELD(zabs_scan, "converted", converted);
  printf("\"value\": %zu}}\n", offsetof(zabs_scan, value));
  return 0;
}
