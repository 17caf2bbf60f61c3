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

from portio import _portio
from portio._portio import Port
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
    # The error classes and the types of results are the compiled module's,
    # made at their first use: an `except portio.PortError` clause looks
    # its class up only when an exception comes.
    if name in _SYSTEM_NAMES:
        from portio import _system

        value = getattr(_system, name)
    elif name in __all__:
        value = getattr(_portio, name)
    else:
        raise AttributeError(f"module 'portio' has no attribute {name!r}")
    globals()[name] = value
    return value


def __dir__() -> list[str]:
    return sorted(set(globals()) | set(__all__))
