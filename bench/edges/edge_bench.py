"""Edges on pin 10 of the simulated port, made from the board's side at known
times, seen by each way a program may look for them.

A pulser thread drives N pulses through portio_board_pulse_pins (the board
side of the public API) and keeps each pulse's two times; each way of seeing
them runs while it pulses. For each way: the error of the time it gives
(seen - made) at p50 / p99 / max, the edges it lost without a word, those it
reported as missed, and the CPU the process used meanwhile. "ours" runs
while the main thread draws frames (a 60 Hz loop of sleeps), whose lateness
is reported too: a watch must not slow the experiment's own loop.

Run by run.sh, which gives it a simulated port of its own."""

import ctypes
import os
import resource
import statistics
import sys
import threading
import time

import portio

PULSES = int(os.environ.get("EDGE_BENCH_PULSES", "50000"))  # two edges each
WIDTH_NS = 50_000
EVERY_NS = 200_000


class PulseTimes(ctypes.Structure):
    _fields_ = [("start_ns", ctypes.c_int64), ("end_ns", ctypes.c_int64), ("realtime", ctypes.c_int)]


library = ctypes.CDLL(os.environ["PORTIO_LIBRARY"])
library.portio_board_open.restype = ctypes.c_void_p
library.portio_board_open.argtypes = [ctypes.c_char_p, ctypes.c_int]
library.portio_board_pulse_pins.argtypes = [
    ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_int), ctypes.c_size_t,
    ctypes.c_int64, ctypes.c_size_t, ctypes.c_int64, ctypes.POINTER(PulseTimes)]
library.portio_board_close.argtypes = [ctypes.c_void_p]


def pulse_train():
    """The true edges: (time_ns, level) in order. Runs without the interpreter
    lock (ctypes lets it go)."""
    board = library.portio_board_open(b"0x378", 4)
    pins = (ctypes.c_uint * 1)(10)
    levels = (ctypes.c_int * 1)(1)
    times = (PulseTimes * PULSES)()
    if library.portio_board_pulse_pins(board, pins, levels, 1, WIDTH_NS, PULSES, EVERY_NS, times) != 0:
        raise SystemExit("the pulser failed")
    library.portio_board_close(board)
    edges = []
    for pulse in times:
        edges += [(pulse.start_ns, 1), (pulse.end_ns, 0)]
    return edges


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def sampled(read_every):
    """A loop that reads pin 10 (read_every seconds apart; 0: without pause) and
    timestamps each change it sees."""
    def way(port, stop):
        seen = []
        level = port.pin(10)
        while not stop.is_set():
            now_level = port.pin(10)
            now = time.monotonic_ns()
            if now_level != level:
                seen.append((now, now_level))
                level = now_level
            if read_every:
                time.sleep(read_every)
        return seen, 0
    return way


def idle(port, stop):
    stop.wait()
    return [], 0


def todays_watch(interval):
    def way(port, stop):
        seen = []
        while not stop.is_set():
            change = port.wait_for_change(10, timeout=0.1, interval=interval)
            if change is not None and change.changed:
                seen.append((change.time_ns, change.levels[10]))
        return seen, 0
    return way


def ours(mode, **options):
    def way(port, stop, watch_box):
        seen, missed = [], 0
        watch = watch_box[0]
        for event in watch:
            if event.kind == "edge":
                seen.append((event.time_ns, event.level, event.sequence))
            else:
                missed += event.count
        return seen, missed
    way.mode = mode
    way.options = options
    return way


def errors_of(seen, edges):
    """Each seen edge against the true edge it is: by sequence number when the
    way gives one, else the last true edge of that level made before it."""
    errors = []
    if seen and len(seen[0]) == 3:
        for time_ns, _, sequence in seen:
            errors.append(time_ns - edges[sequence - 1][0])
        return errors
    index = 0
    for time_ns, level in seen:
        while index + 1 < len(edges) and edges[index + 1][0] <= time_ns:
            index += 1
        candidate = index
        while candidate >= 0 and edges[candidate][1] != level:
            candidate -= 1
        if candidate >= 0:
            errors.append(time_ns - edges[candidate][0])
    return errors


def frames(stop, lateness):
    """The experiment's own loop: a frame every 16.7 ms, each frame's lateness kept."""
    period = 1 / 60
    next_frame = time.monotonic() + period
    while not stop.is_set():
        time.sleep(max(0, next_frame - time.monotonic()))
        lateness.append(time.monotonic() - next_frame)
        next_frame += period


def run(name, way, port):
    stop = threading.Event()
    result = {}
    watch_box = []
    if hasattr(way, "mode"):
        watch_box.append(port.events(10, edge="both", mode=way.mode, **way.options))
    worker = threading.Thread(
        target=lambda: result.update(out=way(port, stop, *( [watch_box] if watch_box else []))))
    lateness = []
    frame_stop = threading.Event()
    framer = None
    start_cpu, start_wall = cpu_seconds(), time.monotonic()
    worker.start()
    time.sleep(0.2)
    pulser_out = {}
    pulser = threading.Thread(target=lambda: pulser_out.update(edges=pulse_train()))
    pulser.start()
    framer = threading.Thread(target=frames, args=(frame_stop, lateness))
    framer.start()
    pulser.join()
    time.sleep(0.2)
    stop.set()
    if watch_box:
        watch_box[0].close()
    frame_stop.set()
    framer.join()
    worker.join()
    wall = time.monotonic() - start_wall
    cpu = cpu_seconds() - start_cpu
    edges = pulser_out["edges"]
    seen, missed = result["out"]
    errors = sorted(errors_of(seen, edges))
    lost = len(edges) - len(seen) - missed if way is not idle else 0
    def at(q):
        return errors[min(len(errors) - 1, int(q * len(errors)))] / 1000 if errors else float("nan")
    frame = ""
    if lateness:
        lateness.sort()
        frame = f"  frames late p99 {lateness[int(0.99 * len(lateness))] * 1000:.2f} ms"
    print(f"{name:34s} {at(0.5):9.1f} {at(0.99):9.1f} {errors[-1] / 1000 if errors else float('nan'):10.1f}"
          f" {len(seen):7d} {missed:7d} {lost:7d} {100 * cpu / wall:6.0f}%{frame}", flush=True)


def main():
    port = portio.Port("0x378")
    print(f"{PULSES * 2} edges on pin 10 (pulses of {WIDTH_NS // 1000} us every {EVERY_NS // 1000} us); "
          "times in us")
    print(f"{'way':34s} {'p50':>9s} {'p99':>9s} {'max':>10s} {'seen':>7s} {'missed':>7s} {'lost':>7s}   CPU")
    ways = [
        ("nothing watching (the pulser alone)", idle),
        ("ours, spin", ours("spin")),
        ("ours, poll 1 ms", ours("poll", interval=0.001)),
        ("today's watch, 10 ms", todays_watch(0.01)),
        ("today's watch, 1 ms", todays_watch(0.001)),
        ("Python loop, time.sleep(0.001)", sampled(0.001)),
        ("check once a frame (16.7 ms)", sampled(1 / 60)),
        ("busy Python loop", sampled(0)),
    ]
    only = sys.argv[1:]
    for name, way in ways:
        if not only or any(word in name for word in only):
            run(name, way, port)


main()
