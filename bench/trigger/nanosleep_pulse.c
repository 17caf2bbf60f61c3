/* A pulse as a C program would write it today: the byte, nanosleep for the
 * width, the rest value. It writes the simulated port's data register
 * itself, through a mapping of the shared file (the registers of port 0x378
 * begin at byte 28). Prints "CALL_NS RETURN_NS" for each pulse.
 *   nanosleep_pulse SIM_FILE WIDTH_NS COUNT */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>

static int64_t now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void sleep_ns(int64_t ns) {
  struct timespec width = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
  nanosleep(&width, NULL);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: nanosleep_pulse SIM_FILE WIDTH_NS COUNT\n");
    return 2;
  }
  int fd = open(argv[1], O_RDWR);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  volatile unsigned char* file = mmap(NULL, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (file == MAP_FAILED) {
    perror("mmap");
    return 1;
  }
  const int64_t width = atoll(argv[2]);
  const long count = atol(argv[3]);
  srand(1);
  for (long i = 0; i < count; ++i) {
    const int64_t call = now_ns();
    file[28] = 0xFF;
    sleep_ns(width);
    file[28] = 0x00;
    printf("%lld %lld\n", (long long)call, (long long)now_ns());
    sleep_ns(2000000 + rand() % 2000000);
  }
  return 0;
}
