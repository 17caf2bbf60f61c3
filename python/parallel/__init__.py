"""The old ``parallel`` module's name (pyparallel, Debian's python3-parallel),
on the port library: ``import parallel; parallel.Parallel(0)`` runs
unchanged on :mod:`portio.parallel`, beside an idle printer driver ``lp``,
on any port the library reaches and on its simulated port.

Installed by the package python3-portio-parallel in place of
python3-parallel; purging it brings the old module back.
"""

from portio.parallel import VERSION, Parallel

__all__ = ["Parallel", "VERSION"]
