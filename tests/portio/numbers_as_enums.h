/* numbers_as_enums.c: the public API's calls with plain numbers for enums. */
#ifndef NUMBERS_AS_ENUMS_H
#define NUMBERS_AS_ENUMS_H

#include "portio/port.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each wrapper takes an int and casts it to the enum in C, so a C++ caller can pass numbers
   outside the enum without making that conversion itself; C linkage joins the two. */
const char* BackendNameOfNumber(int backend);
struct portio_port* OpenWithBackendNumber(const char* name, int backend);
int ReadRegisterNumber(struct portio_port* port, int reg);
int WriteRegisterNumber(struct portio_port* port, int reg, uint8_t value);
int PulseRegisterNumber(struct portio_port* port, int reg);
struct portio_diagnosis* DiagnoseWithBackendNumber(const char* name, int backend);

#ifdef __cplusplus
}
#endif

#endif
