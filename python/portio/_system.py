"""The parts of portio that read the system rather than drive a port: the
pin table, the inventory of ports and the diagnosis of one, as dataclasses.
Loaded at their first use, so that ``import portio`` stays quick."""

from __future__ import annotations

import dataclasses
from typing import Iterator

from portio import _portio


# The library's enums, by their values in portio/port.h.
_REGISTER_NAMES = ("data", "status", "control")
_PORT_KINDS = ("parport", "firmware-only", "unbound-card", "usb-printer", "simulated")
_CHECK_RESULTS = ("passed", "failed", "skipped")


def library_version() -> str:
    """The version of the port library in use, for example ``"1.2.0"``."""
    return _portio.version()


@dataclasses.dataclass(frozen=True)
class PinInfo:
    """One signal pin of the 25-pin connector, from the library's pin table.

    ``inverted`` is True where the hardware inverts the pin (1, 11, 14, 17):
    the register bit is then the opposite of the electrical level.
    """

    pin: int
    name: str
    register: str
    bit: int
    inverted: bool


def pins() -> tuple[PinInfo, ...]:
    """The signal pins 1-17: each one's name, register, bit and inversion."""
    return tuple(
        PinInfo(pin, name, _REGISTER_NAMES[register], bit, bool(inverted))
        for pin, name, register, bit, inverted in _portio.pin_table()
    )


@dataclasses.dataclass(frozen=True)
class PortInfo:
    """One port the system has, as ``lptctl list`` shows it.

    ``kind`` is ``"parport"`` (a port of the kernel's parport driver),
    ``"firmware-only"`` (listed by the firmware, no driver has it),
    ``"unbound-card"`` (a PCI card no driver serves), ``"usb-printer"`` (a USB
    printer adapter: it cannot drive pins) or ``"simulated"``. Text fields are
    ``""`` where there is nothing to say; ``base`` is None where there is no
    address, ``firmware`` None where it cannot be told.
    """

    kind: str
    name: str
    base: int | None
    node: str
    access: str
    modes: tuple[str, ...]
    holder: str
    drivers: tuple[str, ...]
    firmware: bool | None


@dataclasses.dataclass(frozen=True)
class Inventory:
    """The ports the system has now (iterate over it), and ``notes``: what the
    user should know of the list as a whole, one sentence each."""

    ports: tuple[PortInfo, ...]
    notes: tuple[str, ...]

    def __iter__(self) -> Iterator[PortInfo]:
        return iter(self.ports)

    def __len__(self) -> int:
        return len(self.ports)


def _split(text: str) -> tuple[str, ...]:
    return tuple(part for part in text.split(",") if part)


def ports() -> Inventory:
    """Reads the ports the system has now; creates and changes nothing."""
    entries, notes = _portio.inventory()
    return Inventory(
        tuple(
            PortInfo(
                kind=_PORT_KINDS[kind] if 0 <= kind < len(_PORT_KINDS) else str(kind),
                name=name,
                base=base,
                node=node,
                access=access,
                modes=_split(modes),
                holder=holder,
                drivers=_split(drivers),
                firmware=None if firmware < 0 else bool(firmware),
            )
            for kind, name, base, node, access, modes, holder, drivers, firmware in entries
        ),
        tuple(notes),
    )


@dataclasses.dataclass(frozen=True)
class Check:
    """One check of a diagnosis: ``result`` is ``"passed"``, ``"failed"`` or
    ``"skipped"`` (it follows from a check that failed before), ``text`` what
    it found, ``fix`` how to fix it (``""`` when it passed, was skipped, or
    has the fix of an earlier check)."""

    result: str
    text: str
    fix: str


@dataclasses.dataclass(frozen=True)
class Diagnosis:
    """Whether this process could drive a port, and why not.

    ``usable`` says it; ``way`` is the way that would be used (``"ppdev"``,
    ``"direct"``, ``"sim"``; ``""`` when none), ``summary`` the verdict in one
    sentence, ``checks`` each check in order. True when usable.
    """

    usable: bool
    way: str
    summary: str
    checks: tuple[Check, ...]

    def __bool__(self) -> bool:
        return self.usable

    @property
    def fixes(self) -> tuple[str, ...]:
        """The fixes of the failed checks, each once, in order."""
        return tuple(check.fix for check in self.checks if check.fix)


def diagnose(
    port: str | int = "0x378", backend: str | None = None, *, claim: bool = False
) -> Diagnosis:
    """Checks, without writing to any port or creating any file, whether this
    process could drive the port as :class:`Port` would open it (the same
    names and backends). ``claim=True`` also asks the kernel for the port's
    claim, released at once. A port that cannot be driven is a Diagnosis whose
    ``usable`` is False; only a wrong name raises (PortInvalidError)."""
    usable, way, summary, checks = _portio.diagnose(port, backend, claim)
    return Diagnosis(
        bool(usable),
        way,
        summary,
        tuple(Check(_CHECK_RESULTS[result], text, fix) for result, text, fix in checks),
    )
