"""Each pin by its electrical level, through Port and through Parallel,
against the trace of the register accesses and the pin table."""

import pytest

import portio
from portio.parallel import Parallel

# pin, name, register, bit, inverted by the hardware
PIN_TABLE = [
    (1, "STROBE", "control", 0, True),
    (2, "D0", "data", 0, False),
    (3, "D1", "data", 1, False),
    (4, "D2", "data", 2, False),
    (5, "D3", "data", 3, False),
    (6, "D4", "data", 4, False),
    (7, "D5", "data", 5, False),
    (8, "D6", "data", 6, False),
    (9, "D7", "data", 7, False),
    (10, "ACK", "status", 6, False),
    (11, "BUSY", "status", 7, True),
    (12, "PAPER-OUT", "status", 5, False),
    (13, "SELECT", "status", 4, False),
    (14, "AUTOFD", "control", 1, True),
    (15, "ERROR", "status", 3, False),
    (16, "INIT", "control", 2, False),
    (17, "SELECT-IN", "control", 3, True),
]


def test_the_pin_table_is_the_librarys():
    assert [tuple(vars(info).values()) for info in portio.pins()] == PIN_TABLE


# An output pin set from a register of all zeros and from one of all ones
# (the control register's pin bits are 0-3): the byte written each time.
#   pin, address, (from 0: high, low), (from all ones: high, low)
OUTPUT_PINS = [
    (1, 0x37A, (0x00, 0x01), (0x0E, 0x0F)),
    (2, 0x378, (0x01, 0x00), (0xFF, 0xFE)),
    (3, 0x378, (0x02, 0x00), (0xFF, 0xFD)),
    (4, 0x378, (0x04, 0x00), (0xFF, 0xFB)),
    (5, 0x378, (0x08, 0x00), (0xFF, 0xF7)),
    (6, 0x378, (0x10, 0x00), (0xFF, 0xEF)),
    (7, 0x378, (0x20, 0x00), (0xFF, 0xDF)),
    (8, 0x378, (0x40, 0x00), (0xFF, 0xBF)),
    (9, 0x378, (0x80, 0x00), (0xFF, 0x7F)),
    (14, 0x37A, (0x00, 0x02), (0x0D, 0x0F)),
    (16, 0x37A, (0x04, 0x00), (0x0F, 0x0B)),
    (17, 0x37A, (0x00, 0x08), (0x07, 0x0F)),
]


@pytest.mark.parametrize("pin, address, from_zero, from_ones", OUTPUT_PINS)
def test_port_sets_an_output_pin_by_level(port, sim, pin, address, from_zero, from_ones):
    all_ones = 0xFF if address == 0x378 else 0x0F
    for before, written in ((0x00, from_zero), (all_ones, from_ones)):
        for level, value in zip((1, 0), written):
            sim.set(address, before)
            sim.mark()
            port.set_pin(pin, level)
            # One read and one write of the pin's register, nothing else.
            assert sim.trace() == [f"in {address:#x} {before:#04x}", f"out {address:#x} {value:#04x}"]
            assert sim.get(address) == value
            assert port.pin(pin) == level


# Status register values as the device on the connector sets them, and the
# electrical levels of the five input pins 10, 11, 12, 13, 15 then.
STATUS_LEVELS = [
    (0x00, (0, 1, 0, 0, 0)),
    (0xF8, (1, 0, 1, 1, 1)),
    (0x40, (1, 1, 0, 0, 0)),
    (0x80, (0, 0, 0, 0, 0)),
    (0x20, (0, 1, 1, 0, 0)),
    (0x10, (0, 1, 0, 1, 0)),
    (0x08, (0, 1, 0, 0, 1)),
]
INPUT_PINS = (10, 11, 12, 13, 15)


@pytest.mark.parametrize("status, levels", STATUS_LEVELS)
def test_port_reads_input_pins_by_level(port, sim, status, levels):
    sim.set(0x379, status)
    sim.mark()
    assert tuple(port.pin(pin) for pin in INPUT_PINS) == levels
    assert sim.trace() == [f"in 0x379 {status:#04x}"] * len(INPUT_PINS)
    assert port.status == status


@pytest.fixture
def parallel(port, sim):
    with Parallel(0) as opened:
        sim.mark()
        yield opened


# The old module's control setters: method, control byte written from 0x00
# for level True and for level False.
PARALLEL_SETTERS = [
    ("setDataStrobe", 0x00, 0x01),
    ("setAutoFeed", 0x00, 0x02),
    ("setInitOut", 0x04, 0x00),
    ("setSelect", 0x00, 0x08),
]


@pytest.mark.parametrize("method, high, low", PARALLEL_SETTERS)
def test_parallel_setters_take_electrical_levels(parallel, port, sim, method, high, low):
    for level, value in ((True, high), (False, low), (1, high), (0, low)):
        port.control = 0x00
        sim.mark()
        getattr(parallel, method)(level)
        assert sim.trace() == ["in 0x37a 0x00", f"out 0x37a {value:#04x}"]


# The old module's status getters and the status values for which each says
# True, from the table of levels above.
PARALLEL_GETTERS = [
    ("getInAcknowledge", {0x00: False, 0xF8: True, 0x40: True, 0x80: False}),
    ("getInBusy", {0x00: True, 0xF8: False, 0x40: True, 0x80: False}),
    ("getInPaperOut", {0x00: False, 0xF8: True, 0x20: True, 0x80: False}),
    ("getInSelected", {0x00: False, 0xF8: True, 0x10: True, 0x80: False}),
    ("getInError", {0x00: False, 0xF8: True, 0x08: True, 0x80: False}),
]


@pytest.mark.parametrize("method, answers", PARALLEL_GETTERS)
def test_parallel_getters_give_electrical_levels(parallel, sim, method, answers):
    for status, answer in answers.items():
        sim.set(0x379, status)
        sim.mark()
        assert getattr(parallel, method)() is answer
        assert sim.trace() == [f"in 0x379 {status:#04x}"]
