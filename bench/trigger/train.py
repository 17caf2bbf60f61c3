#!/usr/bin/env python3
"""A train of pulses on the simulated port, measured by the observer that
spins on the port's shared file under SCHED_FIFO on a CPU of its own.

  bench/trigger/train.py [--build DIR] [--count N] [--width-ms W] [--every-ms E]

`lptctl pulse 0x01 --width W --rest 0 --repeat N --every E` (the library's
train) beside a plain loop of write, nanosleep, write, nanosleep; each on an
idle machine and with every CPU but the observer's busy, pinned to one CPU
(taskset) and free. Each pulse's start is compared with the schedule (the
first start plus k periods) and its width with the one asked for; the
figures are p50 / p99 / max in microseconds. A measurement, never a test."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Load:
    """A spinning process on each CPU given."""

    def __init__(self, cpus):
        self.processes = [subprocess.Popen(["sh", "-c", "while :; do :; done"],
                                           preexec_fn=lambda cpu=cpu: os.sched_setaffinity(0, {cpu}))
                          for cpu in cpus]

    def stop(self):
        for process in self.processes:
            process.kill()
            process.wait()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def edges(changes_file):
    rises, falls = [], []
    with open(changes_file) as file:
        for line in file:
            fields = line.split()
            if fields[0] == "blind":
                continue
            time_ns, value = int(fields[0]), int(fields[2])
            (rises if value == 1 else falls).append(time_ns)
    return rises, falls


def figures(rises, falls, width_ns, every_ns):
    starts, widths = [], []
    for k, rise in enumerate(rises):
        fall = next((f for f in falls if f > rise), None)
        if fall is None:
            continue
        starts.append(abs(rise - (rises[0] + k * every_ns)))
        widths.append(fall - rise - width_ns)
    return starts, widths


def summary(values):
    return "/".join(f"{v / 1000:.1f}" for v in
                    (percentile(values, 0.5), percentile(values, 0.99), max(values)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--width-ms", type=float, default=10)
    parser.add_argument("--every-ms", type=float, default=13)
    args = parser.parse_args()
    width_ns = int(args.width_ms * 1e6)
    every_ns = int(args.every_ms * 1e6)
    cpus = sorted(os.sched_getaffinity(0))
    observer_cpu, work_cpus = cpus[-1], cpus[:-1]
    pinned_cpu = work_cpus[-1]
    folder = tempfile.mkdtemp(prefix="lpt-train-")
    sim = os.path.join(folder, "sim")
    env = {k: v for k, v in os.environ.items() if not k.startswith("PORTIO_")}
    env.update(PORTIO_BACKEND="sim", PORTIO_SIM_FILE=sim)
    lptctl = os.path.join(args.build, "lptctl", "lptctl")
    plain = os.path.join(args.build, "bench", "trigger", "trigger_plain_train")
    subprocess.run([lptctl, "set", "0"], env=env, check=True)
    ways = {
        "lptctl --repeat --every": [lptctl, "pulse", "0x01", "--width", f"{width_ns // 1000}us",
                                    "--rest", "0", "--repeat", str(args.count), "--every",
                                    f"{every_ns // 1000}us"],
        "write-nanosleep loop": [plain, str(width_ns), str(every_ns), str(args.count)],
    }
    print(f"| machine | CPUs | way | start vs schedule p50/p99/max µs | worst start: pulse | "
          f"width error p50/p99/max µs |")
    print("|---|---|---|---|---:|---|")
    for condition in ("idle", "busy"):
        for placement in ("one CPU", "free"):
            for name, command in ways.items():
                changes = os.path.join(folder, "changes.txt")
                observer = subprocess.Popen(
                    [os.path.join(args.build, "bench", "trigger", "trigger_observer"), sim,
                     changes, str(observer_cpu)], stdout=subprocess.PIPE, text=True, env=env)
                if observer.stdout.readline().strip() != "ready":
                    sys.exit("the observer did not start")
                load = Load(work_cpus) if condition == "busy" else None
                try:
                    allowed = {pinned_cpu} if placement == "one CPU" else set(work_cpus)
                    subprocess.run(command, env=env, check=True,
                                   preexec_fn=lambda: os.sched_setaffinity(0, allowed))
                finally:
                    if load:
                        load.stop()
                    observer.terminate()
                    observer.wait()
                starts, widths = figures(*edges(changes), width_ns, every_ns)
                print(f"| {condition} | {placement} | {name} ({len(starts)} pulses) | "
                      f"{summary(starts)} | {starts.index(max(starts))} | {summary(widths)} |",
                      flush=True)


if __name__ == "__main__":
    main()
