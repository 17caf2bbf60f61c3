#!/usr/bin/env python3
"""The library's timed pulse beside the ways labs pulse today, on the
simulated port, measured by an observer that spins on the port's shared
file from a CPU of its own.

  bench/trigger/run.py [--build DIR] [--out DIR] [--quick] [--count N] [--again]

For each width (1, 2, 5, 10, 50 ms) and each way, COUNT pulses (1000; 50
with --quick), first on an idle machine, then with every CPU but the
observer's busy with spinning processes (started and stopped here). The
error of a pulse is its observed width minus the width asked for; the start
latency is the time from the call to the first edge the observer saw.
Writes OUT/trigger-timing-table.md, OUT/trigger-timing.png (gnuplot) and
the raw figures in OUT/raw/. A measurement, never a test: nothing here
fails on a figure."""

import argparse
import bisect
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(ROOT, "bench", "trigger")
WIDTHS_MS = [1, 2, 5, 10, 50]

# (name, kind, how): kind "lib" is the library's public API, "plain" the ways
# users pulse today, "part" the library's engine with parts left out.
WAYS = [
    ("ours (blocking)", "lib", "blocking"),
    ("ours (non-blocking)", "lib", "nowait"),
    ("Python time.sleep", "plain", "py-sleep"),
    ("Python threading.Timer", "plain", "py-timer"),
    ("C nanosleep", "plain", "c-nanosleep"),
    ("deadline sleep", "part", "sleep"),
    ("deadline + spin", "part", "spin"),
    ("deadline + spin + slack 1 ns", "part", "spin-slack"),
    ("deadline sleep + slack + FIFO", "part", "sleep-slack-fifo"),
    ("deadline + spin + slack + FIFO", "part", "spin-slack-fifo"),
]


def python3():
    # Debian's interpreter, the one labs get with python3-parallel.
    return "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def command(build, sim, how, width_ns, count):
    bench = os.path.join(build, "bench", "trigger")
    if how in ("blocking", "nowait"):
        return [os.path.join(bench, "trigger_pulser"), how, str(width_ns), str(count)]
    if how == "py-sleep":
        return [python3(), os.path.join(HERE, "python_pulse.py"), "sleep", sim, str(width_ns), str(count)]
    if how == "py-timer":
        return [python3(), os.path.join(HERE, "python_pulse.py"), "timer", sim, str(width_ns), str(count)]
    if how == "c-nanosleep":
        return [os.path.join(bench, "trigger_nanosleep_pulse"), sim, str(width_ns), str(count)]
    return [os.path.join(bench, "trigger_variants"), how, sim, str(width_ns), str(count)]


class Load:
    """A spinning process on each CPU but the observer's."""

    def __init__(self, cpus):
        self.processes = []
        for cpu in cpus:
            self.processes.append(subprocess.Popen(
                ["sh", "-c", "while :; do :; done"],
                preexec_fn=lambda cpu=cpu: os.sched_setaffinity(0, {cpu})))

    def stop(self):
        for process in self.processes:
            process.kill()
        for process in self.processes:
            process.wait()


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, int(round(fraction * (len(ordered) - 1)))))
    return ordered[index]


# An edge is timed when the observer read the register within this of it
# (it may be kept from its CPU: interrupts, the host of a virtual machine);
# a pause of the observer of HIDES_NS or more may have hidden two edges (a
# pulse and the next are further apart), so a pulse it overlaps is unseen.
SURE_NS = 20_000
HIDES_NS = 1_000_000


def hidden_during(blind, start, end):
    i = bisect.bisect_left(blind, (start, start))
    if i > 0 and blind[i - 1][1] > start:
        i -= 1
    while i < len(blind) and blind[i][0] < end:
        if blind[i][1] - blind[i][0] >= HIDES_NS:
            return True
        i += 1
    return False


def match(calls, changes, blind, width_ns):
    """Each pulse's observed width error and start latency (ns): the first
    rise after the call, and the fall after it."""
    times = [t for t, _, _ in changes]
    errors, starts = [], []
    missed = 0
    for call in calls:
        i = bisect.bisect_left(times, call)
        if (i + 1 >= len(changes) or changes[i][2] != 0xFF or changes[i + 1][2] != 0x00
                or changes[i][1] > SURE_NS or changes[i + 1][1] > SURE_NS
                or hidden_during(blind, call, changes[i + 1][0])):
            missed += 1
            continue
        rise, fall = changes[i][0], changes[i + 1][0]
        errors.append(fall - rise - width_ns)
        starts.append(rise - call)
    return errors, starts, missed


def measure(args, condition, sim, raw, results):
    cpus = sorted(os.sched_getaffinity(0))
    observer_cpu = cpus[-1]
    changes_file = os.path.join(raw, f"{condition}-observer.txt")
    env = {k: v for k, v in os.environ.items() if not k.startswith("PORTIO_")}
    env["PORTIO_SIM_FILE"] = sim
    observer = subprocess.Popen(
        [os.path.join(args.build, "bench", "trigger", "trigger_observer"), sim, changes_file,
         str(observer_cpu)], stdout=subprocess.PIPE, text=True, env=env)
    if observer.stdout.readline().strip() != "ready":
        sys.exit("the observer did not start")
    load = Load(cpus[:-1]) if condition == "busy" else None
    try:
        time.sleep(0.5)
        for name, kind, how in WAYS:
            for width_ms in WIDTHS_MS:
                width_ns = width_ms * 1_000_000
                # Never on the observer's CPU: there it would be seen late.
                out = subprocess.run(command(args.build, sim, how, width_ns, args.count),
                                     env=env, capture_output=True, text=True,
                                     preexec_fn=lambda: os.sched_setaffinity(0, cpus[:-1]))
                if out.returncode != 0:
                    sys.exit(f"{name} {width_ms} ms failed: {out.stderr}")
                with open(calls_file(raw, condition, how, width_ms), "w") as file:
                    file.write(out.stdout)
                print(f"  {condition:5} {name:32} {width_ms:3} ms: "
                      f"{len(out.stdout.splitlines())} pulses", flush=True)
    finally:
        if load:
            load.stop()
        observer.terminate()
        observer.wait()
    analyse(condition, raw, results)


def calls_file(raw, condition, how, width_ms):
    return os.path.join(raw, f"{condition}-{how}-{width_ms}ms-calls.txt")


def analyse(condition, raw, results):
    """The figures of one machine's run, from the files it left in raw/."""
    changes, blind = [], []
    with open(os.path.join(raw, f"{condition}-observer.txt")) as file:
        for line in file:
            fields = line.split()
            if fields[0] == "blind":
                blind.append((int(fields[1]), int(fields[2])))
            else:
                changes.append(tuple(int(field) for field in fields))
    for name, kind, how in WAYS:
        for width_ms in WIDTHS_MS:
            with open(calls_file(raw, condition, how, width_ms)) as file:
                lines = [line.split() for line in file if line.strip()]
            calls = [int(fields[0]) for fields in lines]
            returns = [int(fields[1]) - int(fields[0]) for fields in lines]
            realtime = any(len(fields) > 2 and fields[2] == "1" for fields in lines)
            errors, starts, missed = match(calls, changes, blind, width_ms * 1_000_000)
            results.append(dict(condition=condition, name=name, kind=kind, how=how,
                                width_ms=width_ms, errors=errors, starts=starts, returns=returns,
                                missed=missed, realtime=realtime))
            with open(os.path.join(raw, f"{condition}-{how}-{width_ms}ms.txt"), "w") as file:
                for error, start in zip(errors, starts):
                    file.write(f"{error} {start}\n")


def us(ns):
    return f"{ns / 1000:.1f}"


def table(results, count):
    lines = ["| machine | way | width | seen | error p50 | p99 | max | start p50 | p99 | max |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in results:
        name = r["name"] + (" *" if r["realtime"] else "")
        lines.append(
            f"| {r['condition']} | {name} | {r['width_ms']} ms | {len(r['errors'])} | "
            f"{us(percentile(r['errors'], .5))} | {us(percentile(r['errors'], .99))} | "
            f"{us(max(r['errors'], default=float('nan')))} | {us(percentile(r['starts'], .5))} | "
            f"{us(percentile(r['starts'], .99))} | {us(max(r['starts'], default=float('nan')))} |")
    lines.append("")
    lines.append(f"Times in µs, {count} pulses each (seen: those whose two edges the observer "
                 f"timed within {SURE_NS // 1000} µs); * ran under SCHED_FIFO. Error: observed "
                 "width minus asked width. Start: from the call to the first edge seen.")
    lines.append("")
    lines.append("| machine | non-blocking call returns after: p50 | p99 | max |")
    lines.append("|---|---:|---:|---:|")
    for condition in ("idle", "busy"):
        returns = [x for r in results if r["condition"] == condition and r["how"] == "nowait"
                   for x in r["returns"]]
        if returns:
            lines.append(f"| {condition} | {us(percentile(returns, .5))} | "
                         f"{us(percentile(returns, .99))} | {us(max(returns))} |")
    lines.append("")
    lines.append("What each part of the design buys, width error at 10 ms (p50 / p99, µs):")
    lines.append("")
    lines.append("| way | idle | busy |")
    lines.append("|---|---:|---:|")
    for how, label in [("c-nanosleep", "relative nanosleep (the C loop)"),
                       ("sleep", "absolute deadline, slept to"),
                       ("spin", "+ sleep to 500 µs before it, then spin"),
                       ("spin-slack", "+ timer slack 1 ns"),
                       ("spin-slack-fifo", "+ SCHED_FIFO: the library's engine alone"),
                       ("blocking", "the library's pulse, through its public API"),
                       ("sleep-slack-fifo", "slack and SCHED_FIFO, no spin")]:
        cells = []
        for condition in ("idle", "busy"):
            rows = [r for r in results if r["condition"] == condition and r["how"] == how
                    and r["width_ms"] == 10]
            cells.append(f"{us(percentile(rows[0]['errors'], .5))} / "
                         f"{us(percentile(rows[0]['errors'], .99))}" if rows else "")
        lines.append(f"| {label} | {cells[0]} | {cells[1]} |")
    lines.append("")
    lines.append("Targets, p99 of the width error:")
    lines.append("")
    for condition in ("idle", "busy"):
        for width_ms in WIDTHS_MS:
            rows = [r for r in results if r["condition"] == condition and r["width_ms"] == width_ms]
            if not rows:
                continue
            plain = min(percentile(r["errors"], .99) for r in rows if r["kind"] == "plain")
            ours = max(percentile(r["errors"], .99) for r in rows if r["kind"] == "lib")
            verdict = "met" if ours <= 0.1 * plain else "NOT met"
            lines.append(f"- {condition}, {width_ms} ms: ours {us(ours)} µs (worse of blocking and "
                         f"non-blocking), best plain way {us(plain)} µs: ≤ 0.1× {verdict}")
    lines.append("")
    return "\n".join(lines)


def plot(results, out):
    """Left: the distribution of the width error at 10 ms (idle above,
    busy below); right: its p99 at each width."""
    data = os.path.join(out, "raw")
    conditions = [c for c in ("idle", "busy") if any(r["condition"] == c for r in results)]
    script = [
        f"set terminal pngcairo size 1600,{450 * len(conditions)} font 'DejaVu Sans,10'",
        f"set output '{os.path.join(out, 'trigger-timing.png')}'",
        f"set multiplot layout {len(conditions)},2 title 'Timed pulse on the simulated port: "
        "observed width − asked width'",
        "set grid",
    ]
    styles = {}
    palette = ["#d62728", "#ff7f0e", "#1f77b4", "#17becf", "#2ca02c", "#9467bd", "#8c564b",
               "#e377c2", "#7f7f7f", "#bcbd22"]
    for i, (name, _, how) in enumerate(WAYS):
        styles[how] = f"lc rgb '{palette[i]}' lw {3 if i < 2 else 1.5} dt {1 if i < 5 else 2}"
    for condition in conditions:
        # The cumulative distribution at 10 ms.
        script += [
            f"set title '{condition} machine, 10 ms pulses: share of the pulses with an error below x'",
            "unset key",
            "set logscale x", "set xrange [0.1:20000]", "set yrange [0:1]",
            "set xlabel 'width error (µs, log)'", "set ylabel 'share of pulses'",
        ]
        plots = []
        for name, _, how in WAYS:
            rows = [r for r in results if r["condition"] == condition and r["how"] == how
                    and r["width_ms"] == 10]
            if not rows or not rows[0]["errors"]:
                continue
            values = sorted(max(e / 1000, 0.1) for e in rows[0]["errors"])
            path = os.path.join(data, f"cdf-{condition}-{how}.txt")
            with open(path, "w") as file:
                for i, value in enumerate(values):
                    file.write(f"{value} {(i + 1) / len(values)}\n")
            plots.append(f"'{path}' using 1:2 with steps {styles[how]} title '{name}'")
        script.append("plot " + ", ".join(plots))
        # p99 against the width.
        script += [
            f"set title '{condition} machine: p99 of the width error'",
            "set key outside right top font ',9'",
            "set logscale xy", "set xrange [0.8:60]", "set yrange [0.1:50000]",
            "set xtics (1, 2, 5, 10, 50)",
            "set xlabel 'asked width (ms)'", "set ylabel 'p99 error (µs, log)'",
        ]
        plots = []
        for name, _, how in WAYS:
            path = os.path.join(data, f"p99-{condition}-{how}.txt")
            with open(path, "w") as file:
                for r in results:
                    if r["condition"] == condition and r["how"] == how and r["errors"]:
                        file.write(f"{r['width_ms']} {max(percentile(r['errors'], .99) / 1000, 0.1)}\n")
            plots.append(f"'{path}' using 1:2 with linespoints {styles[how]} title '{name}'")
        script.append("plot " + ", ".join(plots))
        script += ["unset logscale", "unset xtics", "set xtics"]
    script.append("unset multiplot")
    subprocess.run(["gnuplot"], input="\n".join(script), text=True, check=True)


def main():
    # Stopped, it stops what it started (the observer spins for ever).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "trigger-timing"))
    parser.add_argument("--quick", action="store_true", help="50 pulses a width, for a smoke run")
    parser.add_argument("--count", type=int)
    parser.add_argument("--conditions", default="idle,busy")
    parser.add_argument("--again", action="store_true",
                        help="only the table and the picture again, from OUT/raw of a run")
    args = parser.parse_args()
    args.count = args.count or (50 if args.quick else 1000)
    if shutil.which("gnuplot") is None:
        sys.exit("gnuplot is missing: apt-get install gnuplot-nox (tools/deps/test.txt)")
    raw = os.path.join(args.out, "raw")
    results = []
    if args.again:
        for condition in args.conditions.split(","):
            analyse(condition, raw, results)
    else:
        subprocess.run(["cmake", "--build", args.build, "--target", "trigger_observer",
                        "trigger_pulser", "trigger_variants", "trigger_nanosleep_pulse"],
                       check=True, stdout=subprocess.DEVNULL)
        os.makedirs(raw, exist_ok=True)
        with tempfile.TemporaryDirectory(prefix="trigger-bench-") as scratch:
            sim = os.path.join(scratch, "sim")
            for condition in args.conditions.split(","):
                measure(args, condition, sim, raw, results)
    text = table(results, args.count)
    with open(os.path.join(args.out, "trigger-timing-table.md"), "w") as file:
        file.write(text)
    plot(results, args.out)
    print(text)
    print(f"written: {args.out}/trigger-timing-table.md, {args.out}/trigger-timing.png")


main()
