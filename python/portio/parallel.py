"""A drop-in for the old ``parallel`` module (pyparallel, Debian's
python3-parallel), on the port library.

Change one import and an experiment runs as before::

    from portio.parallel import Parallel   # was: from parallel import Parallel

    port = Parallel(0)      # /dev/parport0, or a device path as before
    port.setData(0x01)

Every method has the meaning and the electrical level it has in the old
module. What differs: the printer driver ``lp`` may stay loaded (the port is
claimed only while the object is open, not exclusively), errors are
:class:`portio.PortError` subclasses with the library's message and its fix,
and there is :meth:`Parallel.close` (and ``with``). Opening zeroes the data
lines as the old module does; ``keep_data=True`` leaves them alone. With
``PORTIO_BACKEND=sim``, ``Parallel(0)``, ``Parallel(1)`` and ``Parallel(2)``
are the simulated 0x378, 0x278 and 0x3BC, so a script runs, and can be
tested, on a machine without a port.
"""

from __future__ import annotations

import os

from portio import Port, PortInvalidError

__all__ = ["Parallel"]

# The simulated port's three addresses, in the order of the old module's
# kernel indices on a machine with the three classic ports.
_SIMULATED_BASES = (0x378, 0x278, 0x3BC)

# The pins behind the old module's methods.
_STROBE, _AUTO_FEED, _INIT, _SELECT_IN = 1, 14, 16, 17
_ACK, _BUSY, _PAPER_OUT, _SELECT, _ERROR = 10, 11, 12, 13, 15

# Control register bits 0-3 drive pins; the others are not the program's.
_CONTROL_PINS_MASK = 0x0F


def _uses_simulated_port(backend: str | None) -> bool:
    chosen = backend if backend is not None else os.environ.get("PORTIO_BACKEND", "")
    return chosen.strip().lower() == "sim"


def _port_name(port: int | str, backend: str | None) -> str:
    if isinstance(port, str):
        return port
    if isinstance(port, bool) or not isinstance(port, int):
        raise TypeError(f"el puerto es un índice (0) o un dispositivo (\"/dev/parport0\"), no {port!r}")
    if _uses_simulated_port(backend):
        if not 0 <= port < len(_SIMULATED_BASES):
            raise PortInvalidError(
                f"el puerto simulado tiene los índices 0, 1 y 2 (0x378, 0x278, 0x3BC), no {port}"
            )
        return hex(_SIMULATED_BASES[port])
    return f"/dev/parport{port}"


class Parallel:
    """One parallel port with the old module's methods.

    ``Parallel(port=0)`` opens kernel port N (``/dev/parportN``) for an int,
    or the device (or any name of :class:`portio.Port`: ``"0x378"``) for a
    str, then puts 0 on the data lines as the old module does, unless
    ``keep_data=True``. ``backend`` is that of :class:`portio.Port`.

    Setters take electrical levels (True is high on the connector; the
    library undoes the inversion of pins 1, 14 and 17); the ``getIn...``
    reads give electrical levels as bools (the old module's getInBusy is
    likewise the level of pin 11).
    """

    def __init__(
        self, port: int | str = 0, *, keep_data: bool = False, backend: str | None = None
    ) -> None:
        self.device = _port_name(port, backend)
        self._port = Port(self.device, backend)
        self._data_dir = 1
        if not keep_data:
            try:
                self._port.data = 0
            except BaseException:
                self._port.close()
                raise

    # ---- Opening and closing (not in the old module) -----------------------

    @property
    def port(self) -> Port:
        """The :class:`portio.Port` underneath, for pulses and waits."""
        return self._port

    def close(self) -> None:
        """Releases the port, leaving the lines as they are. Twice is fine."""
        self._port.close()

    def __enter__(self) -> "Parallel":
        self._port.__enter__()
        return self

    def __exit__(self, *exc_info: object) -> None:
        self._port.close()

    def __repr__(self) -> str:
        return f"<portio.parallel.Parallel {self.device!r} {self._port!r}>"

    # ---- Data lines ---------------------------------------------------------

    def setData(self, d: int) -> None:
        """Puts the byte d (0-255) on the data lines, pins 2-9."""
        self._port.data = d

    def getData(self) -> int:
        """The byte on the data lines (the data register), pins 2-9."""
        return self._port.data

    def setDataDir(self, out: int) -> None:
        """Data lines as outputs (out true), as the old module opens them.

        The library drives the data lines forward only: a true ``out`` is
        accepted and changes nothing; a false one (the reverse, reading the
        data lines from outside) raises PortInvalidError.
        """
        if not out:
            raise PortInvalidError(
                "las líneas de datos solo pueden ser salidas: esta biblioteca no pone el puerto "
                "en modo bidireccional"
            )
        self._data_dir = 1

    def dataDir(self) -> int:
        """1: the data lines are outputs (the only direction offered)."""
        return self._data_dir

    # ---- Control lines: electrical levels -------------------------------------

    def setDataStrobe(self, level: int) -> None:
        """Pin 1 (STROBE) at this electrical level."""
        self._port.set_pin(_STROBE, level)

    def setAutoFeed(self, level: int) -> None:
        """Pin 14 (AUTOFEED) at this electrical level."""
        self._port.set_pin(_AUTO_FEED, level)

    def setInitOut(self, level: int) -> None:
        """Pin 16 (INIT) at this electrical level."""
        self._port.set_pin(_INIT, level)

    def setSelect(self, level: int) -> None:
        """Pin 17 (SELECT-IN) at this electrical level."""
        self._port.set_pin(_SELECT_IN, level)

    # ---- Status lines: electrical levels --------------------------------------

    def getInAcknowledge(self) -> bool:
        """The level of pin 10 (ACK)."""
        return self._port.pin(_ACK) == 1

    def getInBusy(self) -> bool:
        """The level of pin 11 (BUSY): True when status bit 7 is clear."""
        return self._port.pin(_BUSY) == 1

    def getInPaperOut(self) -> bool:
        """The level of pin 12 (PAPER-OUT)."""
        return self._port.pin(_PAPER_OUT) == 1

    def getInSelected(self) -> bool:
        """The level of pin 13 (SELECT)."""
        return self._port.pin(_SELECT) == 1

    def getInError(self) -> bool:
        """The level of pin 15 (ERROR)."""
        return self._port.pin(_ERROR) == 1

    # ---- The old module's ppdev calls, on whole registers ----------------------

    def PPWDATA(self, byte: int) -> None:
        """Writes the data register."""
        self._port.data = byte

    def PPRDATA(self) -> int:
        """Reads the data register (the byte on the data lines)."""
        return self._port.data

    def PPRSTATUS(self) -> int:
        """Reads the status register, bits as they are (bit 7 inverted BUSY)."""
        return self._port.status

    def PPRCONTROL(self) -> int:
        """Reads the control register, bits as they are (0, 1, 3 inverted)."""
        return self._port.control

    def PPWCONTROL(self, lines: int) -> None:
        """Writes the control register's pin bits 0-3, bits as they are."""
        self._port.control = lines

    def PPFCONTROL(self, mask: int, val: int) -> None:
        """Sets the control bits in mask (0-3) to those of val, the others kept."""
        mask &= _CONTROL_PINS_MASK
        self._port.control = (self._port.control & ~mask & _CONTROL_PINS_MASK) | (val & mask)

    def PPDATADIR(self, out: int) -> None:
        """As setDataDir."""
        self.setDataDir(out)
