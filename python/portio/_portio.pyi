# Type hints of the compiled part of portio; the package portio re-exports
# its names.
from types import TracebackType
from typing import Dict, Iterable, Mapping, NamedTuple, Optional, Tuple, Type, Union

class PortError(OSError):
    """A failure of the port library; str(error) is its message with the fix."""

    kind: str

class PortAfterAccessError(PortError):
    """The access reached the port, but its line in PORTIO_TRACE could not be written."""

class PortInvalidError(PortError, ValueError):
    """A wrong argument: port name, pin, backend, register or value."""

class PortNotFoundError(PortError, FileNotFoundError):
    """No such port on this system."""

class PortPermissionError(PortError, PermissionError):
    """This user may not open the port's device or use direct I/O."""

class PortBusyError(PortError):
    """Another driver or program holds the port."""

class PortSettingError(PortError):
    """A PORTIO_* setting of the environment is wrong."""

class PortIOError(PortError):
    """The port stopped answering, or its simulated file was damaged."""

class PortClosedError(PortInvalidError):
    """The Port was used after close()."""

class PulseTimes(NamedTuple):
    """The CLOCK_MONOTONIC times (as time.monotonic_ns()) of a pulse's two edges."""

    start_ns: int
    end_ns: int
    realtime: bool

class Change(NamedTuple):
    """What Port.wait_for_change() saw change, and when."""

    changed: Tuple[int, ...]
    levels: Dict[int, int]
    time_ns: int

Seconds = Union[int, float]
Level = Union[int, bool]

class Edge(NamedTuple):
    """One event of a watch: an edge, or edges "missed", "merged" or "lost" with their count."""

    kind: str
    pin: int
    level: int
    count: int
    time_ns: int
    since_ns: int
    sequence: int

class EdgeWatch:
    """A watch of input pins, made by Port.events(): an iterator of Edge events."""

    @property
    def mode(self) -> Optional[str]: ...
    def wait(self, timeout: Optional[Seconds] = None) -> Optional[Edge]: ...
    def close(self) -> None: ...
    def __enter__(self) -> "EdgeWatch": ...
    def __exit__(self, *exc: object) -> bool: ...
    def __iter__(self) -> "EdgeWatch": ...
    def __next__(self) -> Edge: ...

class Port:
    """One parallel port, opened by name ("0x378", "parport1", "/dev/parport1", 0x378)."""

    def __init__(
        self,
        port: Union[str, int, None] = "0x378",
        backend: Optional[str] = None,
        *,
        safe_state: Union[int, Tuple[Optional[int], Optional[int]], None] = None,
    ) -> None: ...
    def set_safe_state(self, data: Optional[int] = None, control: Optional[int] = None) -> None:
        """The values the lines go to when this process ends, however it ends."""
    @property
    def data(self) -> int:
        """The data register, pins 2-9; assign 0-255 to write it."""
    @data.setter
    def data(self, value: int) -> None: ...
    @property
    def status(self) -> int:
        """The status register (read-only), pins 15, 13, 12, 10, 11 in bits 3-7."""
    @property
    def control(self) -> int:
        """The control register, pins 1, 14, 16, 17 in bits 0-3."""
    @control.setter
    def control(self, value: int) -> None: ...
    @property
    def data_direction(self) -> str:
        """"out" (the port drives the data lines) or "in" (it floats them)."""
    @data_direction.setter
    def data_direction(self, value: str) -> None: ...
    @property
    def base(self) -> int:
        """The port's base address."""
    @property
    def backend(self) -> str:
        """"ppdev", "direct", "sim", or "auto" until the first access."""
    @property
    def closed(self) -> bool:
        """True after close()."""
    def close(self) -> None:
        """Releases the port; twice is fine."""
    def set_data(self, value: int, /) -> None:
        """The same as port.data = value, as a method."""
    def __enter__(self) -> "Port": ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> bool: ...
    def pin(self, pin: int, /) -> int:
        """The electrical level, 0 or 1, of signal pin 1-17."""
    def set_pin(self, pin: int, level: Level, /) -> None:
        """Puts an output pin at an electrical level."""
    def set_pins(self, levels: Mapping[int, Level], /) -> None:
        """Puts several output pins at electrical levels at once."""
    def pulse(
        self,
        value: int,
        width: Seconds,
        rest: Optional[int] = None,
        wait: bool = True,
        *,
        register: str = "data",
    ) -> Optional[PulseTimes]:
        """Holds value for width seconds, then writes rest; times when wait is true."""
    def pulse_pins(
        self, levels: Mapping[int, Level], width: Seconds, wait: bool = True
    ) -> Optional[PulseTimes]:
        """Holds pins at levels for width seconds, then puts them back."""
    def pulse_train(
        self,
        value: int,
        width: Seconds,
        period: Seconds,
        count: int,
        rest: Optional[int] = None,
        *,
        register: str = "data",
    ) -> Tuple[PulseTimes, ...]:
        """count pulses on one time line, k periods after the first; each one's times."""
    def wait_pulse(self) -> PulseTimes:
        """Waits for the running pulse to end and gives its times."""
    def set_pulse_gap(self, seconds: Seconds, /) -> None:
        """The least time between the end of one pulse and the start of the next."""
    def wait_for_change(
        self,
        pins: Union[int, Iterable[int], Mapping[int, Optional[Level]]],
        timeout: Optional[Seconds] = None,
        *,
        interval: Seconds = 0.001,
    ) -> Optional[Change]:
        """Waits until one of the pins changes (a Change) or the timeout (None)."""
    def events(
        self,
        pins: Union[int, Iterable[int]],
        edge: str = "both",
        mode: str = "auto",
        *,
        interval: Optional[Seconds] = None,
        debounce: Optional[Seconds] = None,
        cpu: Optional[int] = None,
        queue_size: int = 0,
    ) -> EdgeWatch:
        """A watch of the pins' edges, timed on time.monotonic_ns()'s clock."""
    def wait_for_edge(
        self, pin: int, edge: str = "both", timeout: Optional[Seconds] = None, *, mode: str = "auto"
    ) -> Optional[Edge]:
        """The pin's next edge from now, or None at the timeout."""

def version() -> str: ...

__version__: str
def pin_table() -> Tuple[Tuple[int, str, int, int, int], ...]: ...
def inventory() -> Tuple[
    Tuple[Tuple[int, str, Optional[int], str, str, str, str, str, int], ...], Tuple[str, ...]
]: ...
def diagnose(
    port: Union[str, int, None], backend: Optional[str], claim: bool
) -> Tuple[bool, str, str, Tuple[Tuple[int, str, str], ...]]: ...
