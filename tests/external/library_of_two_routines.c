/* A port library of the interface the window was first written for: PortOut
 * and PortIn alone, without the status routines. PortIn gives back the last
 * byte written, so a test sees that the write reached it. Built a second time
 * with REPORTS_FAILURE_WITHOUT_WORDS: it then says that every call failed but
 * has no PortioLastError to say why. */
#include <stdint.h>

#define EXPORTED __attribute__((visibility("default")))

static uint8_t last_written;

EXPORTED void PortOut(int16_t address, uint8_t value) {
  (void)address;
  last_written = value;
}
EXPORTED uint8_t PortIn(int16_t address) {
  (void)address;
  return last_written;
}

#ifdef REPORTS_FAILURE_WITHOUT_WORDS
EXPORTED int PortioLastCallFailed(void) {
  return 1;
}
#endif
