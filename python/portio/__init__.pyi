# Type hints of the package: the compiled names and those of portio._system,
# which the package loads at their first use.
from portio._portio import Change as Change
from portio._portio import Port as Port
from portio._portio import PortAfterAccessError as PortAfterAccessError
from portio._portio import PortBusyError as PortBusyError
from portio._portio import PortClosedError as PortClosedError
from portio._portio import PortError as PortError
from portio._portio import PortInvalidError as PortInvalidError
from portio._portio import PortIOError as PortIOError
from portio._portio import PortNotFoundError as PortNotFoundError
from portio._portio import PortPermissionError as PortPermissionError
from portio._portio import PortSettingError as PortSettingError
from portio._portio import PulseTimes as PulseTimes
from portio._portio import Edge as Edge
from portio._portio import EdgeWatch as EdgeWatch
from portio._system import Check as Check
from portio._system import Diagnosis as Diagnosis
from portio._system import Inventory as Inventory
from portio._system import PinInfo as PinInfo
from portio._system import PortInfo as PortInfo
from portio._system import diagnose as diagnose
from portio._system import pins as pins
from portio._system import ports as ports

__version__: str

def library_version() -> str:
    """The version of the port library in use, for example "1.2.0"."""
