"""portio.Port's waits on the simulated port: Ctrl-C at each of them, other
threads running meanwhile, daemon threads inside a call at the interpreter's
end, a port closed by a call's own arguments, the pace of wait_for_change."""

import signal
import threading
import time

import pytest

import portio
from ticker import Ticker

# A pulse long enough that a wait for its end is seen to be cut short.
LONG = 3.0


def long_pulse(port):
    port.pulse(0x5A, LONG, rest=0x00, wait=False)


# Each wait: what runs first (a pulse the wait must wait for, or nothing),
# the call that waits, and the value the data lines must have once it ended.
WAITS = [
    ("pulse", None, lambda port: port.pulse(0x5A, LONG, rest=0x00)),
    ("pulse_pins", None, lambda port: port.pulse_pins({2: 1, 4: 1}, LONG)),
    ("a pulse after the running one", long_pulse, lambda port: port.pulse(0x11, 0.001, wait=False)),
    ("wait_pulse", long_pulse, lambda port: port.wait_pulse()),
    ("close", long_pulse, lambda port: port.close()),
    ("data", long_pulse, lambda port: setattr(port, "data", 0x77)),
    ("control", long_pulse, lambda port: setattr(port, "control", 0x01)),
    ("set_pin", long_pulse, lambda port: port.set_pin(3, 1)),
    ("wait_for_change", None, lambda port: port.wait_for_change(10, timeout=LONG)),
]


def interrupt_main_after(seconds):
    main = threading.main_thread().ident
    timer = threading.Timer(seconds, signal.pthread_kill, (main, signal.SIGINT))
    timer.start()
    return timer


@pytest.mark.parametrize("name, before, wait", WAITS, ids=[case[0] for case in WAITS])
def test_ctrl_c_ends_each_wait_at_once_with_the_lines_at_rest(port, sim, name, before, wait):
    if before:
        before(port)
    timer = interrupt_main_after(0.3)
    started = time.monotonic()
    interrupted = False
    try:
        wait(port)
    except KeyboardInterrupt:
        interrupted = True
    waited = time.monotonic() - started
    timer.join()
    assert interrupted, "the KeyboardInterrupt must come inside the try"
    assert waited < LONG - 1
    # The pulse ended with its rest value; the write that waited was not made.
    assert sim.get(0x378) == 0x00
    assert sim.get(0x37A) == 0x00
    outs = [line for line in sim.trace() if line.startswith("out")]
    assert "out 0x378 0x77" not in outs and "out 0x37a 0x01" not in outs
    if name != "wait_for_change":
        assert outs[-1] == "out 0x378 0x00"
    assert port.closed == (name == "close")


@pytest.mark.parametrize("name, before, wait", WAITS, ids=[case[0] for case in WAITS])
def test_other_threads_run_while_a_call_waits_for_another_threads_pulse(
    port, sim, name, before, wait
):
    if name == "wait_for_change":
        pytest.skip("waits for the inputs, not for a pulse")
    pulser = threading.Thread(target=port.pulse, args=(0x5A, 0.5), kwargs={"rest": 0})
    pulser.start()
    while sim.get(0x378) != 0x5A:
        time.sleep(0.001)
    with Ticker() as ticker:
        before_ticks = ticker.ticks
        try:
            wait(port)
        except portio.PortClosedError:
            pass  # the pulse of close's own case ends inside the other thread's call
        during = ticker.ticks - before_ticks
    pulser.join()
    # About 400 ticks in the 0.4 s the wait takes; a call that held the
    # lock would leave a handful.
    assert during >= 50


@pytest.mark.parametrize(
    "call",
    [
        "port.wait_for_change(10, timeout=10)",
        "port.pulse(0x66, 0.5, rest=0)",
        "port.pulse(0x66, 0.5, rest=0, wait=False); port.data = 1",
    ],
)
def test_a_daemon_thread_inside_a_call_lets_the_interpreter_end(run_python, sim, call):
    code = (
        "import portio, threading, time\n"
        "port = portio.Port('0x378')\n"
        "port.data = 0\n"
        "started = threading.Event()\n"
        "def inside():\n"
        "    started.set()\n"
        f"    {call}\n"
        "threading.Thread(target=inside, daemon=True).start()\n"
        "started.wait()\n"
        "time.sleep(0.05)\n"
    )
    for _ in range(5):
        done = run_python(code, timeout=30)
        assert (done.returncode, done.stderr) == (0, "")
        # A pulse running at the end was let end, its rest value written.
        assert sim.get(0x378) in (0x00, 0x01)


class Closing:
    """A width, a level or a timeout whose conversion closes the port first."""

    def __init__(self, port, value):
        self.port = port
        self.value = value

    def __float__(self):
        self.port.close()
        return float(self.value)

    def __bool__(self):
        self.port.close()
        return bool(self.value)


def closing_pins(port):
    port.close()
    yield 2


@pytest.mark.parametrize(
    "call",
    [
        lambda port: port.pulse(0x01, Closing(port, 0.001)),
        lambda port: port.set_pin(2, Closing(port, 1)),
        lambda port: port.set_pulse_gap(Closing(port, 0.001)),
        lambda port: port.wait_for_change(closing_pins(port), timeout=0),
        lambda port: port.wait_for_change(10, timeout=Closing(port, 0)),
    ],
)
def test_a_port_closed_by_the_calls_own_arguments_is_closed(sim, call):
    port = portio.Port("0x378")
    sim.mark()
    with pytest.raises(portio.PortClosedError):
        call(port)
    assert [line for line in sim.trace() if line.startswith("out")] == []


def test_wait_for_change_reads_as_often_as_its_interval_says(port, sim):
    assert port.wait_for_change(10, timeout=1.0, interval=0.5) is None
    # At 0, 0.5 and 1 s.
    assert len([line for line in sim.trace() if line.startswith("in 0x379")]) in (3, 4)
