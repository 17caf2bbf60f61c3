"""Pulses as lab scripts write them today, on the simulated port's data
register (byte 28 of the shared file, port 0x378), written through mmap.
  python_pulse.py sleep|timer SIM_FILE WIDTH_NS COUNT
sleep: the byte, time.sleep(width), the rest value (blocks the caller).
timer: the byte, then a threading.Timer writes the rest value.
Prints "CALL_NS RETURN_NS" for each pulse."""
import mmap
import os
import random
import sys
import threading
import time

DATA = 28


def main():
    how, path, width_ns, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    width = width_ns / 1e9
    fd = os.open(path, os.O_RDWR)
    port = mmap.mmap(fd, 64)
    random.seed(1)
    lines = []
    for _ in range(count):
        call = time.monotonic_ns()
        if how == "sleep":
            port[DATA] = 0xFF
            time.sleep(width)
            port[DATA] = 0x00
            back = time.monotonic_ns()
        else:
            port[DATA] = 0xFF
            timer = threading.Timer(width, port.__setitem__, (DATA, 0x00))
            timer.start()
            back = time.monotonic_ns()
            timer.join()
        lines.append(f"{call} {back}\n")
        time.sleep(random.uniform(0.002, 0.004))
    sys.stdout.write("".join(lines))


main()
