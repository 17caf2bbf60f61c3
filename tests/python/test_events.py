"""Port.events() and Port.wait_for_edge() on the simulated port, its status
lines moved from the board's side as a device would move them."""

import signal
import threading
import time

import pytest


def test_events_gives_each_edge_on_the_clock_of_monotonic_ns(port, sim):
    before = time.monotonic_ns()
    with port.events([10, 11], edge="both", mode="spin") as watch:
        assert watch.mode == "spin"
        sim.set(0x379, 0x40)  # pin 10 high
        sim.set(0x379, 0xC0)  # pin 11 low (BUSY is inverted)
        first, second = watch.wait(timeout=5), watch.wait(timeout=5)
    after = time.monotonic_ns()
    assert (first.kind, first.pin, first.level, first.sequence) == ("edge", 10, 1, 1)
    assert (second.kind, second.pin, second.level, second.sequence) == ("edge", 11, 0, 2)
    assert before < first.time_ns <= second.time_ns < after


def test_a_poll_says_what_it_missed(port, sim):
    with port.events(10, edge="rising", mode="poll", interval=0.5) as watch:
        for value in (0x40, 0x00, 0x40, 0x00):
            sim.set(0x379, value)
        missed = watch.wait(timeout=2)
    assert (missed.kind, missed.pin, missed.count, missed.sequence) == ("missed", 10, 2, 2)


def test_wait_for_edge_gives_the_edge_or_none(port, sim):
    assert port.wait_for_edge(10, "rising", timeout=0.05) is None
    threading.Timer(0.1, sim.set, (0x379, 0x40)).start()
    edge = port.wait_for_edge(10, "rising", timeout=5)
    assert (edge.kind, edge.pin, edge.level) == ("edge", 10, 1)


def test_ctrl_c_and_close_end_a_wait(port):
    def interrupt(*_):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.1)
        with pytest.raises(KeyboardInterrupt):
            port.wait_for_edge(10, timeout=10)
    finally:
        signal.signal(signal.SIGALRM, previous)

    watch = port.events(10, mode="poll")
    threading.Timer(0.1, watch.close).start()
    assert list(watch) == []
    # A port closed under an open watch closes the watch first.
    watch = port.events(10, mode="poll")
    port.close()
    assert watch.wait(timeout=0.1) is None


@pytest.mark.parametrize(
    "arguments, words",
    [
        ({"pins": 10, "edge": "up"}, "edge is"),
        ({"pins": 10, "mode": "fast"}, "mode is"),
        ({"pins": 10, "mode": "interrupt"}, "interrupt mode needs the port through ppdev"),
        ({"pins": 2}, "Pin 2 is a data line"),
    ],
)
def test_wrong_watches_are_refused_with_the_reason(port, arguments, words):
    import portio

    with pytest.raises(portio.PortInvalidError) as refused:
        port.events(**arguments)
    assert words in str(refused.value)
