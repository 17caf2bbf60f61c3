#!/usr/bin/env python3
"""lptctl's pulses over 100 ms on the simulated port, as their edges were
printed by --timestamps (the times the library takes right after each write
reached the port): each pulse's width beyond the one asked, and each start's
distance from the train's time line. A measurement, never a test.

  bench/lptctl/long_pulses.py [LPTCTL] [RUNS]   (default build/dev/lptctl/lptctl, 20)

Each run is `pulse 0xff --width 150ms --rest 0 --repeat 3 --every 400ms`."""

import os
import subprocess
import sys
import tempfile

WIDTH_NS, EVERY_NS, COUNT = 150_000_000, 400_000_000, 3


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * q))]


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    lptctl = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/dev/lptctl/lptctl")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    widths, starts = [], []
    with tempfile.TemporaryDirectory() as folder:
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "PORTIO_BACKEND": "sim",
               "PORTIO_SIM_FILE": os.path.join(folder, "sim")}
        if "LD_LIBRARY_PATH" in os.environ:  # another build of the library, to compare
            env["LD_LIBRARY_PATH"] = os.environ["LD_LIBRARY_PATH"]
        command = [lptctl, "pulse", "0xff", "--width", "150ms", "--rest", "0", "--repeat",
                   str(COUNT), "--every", "400ms", "--timestamps"]
        for _ in range(runs):
            lines = subprocess.run(command, env=env, capture_output=True, text=True,
                                   check=True).stdout.splitlines()
            # "12.345678<TAB>data<TAB>0xff": seconds with microseconds.
            times = [round(float(line.split("\t")[0]) * 1e6) * 1000 for line in lines]
            for k in range(COUNT):
                widths.append((times[2 * k + 1] - times[2 * k] - WIDTH_NS) / 1e3)
                if k > 0:
                    starts.append((times[2 * k] - times[0] - k * EVERY_NS) / 1e3)
    print("bench: width beyond 150 ms, us: n=%d p50=%.0f p99=%.0f max=%.0f"
          % (len(widths), quantile(widths, 0.5), quantile(widths, 0.99), max(widths)))
    print("bench: start after the time line, us: n=%d p50=%.0f max=%.0f"
          % (len(starts), quantile(starts, 0.5), max(starts)))


if __name__ == "__main__":
    main()
