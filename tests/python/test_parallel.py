"""portio.parallel.Parallel and the import name parallel: the old module's
class as lab software calls it, on the simulated port. Each client's call
sequence is a row: how it names the port, what it calls, the accesses that
reach the port and what the calls return."""

import errno
import gc

import pytest

import portio
from portio.parallel import Parallel


class Integer:
    """An integer of another library (numpy's scalars), by __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


# The way each client opens the port, as its Linux code and its docs do.
OPENINGS = [
    # client, how it opens, base
    ("psychopy docs", lambda: __import__("parallel").Parallel("/dev/parport0"), 0x378),
    ("psychopy setPortAddress(0x0378)", lambda: __import__("parallel").Parallel(888), 0x378),
    ("psychopy builder '0x0378'", lambda: __import__("parallel").Parallel("0x0378"), 0x378),
    ("psychopy builder '0x03BC'", lambda: __import__("parallel").Parallel("0x03BC"), 0x3BC),
    ("psychopy index", lambda: __import__("parallel").Parallel(1), 0x278),
    ("expyriment", lambda: __import__("parallel").Parallel("/dev/parport1"), 0x278),
    ("opensesame port=N", lambda: __import__("parallel").Parallel(port=2), 0x3BC),
    ("expyfun default", lambda: __import__("parallel").Parallel("/dev/parport0"), 0x378),
    ("kernel name", lambda: __import__("parallel").Parallel("parport2"), 0x3BC),
    ("numpy index", lambda: __import__("parallel").Parallel(Integer(1)), 0x278),
    ("numpy base", lambda: __import__("parallel").Parallel(Integer(0x3BC)), 0x3BC),
    (
        "script",
        lambda: __import__("parallel.parallelppdev", fromlist=["Parallel"]).Parallel(0),
        0x378,
    ),
]


@pytest.mark.parametrize("client, opening, base", OPENINGS, ids=[row[0] for row in OPENINGS])
def test_every_address_form_opens_its_port_and_zeroes_the_data_lines(sim, client, opening, base):
    sim.set(base, 0x99)
    sim.mark()
    parallel = opening()
    try:
        assert isinstance(parallel, Parallel)
        assert parallel.port.base == base
        assert sim.trace() == [f"out {base:#x} 0x00"]
    finally:
        parallel.close()


def test_the_old_names_of_the_module():
    import parallel
    import parallel.parallelppdev

    assert parallel.VERSION == "0.3"
    assert parallel.Parallel is Parallel is parallel.parallelppdev.Parallel
    assert parallel.parallelppdev.PARPORT_CONTROL_SELECT == 0x08
    assert parallel.parallelppdev.PARPORT_STATUS_BUSY == 0x80
    assert portio.__version__ == portio.library_version()


def _psychopy_set_pin(parallel, pin, state):
    # PsychoPy's setPin: the data register read, the bit changed, written.
    data = parallel.PPRDATA()
    bit = 1 << (pin - 2)
    return parallel.setData(data | bit if state else data & ~bit & 0xFF)


def _expyriment_poll(parallel):
    # Expyriment's 17-bit reading: data, status and control in one number.
    return parallel.PPRDATA() | parallel.PPRSTATUS() << 8 | parallel.PPRCONTROL() << 16


# Call sequences on an open port 0x378 with status 0x78 and control 0x04:
# client, calls, results, accesses.
SEQUENCES = [
    (
        "opensesame",
        lambda p: [p.setData(Integer(0x11)), p.setData(0)],
        [None, None],
        ["out 0x378 0x11", "out 0x378 0x00"],
    ),
    (
        "psychopy setPin, readPin",
        lambda p: [
            _psychopy_set_pin(p, 4, True),
            _psychopy_set_pin(p, 2, True),
            _psychopy_set_pin(p, 4, False),
            p.getInAcknowledge(),
            p.getInBusy(),
            p.getInPaperOut(),
            p.getInSelected(),
            p.getInError(),
        ],
        [None, None, None, True, True, True, True, True],
        ["in 0x378 0x00", "out 0x378 0x04", "in 0x378 0x04", "out 0x378 0x05"]
        + ["in 0x378 0x05", "out 0x378 0x01"]
        + ["in 0x379 0x78"] * 5,
    ),
    (
        "expyriment forward, control, poll",
        lambda p: [
            p.PPDATADIR(True),
            p.PPWCONTROL(0x0B),
            p.PPRCONTROL(),
            _expyriment_poll(p),
        ],
        [None, None, 0x0B, 0x0B7800],
        ["out 0x37a 0x0b", "in 0x37a 0x0b", "in 0x378 0x00", "in 0x379 0x78", "in 0x37a 0x0b"],
    ),
    (
        # The kernel keeps bits 0-3 of both bytes and computes
        # (control & ~mask) ^ val: val's bit 1 outside the mask flips it.
        "old module PPFCONTROL as the kernel",
        lambda p: [p.PPFCONTROL(0x01, 0x03), p.PPRCONTROL(), p.PPFCONTROL(0xF8, 0xF8)],
        [None, 0x07, None],
        ["in 0x37a 0x04", "out 0x37a 0x07", "in 0x37a 0x07", "in 0x37a 0x07", "out 0x37a 0x0f"],
    ),
    (
        "old module PPWCONTROL keeps bits 0-3",
        lambda p: [p.PPWCONTROL(0xC5), p.PPRCONTROL()],
        [None, 0x05],
        ["out 0x37a 0x05", "in 0x37a 0x05"],
    ),
    (
        "old module control setters by level",
        lambda p: [p.setDataStrobe(1), p.setSelect(0), p.setInitOut(0), p.setAutoFeed(0)],
        [None, None, None, None],
        ["in 0x37a 0x04", "out 0x37a 0x04", "in 0x37a 0x04", "out 0x37a 0x0c"]
        + ["in 0x37a 0x0c", "out 0x37a 0x08", "in 0x37a 0x08", "out 0x37a 0x0a"],
    ),
]


@pytest.mark.parametrize(
    "client, calls, results, accesses", SEQUENCES, ids=[row[0] for row in SEQUENCES]
)
def test_client_call_sequences(sim, client, calls, results, accesses):
    sim.set(0x37A, 0x04)
    sim.set(0x379, 0x78)
    with Parallel("/dev/parport0") as parallel:
        sim.mark()
        assert calls(parallel) == results
        assert sim.trace() == accesses


@pytest.mark.parametrize(
    "call, error_class, error_number",
    [
        (lambda p: p.setData(256), portio.PortInvalidError, errno.EINVAL),
        (lambda p: p.PPWCONTROL(-1), portio.PortInvalidError, errno.EINVAL),
        (lambda p: p.PPFCONTROL(0x100, 0), portio.PortInvalidError, errno.EINVAL),
        (lambda p: p.setData(1.5), TypeError, None),
    ],
)
def test_a_wrong_value_writes_nothing(sim, call, error_class, error_number):
    with Parallel(0) as parallel:
        sim.mark()
        with pytest.raises(error_class) as raised:
            call(parallel)
        assert getattr(raised.value, "errno", None) == error_number
        assert sim.trace() == []


def test_keep_data_leaves_the_lines_alone(sim):
    sim.set(0x278, 0x99)
    sim.mark()
    with Parallel(1, keep_data=True) as parallel:
        assert parallel.getData() == 0x99
    assert sim.trace() == ["in 0x278 0x99"]


@pytest.mark.parametrize(
    "port, error_class, error_number, words",
    [
        (3, portio.PortNotFoundError, errno.ENOENT, "parport0, parport1 and parport2"),
        ("/dev/parport7", portio.PortNotFoundError, errno.ENOENT, "PORTIO_BACKEND"),
        (0x3F8, portio.PortNotFoundError, errno.ENOENT, "0x378, 0x278 and 0x3bc"),
        # As the old module: /dev/parport-1 is no device.
        (-1, portio.PortNotFoundError, errno.ENOENT, "PORTIO_BACKEND"),
        (0x10000, portio.PortInvalidError, errno.EINVAL, "0x1 to 0xffff"),
    ],
)
def test_an_open_that_fails_is_an_os_error_with_its_errno(port, error_class, error_number, words):
    # The fallback to a dummy port lab code puts around the old module.
    with pytest.raises(OSError) as raised:
        Parallel(port)
    assert type(raised.value) is error_class
    assert raised.value.errno == error_number
    assert words in str(raised.value)


def test_outside_the_simulated_port_an_index_is_a_device(run_python):
    done = run_python(
        "import errno, parallel\n"
        "try:\n"
        "    parallel.Parallel(97)\n"
        "except FileNotFoundError as error:\n"
        "    print(type(error).__name__, errno.errorcode[error.errno])\n"
        "    print(error)\n",
        PORTIO_BACKEND="ppdev",
    )
    assert done.returncode == 0, done.stderr
    kind, message = done.stdout.split("\n", 1)
    # A kernel index no machine has: nothing is opened, let alone written.
    assert kind == "PortNotFoundError ENOENT"
    assert "/dev/parport97" in message


def test_objects_on_one_port_share_it_until_the_last_goes(sim):
    first = Parallel("/dev/parport0")
    second = Parallel(0x378)
    third = Parallel("parport0", keep_data=True)
    assert first.port is second.port is third.port
    first.close()
    second.setData(0x42)
    del second
    gc.collect()
    assert not third.port.closed
    shared = third.port
    third.close()
    assert shared.closed
    with pytest.raises(portio.PortClosedError) as raised:
        first.setData(1)
    assert raised.value.errno == errno.EBADF
    assert sim.get(0x378) == 0x42


def test_another_backend_is_another_port(sim):
    with Parallel(0) as default, Parallel(0, backend="sim") as simulated:
        assert default.port is not simulated.port


def test_close_twice_then_use(sim):
    parallel = Parallel(0)
    parallel.close()
    parallel.close()
    for call in (lambda: parallel.setData(1), lambda: parallel.getInBusy(), lambda: parallel.port):
        with pytest.raises(portio.PortClosedError):
            call()


def test_reverse_data_reads_the_lines_and_latches_writes(sim):
    # Expyriment's reverse = True: the data lines as inputs, read whole.
    with Parallel("/dev/parport1") as parallel:
        parallel.setData(0x0F)
        parallel.PPWCONTROL(0x04)
        sim.drive_data(0x278, 0xC3)
        sim.mark()
        parallel.PPDATADIR(False)
        assert parallel.port.data_direction == "in"
        assert parallel.dataDir() is False
        assert parallel.PPRDATA() == 0xC3
        parallel.setData(0x11)  # latched, not on the lines
        parallel.PPWCONTROL(0x05)  # keeps the direction
        assert parallel.getData() == 0xC3
        assert sim.get(0x27A) == 0x25
        parallel.setDataDir(1)
        assert parallel.PPRDATA() == 0x11
        assert sim.trace() == [
            "in 0x278 0xc3",
            "out 0x278 0x11",
            "out 0x27a 0x05",
            "in 0x278 0xc3",
            "in 0x278 0x11",
        ]


def test_opening_puts_reversed_data_lines_forward_again(sim):
    with Parallel(2) as parallel:
        parallel.setDataDir(False)
    with Parallel(2, keep_data=True) as parallel:
        assert parallel.port.data_direction == "out"
        assert parallel.dataDir() == 1


def test_a_wrong_direction_is_refused(port):
    with pytest.raises(portio.PortInvalidError, match='"in"'):
        port.data_direction = "reverse"
    with pytest.raises(portio.PortInvalidError):
        port.data_direction = 0
    assert port.data_direction == "out"
