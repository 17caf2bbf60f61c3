/* A port library that lacks PortIn, to see the binding report it. */
#include <stdint.h>

__attribute__((visibility("default"))) void PortOut(int16_t address, uint8_t value) {
  (void)address;
  (void)value;
}
__attribute__((visibility("default"))) int PortioLastCallFailed(void) {
  return 0;
}
__attribute__((visibility("default"))) const char* PortioLastError(void) {
  return "";
}
