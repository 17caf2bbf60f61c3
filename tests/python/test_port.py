"""portio.Port on the simulated port: registers, closing, use after close,
the context manager, waits and threads."""

import pydoc
import signal
import subprocess
import sys
import threading
import time

import pytest

import portio
from ticker import Ticker


def test_registers_are_read_and_written_whole(port, sim):
    port.data = 0xA5
    port.control = 0x0A
    sim.set(0x379, 0x78)
    assert (port.data, port.control, port.status) == (0xA5, 0x0A, 0x78)
    assert sim.trace() == [
        "out 0x378 0xa5",
        "out 0x37a 0x0a",
        "in 0x378 0xa5",
        "in 0x37a 0x0a",
        "in 0x379 0x78",
    ]


def test_opening_writes_nothing_and_names_the_port(sim):
    sim.set(0x278, 0x3C)
    sim.mark()
    for name in ("0x278", "632", 0x278):
        with portio.Port(name) as port:
            assert (port.base, port.backend) == (0x278, "sim")
            assert repr(port) == "<portio.Port 0x278 backend=sim>"
    assert sim.trace() == []
    assert sim.get(0x278) == 0x3C


@pytest.mark.parametrize(
    "assign, error",
    [
        (lambda port: setattr(port, "data", 256), portio.PortInvalidError),
        (lambda port: setattr(port, "data", -1), portio.PortInvalidError),
        (lambda port: setattr(port, "data", "1"), TypeError),
        (lambda port: setattr(port, "data", 1.0), TypeError),
        # Bits 4-7 of the control register do not drive pins.
        (lambda port: setattr(port, "control", 0x10), portio.PortInvalidError),
        (lambda port: setattr(port, "control", 0x20), portio.PortInvalidError),
        (lambda port: setattr(port, "status", 0), AttributeError),
        (lambda port: delattr(port, "data"), AttributeError),
        (lambda port: port.set_pin(10, 1), portio.PortInvalidError),
        (lambda port: port.set_pin(18, 1), portio.PortInvalidError),
        (lambda port: port.set_pin(-1, 1), portio.PortInvalidError),
        (lambda port: port.pin(0), portio.PortInvalidError),
        (lambda port: port.set_pins({2: 1, 11: 0}), portio.PortInvalidError),
        (lambda port: port.pulse(1, -0.001), portio.PortInvalidError),
        (lambda port: port.pulse(1, float("nan")), portio.PortInvalidError),
        (lambda port: port.pulse(1, 1e12), portio.PortInvalidError),
        (lambda port: port.pulse(1, 10**10), portio.PortInvalidError),
        (lambda port: port.wait_for_change(10, -1), portio.PortInvalidError),
        (lambda port: port.pulse(1, 0.001, register="status"), portio.PortInvalidError),
    ],
)
def test_a_refused_argument_writes_nothing(port, sim, assign, error):
    with pytest.raises(error):
        assign(port)
    assert [line for line in sim.trace() if line.startswith("out")] == []


def test_set_pins_writes_each_register_once(port, sim):
    port.set_pins({2: 1, 9: 1, 1: 0, 16: 1})
    assert sim.trace() == [
        "in 0x378 0x00",
        "out 0x378 0x81",
        "in 0x37a 0x00",
        "out 0x37a 0x05",
    ]


def test_close_twice_and_every_use_after_close(sim):
    port = portio.Port("0x378")
    port.close()
    port.close()
    assert port.closed
    assert repr(port) == "<portio.Port closed>"
    uses = [
        lambda: port.data,
        lambda: setattr(port, "data", 1),
        lambda: port.status,
        lambda: port.control,
        lambda: setattr(port, "control", 1),
        lambda: port.base,
        lambda: port.backend,
        lambda: port.pin(2),
        lambda: port.set_pin(2, 1),
        lambda: port.set_pins({2: 1}),
        lambda: port.pulse(1, 0.001),
        lambda: port.pulse_pins({2: 1}, 0.001),
        lambda: port.wait_pulse(),
        lambda: port.set_pulse_gap(0.001),
        lambda: port.wait_for_change(10, 0),
        lambda: port.__enter__(),
    ]
    sim.mark()
    for use in uses:
        with pytest.raises(portio.PortClosedError, match="closed"):
            use()
    assert sim.trace() == []


def test_the_context_manager_closes_on_an_exception(sim):
    with pytest.raises(KeyError):
        with portio.Port("0x378") as port:
            port.data = 0x42
            raise KeyError("experiment failed")
    assert port.closed
    # Closing leaves the lines as they were.
    assert sim.get(0x378) == 0x42


def test_wait_for_change_sees_which_pin_changed(port, sim):
    flip = threading.Timer(0.05, sim.set, args=(0x379, 0x40))
    flip.start()
    try:
        change = port.wait_for_change([10, 11, 15], timeout=5)
    finally:
        flip.join()
    assert change is not None
    assert change.changed == (10,)
    assert change.levels == {10: 1, 11: 1, 15: 0}
    assert change.time_ns <= time.monotonic_ns()


def test_wait_for_change_compares_with_the_levels_given(port, sim):
    # The caller believes ACK is high; it is low, so that is a change at once.
    change = port.wait_for_change({10: 1, 15: None}, timeout=1)
    assert change.changed == (10,)
    assert change.levels == {10: 0, 15: 0}


def test_wait_for_change_gives_none_at_the_timeout(port):
    started = time.monotonic()
    assert port.wait_for_change(13, timeout=0.12, interval=0.01) is None
    assert time.monotonic() - started >= 0.12


def test_close_ends_a_wait_in_another_thread(sim):
    port = portio.Port("0x378")
    outcome = []

    def wait():
        try:
            port.wait_for_change(10, timeout=None)
        except portio.PortError as error:
            outcome.append(error)

    waiter = threading.Thread(target=wait)
    waiter.start()
    time.sleep(0.1)
    port.close()
    waiter.join(timeout=5)
    assert not waiter.is_alive()
    assert [type(error) for error in outcome] == [portio.PortClosedError]


def test_close_waits_for_a_pulse_in_another_thread(sim):
    port = portio.Port("0x278")
    port.data = 0x00
    sim.mark()
    outcome = []
    pulser = threading.Thread(target=lambda: outcome.append(port.pulse(0x7F, 0.2)))
    pulser.start()
    # Reads do not wait for a pulse: the value is on the lines once it runs.
    deadline = time.monotonic() + 5
    while port.data != 0x7F and time.monotonic() < deadline:
        time.sleep(0.001)
    port.close()
    # The pulse ended on time, its rest value written, before the port closed.
    assert sim.get(0x278) == 0x00
    pulser.join(timeout=5)
    assert [type(times) for times in outcome] == [portio.PulseTimes]
    assert outcome[0].end_ns - outcome[0].start_ns >= 200_000_000
    assert [line for line in sim.trace() if line.startswith("out")] == [
        "out 0x278 0x7f",
        "out 0x278 0x00",
    ]


def test_threads_share_one_port(port, sim):
    # Each thread drives its own data pin: every set_pin reads and writes the
    # data register whole, and no thread's pin may be lost to another's write.
    rounds = 200
    errors = []

    def toggle(pin):
        try:
            for i in range(rounds):
                port.set_pin(pin, i % 2)
                port.pin(pin)
            port.set_pin(pin, 1)
        except Exception as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=toggle, args=(pin,)) for pin in range(2, 10)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert port.data == 0xFF
    assert len([line for line in sim.trace() if line.startswith("out 0x378")]) == 8 * (rounds + 1)


def test_ports_lists_the_simulated_port(sim):
    inventory = portio.ports()
    assert [(info.kind, info.base, info.node, info.access) for info in inventory] == [
        ("simulated", base, str(sim.sim_file), "rw") for base in (0x378, 0x278, 0x3BC)
    ]
    assert inventory.notes == ()


def test_diagnose_the_simulated_port():
    diagnosis = portio.diagnose("0x378")
    assert diagnosis.usable and diagnosis
    assert diagnosis.way == "sim"
    assert {check.result for check in diagnosis.checks} <= {"passed", "failed", "skipped"}
    assert diagnosis.fixes == ()


def test_diagnose_a_port_the_simulated_port_lacks():
    diagnosis = portio.diagnose("0x1234")
    assert not diagnosis.usable
    assert any(check.result == "failed" for check in diagnosis.checks)
    assert diagnosis.fixes


def test_diagnose_refuses_a_wrong_name():
    with pytest.raises(portio.PortInvalidError, match="0x12zz"):
        portio.diagnose("0x12zz")


def test_help_shows_the_signatures():
    text = pydoc.render_doc(portio.Port, renderer=pydoc.plaintext)
    for signature in (
        "Port(port='0x378', backend=None)",
        "pulse(self, /, value, width, rest=None, wait=True, *, register='data')",
        "wait_for_change(self, /, pins, timeout=None, *, interval=0.001)",
        "set_pin(self, pin, level, /)",
    ):
        assert signature in text


def test_a_pulse_writes_its_value_then_the_rest_and_gives_its_edges(port, sim):
    port.data = 0x30
    sim.mark()
    before = time.monotonic_ns()
    times = port.pulse(0x01, 0.005)
    # rest=None is the value before the pulse.
    assert sim.trace() == ["in 0x378 0x30", "out 0x378 0x01", "out 0x378 0x30"]
    assert before <= times.start_ns < times.end_ns <= time.monotonic_ns()
    assert times.end_ns - times.start_ns >= 5_000_000
    assert isinstance(times.realtime, bool)


def test_a_pulse_without_waiting_and_its_times_later(port, sim):
    with Ticker() as ticker:
        assert port.pulse(0x08, 0.2, rest=0x00, wait=False) is None
        # A write waits for the running pulse to end, and lets other
        # threads run meanwhile.
        before = ticker.ticks
        port.data = 0x55
        during = ticker.ticks - before
    times = port.wait_pulse()
    assert times.end_ns - times.start_ns >= 200_000_000
    assert during >= 1
    assert [line for line in sim.trace() if line.startswith("out")] == [
        "out 0x378 0x08",
        "out 0x378 0x00",
        "out 0x378 0x55",
    ]


def test_a_pulse_of_pins_puts_them_back(port, sim):
    port.control = 0x04  # INIT (pin 16) high
    port.pulse_pins({16: 0, 2: 1}, 0.002)
    assert (port.data, port.control) == (0x00, 0x04)
    outs = [line for line in sim.trace() if line.startswith("out")]
    assert outs[1:] == ["out 0x378 0x01", "out 0x37a 0x00", "out 0x378 0x00", "out 0x37a 0x04"]


def test_the_pulse_gap_keeps_two_equal_codes_apart(port, sim):
    port.set_pulse_gap(0.2)
    with Ticker() as ticker:
        first = port.pulse(0x02, 0.001, rest=0)
        second = port.pulse(0x02, 0.001, rest=0)
        # A write after a pulse keeps the gap too, and lets other threads
        # run meanwhile: the ticker, running already, ticks during it.
        before = ticker.ticks
        port.data = 0x02
        written = time.monotonic_ns()
        during = ticker.ticks - before
    assert second.start_ns - first.end_ns >= 200_000_000
    assert written - second.end_ns >= 200_000_000
    assert during >= 1


def test_ctrl_c_ends_a_wait_for_ever(sim):
    waiter = subprocess.Popen(
        [
            sys.executable,
            "-c",
            "import portio, sys\n"
            "port = portio.Port('0x378')\n"
            "try:\n"
            "    print('waiting', flush=True)\n"
            "    port.wait_for_change(10)\n"
            "except KeyboardInterrupt:\n"
            "    print('interrupted', port.closed)\n"
            "    sys.exit(7)\n",
        ],
        stdout=subprocess.PIPE,
        text=True,
    )
    try:
        assert waiter.stdout.readline() == "waiting\n"
        time.sleep(0.1)
        waiter.send_signal(signal.SIGINT)
        assert waiter.wait(timeout=5) == 7
        assert waiter.stdout.read() == "interrupted False\n"
    finally:
        waiter.kill()
        waiter.wait()


def test_a_train_keeps_one_time_line_and_gives_each_pulse(port, sim):
    pulses = port.pulse_train(0x05, 0.002, 0.020, 3, rest=0x00)
    assert sim.trace() == ["out 0x378 0x05", "out 0x378 0x00"] * 3
    assert len(pulses) == 3
    for pulse in pulses:
        assert pulse.end_ns - pulse.start_ns >= 2_000_000
    assert 40_000_000 <= pulses[2].start_ns - pulses[0].start_ns < 41_000_000
    with pytest.raises(portio.PortInvalidError):
        port.pulse_train(0x05, 0.002, 0.002, 3)
    with pytest.raises(portio.PortInvalidError):
        port.pulse_train(0x05, 0.002, 0.020, 0)


def test_the_safe_state_is_written_when_the_process_is_killed(sim, run_python):
    code = (
        "import os, signal, portio\n"
        "port = portio.Port('0x378', safe_state=(0x00, 0x04))\n"
        "port.data = 0xff\n"
        "port.control = 0x01\n"
        "os.kill(os.getpid(), signal.SIGKILL)\n"
    )
    sim.mark()
    done = run_python(code)
    assert done.returncode == -signal.SIGKILL, done.stderr
    deadline = time.monotonic() + 5
    while (sim.get(0x378), sim.get(0x37A)) != (0x00, 0x04) and time.monotonic() < deadline:
        time.sleep(0.005)
    assert sim.trace() == ["out 0x378 0xff", "out 0x37a 0x01", "out 0x378 0x00", "out 0x37a 0x04"]


def test_a_safe_state_that_is_no_byte_is_refused():
    with pytest.raises(portio.PortInvalidError):
        portio.Port("0x378", safe_state=256)
    with portio.Port("0x378") as opened:
        with pytest.raises(portio.PortInvalidError):
            opened.set_safe_state(control=0x10)
