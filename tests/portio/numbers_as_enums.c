/* The public API's calls with plain numbers where an enum is taken, as a C
 * program may pass them (C converts any int to an enum). */
#include "numbers_as_enums.h"

const char* BackendNameOfNumber(int backend) {
  return portio_backend_name((enum portio_backend)backend);
}

struct portio_port* OpenWithBackendNumber(const char* name, int backend) {
  return portio_port_open(name, (enum portio_backend)backend);
}

int ReadRegisterNumber(struct portio_port* port, int reg) {
  return portio_port_read(port, (enum portio_register)reg);
}

int WriteRegisterNumber(struct portio_port* port, int reg, uint8_t value) {
  return portio_port_write_flags(port, (enum portio_register)reg, value, 0);
}

int PulseRegisterNumber(struct portio_port* port, int reg) {
  return portio_port_pulse(port, (enum portio_register)reg, 1, 0, 1000, 0, NULL);
}

struct portio_diagnosis* DiagnoseWithBackendNumber(const char* name, int backend) {
  return portio_diagnose(name, (enum portio_backend)backend, 0);
}
