"""The PC parallel port (SPP) from Python, on the port library libportio.

Open a port by the name users give it (the names of ``lptctl -p``), set and
read its registers and pins by electrical level, send timed trigger pulses,
wait for its inputs to change, list the ports the system has and find out why
one cannot be driven::

    import portio

    with portio.Port("0x378") as port:
        port.data = 0            # all data lines low
        port.pulse(0x01, 0.010)  # a 10 ms trigger on D0, then back to 0

Every failure is a :class:`PortError` subclass, an OSError with its errno,
whose message is the library's own, with the fix. ``PORTIO_BACKEND=sim`` (or ``backend="sim"``) uses the
simulated port, on a machine without one. :mod:`portio.parallel` is a drop-in
for the old ``parallel`` module (pyparallel).
"""

from portio._portio import (
    Change,
    Port,
    PortAfterAccessError,
    PortBusyError,
    PortClosedError,
    PortError,
    PortInvalidError,
    PortIOError,
    PortNotFoundError,
    PortPermissionError,
    PortSettingError,
    PulseTimes,
    Edge,
    EdgeWatch,
)
from portio._portio import __version__
from portio._portio import version as library_version

__all__ = [
    "__version__",
    "Change",
    "Check",
    "Diagnosis",
    "Edge",
    "EdgeWatch",
    "Inventory",
    "PinInfo",
    "Port",
    "PortAfterAccessError",
    "PortBusyError",
    "PortClosedError",
    "PortError",
    "PortIOError",
    "PortInfo",
    "PortInvalidError",
    "PortNotFoundError",
    "PortPermissionError",
    "PortSettingError",
    "PulseTimes",
    "diagnose",
    "library_version",
    "pins",
    "ports",
]

# Read from the system, not from a port; loaded at their first use.
_SYSTEM_NAMES = frozenset(
    {"Check", "Diagnosis", "Inventory", "PinInfo", "PortInfo", "diagnose", "pins", "ports"}
)


def __getattr__(name: str) -> object:
    if name in _SYSTEM_NAMES:
        from portio import _system

        return getattr(_system, name)
    raise AttributeError(f"module 'portio' has no attribute {name!r}")


def __dir__() -> list[str]:
    return sorted(set(globals()) | _SYSTEM_NAMES)
