"""``from parallel.parallelppdev import Parallel``, as scripts written for the
old module's Linux part import it; the same class as ``parallel.Parallel``,
with the register bits' names of <linux/parport.h>."""

from portio.parallel import (  # noqa: F401
    PARPORT_CONTROL_AUTOFD,
    PARPORT_CONTROL_INIT,
    PARPORT_CONTROL_SELECT,
    PARPORT_CONTROL_STROBE,
    PARPORT_STATUS_ACK,
    PARPORT_STATUS_BUSY,
    PARPORT_STATUS_ERROR,
    PARPORT_STATUS_PAPEROUT,
    PARPORT_STATUS_SELECT,
    Parallel,
)

__all__ = ["Parallel"]
