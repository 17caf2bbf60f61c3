#pragma once

// Whether the processor has I/O instructions (x86): PORTIO_HAS_PORT_IO is 1
// there, with ioperm, inb and outb from <sys/io.h>, and 0 elsewhere.
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PORTIO_HAS_PORT_IO 1
#else
#define PORTIO_HAS_PORT_IO 0
#endif
