"""A data register write from Python on the simulated port, per call, in
nanoseconds: the best of several runs of a loop, the loop's own step
included (it is printed too). Prints one line per figure: NAME NANOSECONDS."""

import sys
import time

import portio
from portio.parallel import Parallel

LOOPS = 200_000
RUNS = 7


def best_per_call(body) -> float:
    best = float("inf")
    for _ in range(RUNS):
        started = time.perf_counter_ns()
        body()
        best = min(best, (time.perf_counter_ns() - started) / LOOPS)
    return best


def main() -> int:
    port = portio.Port("0x378", "sim")
    parallel = Parallel(0, backend="sim")
    values = [i & 0xFF for i in range(LOOPS)]

    def empty_loop():
        for value in values:
            pass

    def port_writes():
        for value in values:
            port.data = value

    def port_reads():
        for _ in values:
            port.status

    def parallel_writes():
        set_data = parallel.setData
        for value in values:
            set_data(value)

    loop = best_per_call(empty_loop)
    print(f"python_loop {loop:.1f}")
    print(f"port_data_write {best_per_call(port_writes):.1f}")
    print(f"port_status_read {best_per_call(port_reads):.1f}")
    print(f"parallel_setData {best_per_call(parallel_writes):.1f}")
    port.close()
    parallel.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
