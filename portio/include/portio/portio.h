/* The port library's C interface, looked up by name at run time.
 *
 * PortOut writes one byte to an I/O port, PortIn reads one. Which port they
 * reach, and how, is chosen by the environment (PORTIO_BACKEND). A C function
 * cannot throw: a call that fails returns (PortIn returns 0xFF) and leaves its
 * reason for the calling thread to collect.
 *
 * Every function may be called from any number of threads at once; each
 * access is made whole, and each thread keeps its own last error. */
#ifndef PORTIO_PORTIO_H
#define PORTIO_PORTIO_H

#include <stdint.h>

#if defined(__GNUC__)
#define PORTIO_API __attribute__((visibility("default")))
#else
#define PORTIO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

PORTIO_API void PortOut(int16_t address, uint8_t value);
PORTIO_API uint8_t PortIn(int16_t address);

/* Whether the last PortOut or PortIn of the calling thread failed: 0 if it
 * worked, PORTIO_FAILED if it failed and nothing reached the port,
 * PORTIO_FAILED_AFTER_ACCESS if the byte was written (or the value read and
 * returned) but a step after the access failed: its trace line could not be
 * written (PORTIO_TRACE). */
#define PORTIO_FAILED 1
#define PORTIO_FAILED_AFTER_ACCESS 2
PORTIO_API int PortioLastCallFailed(void);
/* Why that call failed, in words for the user; "" after a call that worked.
 * Valid until the thread's next call into the library. */
PORTIO_API const char* PortioLastError(void);

#ifdef __cplusplus
}
#endif

#endif
