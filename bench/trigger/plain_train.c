/* A train as a program writes it today: the value, nanosleep for the
 * width, the rest value, nanosleep for the rest of the period; through the
 * library's plain writes, so that the accesses cost what the library's
 * train pays for its own.
 *   plain_train WIDTH_NS PERIOD_NS COUNT */
#include <portio/port.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void sleep_ns(long long ns) {
  struct timespec span = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
  nanosleep(&span, NULL);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: plain_train WIDTH_NS PERIOD_NS COUNT\n");
    return 2;
  }
  const long long width = atoll(argv[1]);
  const long long period = atoll(argv[2]);
  const long count = atol(argv[3]);
  struct portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  if (port == NULL) {
    fprintf(stderr, "%s\n", portio_error_message());
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    portio_port_write(port, PORTIO_REGISTER_DATA, 0x01);
    sleep_ns(width);
    portio_port_write(port, PORTIO_REGISTER_DATA, 0x00);
    sleep_ns(period - width);
  }
  portio_port_close(port);
  return 0;
}
