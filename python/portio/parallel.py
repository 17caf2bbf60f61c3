"""A drop-in for the old ``parallel`` module (pyparallel, Debian's
python3-parallel), on the port library.

Change one import and an experiment runs as before::

    from portio.parallel import Parallel   # was: from parallel import Parallel

    port = Parallel(0)      # /dev/parport0, or a device path as before
    port.setData(0x01)

The package ``python3-portio-parallel`` installs this module under the old
name ``parallel`` too, so that software nobody edits runs on it unchanged.

Every method has the meaning, the electrical level and the return value it
has in the old module. What differs: the printer driver ``lp`` may stay
loaded (the port is claimed beside an idle driver, not exclusively), two
``Parallel`` objects of one process on one port share it, an integer from
0x100 on is a base address (``Parallel(0x378)``), errors are
:class:`portio.PortError` subclasses (OSErrors with their errno) with the
library's message and its fix, and there is :meth:`Parallel.close` (and
``with``). With ``PORTIO_BACKEND=sim``, ``Parallel(0)``, ``Parallel(1)`` and
``Parallel(2)`` (and ``/dev/parport0`` to ``2``) are the simulated 0x378,
0x278 and 0x3BC, so a script runs, and can be tested, on a machine without
a port.
"""

import _thread
import os

from portio import Port, _portio
from portio._portio import gettext as _


def _N(message):
    """Marks a message for the catalogue where it is written; _() translates it where it is used."""
    return message


__all__ = ["Parallel", "VERSION"]

# The old module's version, which programs may print or compare.
VERSION = "0.3"

# The registers' bits, with the names of <linux/parport.h> the old module has.
PARPORT_CONTROL_STROBE = 0x01
PARPORT_CONTROL_AUTOFD = 0x02
PARPORT_CONTROL_INIT = 0x04
PARPORT_CONTROL_SELECT = 0x08
PARPORT_STATUS_ERROR = 0x08
PARPORT_STATUS_SELECT = 0x10
PARPORT_STATUS_PAPEROUT = 0x20
PARPORT_STATUS_ACK = 0x40
PARPORT_STATUS_BUSY = 0x80

# The control bits the kernel lets a program write (PPWCONTROL, PPFCONTROL).
_CONTROL_PINS_MASK = 0x0F
# The pins behind the old module's setters.
_STROBE, _AUTO_FEED, _INIT, _SELECT_IN = 1, 14, 16, 17

# Below this an integer is the kernel's index of the port, from it on a base
# address: no PC port has its registers under 0x100.
_FIRST_BASE = 0x100


def _integer(value, what):
    """An int from anything with __index__ (numpy's scalars, IntEnum), as
    the old module's struct.pack takes them."""
    try:
        index = type(value).__index__
    except AttributeError:
        raise TypeError(f"{what} must be an integer, not {type(value).__name__}") from None
    return index(value)


def _device_of(port):
    """What the old module calls the device: the path, or the name given."""
    if isinstance(port, str):
        return port
    if hasattr(port, "__fspath__"):
        return os.fspath(port)
    if hasattr(type(port), "__index__"):
        number = _integer(port, "the port")
        return f"/dev/parport{number}" if number < _FIRST_BASE else hex(number)
    raise TypeError(
        "the port is a kernel index (0), an address (0x378, \"0x378\") or a "
        f"device (\"/dev/parport0\"), not {type(port).__name__}"
    )


def _name_key(device):
    """One spelling for the names of one port: parport1 is /dev/parport1,
    888 and "0x378" are 0x378."""
    if device.startswith("parport"):
        return "/dev/" + device
    if device.startswith("/"):
        # A path, the usual name: never a number, and no exception to make
        # and catch on the way to the open.
        return device
    try:
        return hex(int(device, 16) if device[:2].lower() == "0x" else int(device, 10))
    except ValueError:
        return device


class _SharedPort:
    """A port opened by the Parallel objects of this process, with how many
    use it; closed when the last one lets go."""

    __slots__ = ("port", "users", "keys")

    def __init__(self, port, keys):
        self.port = port
        self.users = 0
        self.keys = keys


# Open ports by (backend, name key) and by (backend, base address).
_shared = {}
_shared_lock = _thread.allocate_lock()


def _base_of_device(device):
    """The base address the system has behind a device node, or None."""
    from portio import ports

    for info in ports():
        if info.node == device and info.base is not None and info.base >= 0:
            return info.base
    return None


def _take_port(device, backend):
    """The process's port for this name, opened now or shared."""
    name_key = (backend, _name_key(device))
    with _shared_lock:
        shared = _shared.get(name_key)
        if shared is None and name_key[1].startswith("0x"):
            shared = _shared.get((backend, int(name_key[1], 16)))
        if shared is None:
            try:
                port = Port(device, backend)
            except _portio.PortBusyError:
                # Held by another Parallel of this process under another
                # name (/dev/parport0 and 0x378): that one is shared.
                if not _shared:
                    raise
                base = _base_of_device(name_key[1])
                shared = _shared.get((backend, base)) if base is not None else None
                if shared is None:
                    raise
            else:
                shared = _SharedPort(port, [name_key, (backend, port.base)])
                for key in shared.keys:
                    _shared[key] = shared
        shared.users += 1
        return shared


def _let_go(shared):
    with _shared_lock:
        shared.users -= 1
        if shared.users > 0:
            return
        for key in shared.keys:
            if _shared.get(key) is shared:
                del _shared[key]
    shared.port.close()


def _closed_error():
    # errno only on the way to an error: a program that never meets one
    # does not pay for the import at its start.
    import errno

    return _portio.PortClosedError(
        errno.EBADF, _("the port is closed: open it again with portio.parallel.Parallel()")
    )


class _ClosedPort:
    """Stands for the port after close(): every use is a PortClosedError."""

    def __getattr__(self, name):
        raise _closed_error()

    def __setattr__(self, name, value):
        raise _closed_error()


def _closed_call(*args):
    raise _closed_error()


def _byte(value, what):
    number = _integer(value, what)
    if not 0 <= number <= 0xFF:
        import errno

        message = _("{what} is 0 to 255, not {number}").format(what=_(what), number=number)
        raise _portio.PortInvalidError(errno.EINVAL, message)
    return number


class Parallel:
    """One parallel port with the old module's methods.

    ``Parallel(port=0)`` opens kernel port N (``/dev/parportN``) for an
    integer below 0x100, the port at that base address for a larger one
    (``0x378``), or the device or name for a str (``"/dev/parport0"``,
    ``"parport1"``, ``"0x378"``). It then puts 0 on the data lines as the
    old module does, unless ``keep_data=True``. ``backend`` is that of
    :class:`portio.Port`; None takes ``PORTIO_BACKEND``.

    Two objects of this process on one port share it (each zeroes the lines
    when made, as the old module would); the port is released when the last
    one is closed or collected. A port another process holds fails at once
    with PortBusyError, naming the holder.

    Setters take electrical levels (True is high on the connector); the
    ``getIn...`` reads give the old module's bools (getInBusy is True when
    status bit 7 is clear, the level of pin 11).
    """

    def __init__(self, port=0, *, keep_data=False, backend=None):
        self.device = _device_of(port)
        self._shared = None
        self._port = _ClosedPort()
        self.setData = _closed_call
        self._shared = _take_port(self.device, backend)
        self._port = self._shared.port
        # The method of the compiled port itself, with no Python call between:
        # setData is the call experiment software makes in its loops, and it
        # returns None as the old module's does.
        self.setData = self._port.set_data
        self._data_dir = 1
        try:
            # As the old module's open: the data lines forward.
            if self._port.data_direction != "out":
                self._port.data_direction = "out"
        except BaseException:
            self.close()
            raise
        if not keep_data:
            try:
                self._port.data = 0
            except BaseException:
                self.close()
                raise

    def __del__(self):
        self.close()

    # ---- Opening and closing (not in the old module) -----------------------

    @property
    def port(self):
        """The :class:`portio.Port` underneath, for pulses and waits."""
        if self._shared is None:
            raise _closed_error()
        return self._port

    def close(self):
        """Lets go of the port, leaving the lines as they are; the port is
        released when no other Parallel of this process uses it. Twice is
        fine; any use afterwards raises PortClosedError."""
        shared = getattr(self, "_shared", None)
        if shared is None:
            return
        self._shared = None
        self._port = _ClosedPort()
        self.setData = _closed_call
        _let_go(shared)

    def __enter__(self):
        if self._shared is None:
            raise _closed_error()
        return self

    def __exit__(self, *exc_info):
        self.close()

    def __repr__(self):
        state = "closed" if self._shared is None else repr(self._port)
        return f"<portio.parallel.Parallel {self.device!r} {state}>"

    # ---- Data lines ---------------------------------------------------------

    def setData(self, d):  # noqa: F811 - replaced by the port's own method when open
        """Puts the byte d (0-255) on the data lines, pins 2-9. Returns None."""
        self._port.data = d

    def getData(self):
        """The byte of the data register (PPRDATA)."""
        return self._port.data

    def setDataDir(self, out):
        """The data lines as outputs (out true, as the port opens) or as
        inputs (out false: the port floats them, getData reads what drives
        them from outside, and setData goes to the latch until they are
        outputs again). A port that cannot float them raises
        PortInvalidError and stays as it was."""
        self._port.data_direction = "out" if out else "in"
        self._data_dir = out

    def dataDir(self):
        """The direction last given to setDataDir (1 after opening)."""
        return self._data_dir

    # ---- Control lines: electrical levels -------------------------------------

    def setDataStrobe(self, level):
        """Pin 1 (STROBE) at this electrical level."""
        self._port.set_pin(_STROBE, level)

    def setAutoFeed(self, level):
        """Pin 14 (AUTOFEED) at this electrical level."""
        self._port.set_pin(_AUTO_FEED, level)

    def setInitOut(self, level):
        """Pin 16 (INIT) at this electrical level."""
        self._port.set_pin(_INIT, level)

    def setSelect(self, level):
        """Pin 17 (SELECT-IN) at this electrical level."""
        self._port.set_pin(_SELECT_IN, level)

    # ---- Status lines, as the old module reads them ----------------------------

    def getInAcknowledge(self):
        """Status bit 6, the level of pin 10 (ACK)."""
        return self._port.status & PARPORT_STATUS_ACK != 0

    def getInBusy(self):
        """True when status bit 7 is clear: the level of pin 11 (BUSY)."""
        return self._port.status & PARPORT_STATUS_BUSY == 0

    def getInPaperOut(self):
        """Status bit 5, the level of pin 12 (PAPER-OUT)."""
        return self._port.status & PARPORT_STATUS_PAPEROUT != 0

    def getInSelected(self):
        """Status bit 4, the level of pin 13 (SELECT)."""
        return self._port.status & PARPORT_STATUS_SELECT != 0

    def getInError(self):
        """Status bit 3, the level of pin 15 (ERROR)."""
        return self._port.status & PARPORT_STATUS_ERROR != 0

    # ---- The old module's ppdev calls, with the kernel's register values -------

    def PPWDATA(self, byte):
        """Writes the data register."""
        self._port.data = byte

    def PPRDATA(self):
        """Reads the data register."""
        return self._port.data

    def PPRSTATUS(self):
        """Reads the status register, bits as they are (bit 7 inverted BUSY)."""
        return self._port.status

    def PPRCONTROL(self):
        """The control register as the kernel keeps it: bits 0-3 (0, 1, 3
        inverted pins)."""
        return self._port.control

    def PPWCONTROL(self, lines):
        """Writes control bits 0-3 of lines (0-255), bits as they are; the
        kernel leaves the others alone."""
        self._port.control = _byte(lines, _N("the control register")) & _CONTROL_PINS_MASK

    def PPFCONTROL(self, mask, val):
        """Changes the control bits as the kernel does: both bytes cut to bits
        0-3, then (control & ~mask) ^ val (a bit of val outside mask flips)."""
        mask = _byte(mask, _N("the mask")) & _CONTROL_PINS_MASK
        val = _byte(val, _N("the value")) & _CONTROL_PINS_MASK
        self._port.control = ((self._port.control & ~mask) ^ val) & _CONTROL_PINS_MASK

    def PPDATADIR(self, out):
        """As setDataDir."""
        self.setDataDir(out)
