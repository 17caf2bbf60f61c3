"""The world of the Python tests: a simulated port in a folder of the test
run's own, every access traced, no other PORTIO_* setting of the shell
(but PORTIO_LOCALEDIR, the build tree's catalogues).

The library chooses its way to the port once per process, so the world is
set up once, before the first test; each test marks the trace where it
starts and resets the registers it looks at."""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

_world = {}


def _clean_environment(folder: Path) -> dict:
    # The build tree's catalogues, which the test run names, stay.
    environment = {
        k: v
        for k, v in os.environ.items()
        if not k.startswith("PORTIO_") or k == "PORTIO_LOCALEDIR"
    }
    environment.pop("XDG_RUNTIME_DIR", None)
    environment.update(
        PORTIO_BACKEND="sim",
        PORTIO_SIM_FILE=str(folder / "sim"),
        PORTIO_TRACE=str(folder / "trace"),
    )
    return environment


def pytest_configure(config):
    folder = Path(tempfile.mkdtemp(prefix="portio-python-test-"))
    os.chmod(folder, 0o700)
    _world["folder"] = folder
    environment = _clean_environment(folder)
    os.environ.clear()
    os.environ.update(environment)


def pytest_unconfigure(config):
    folder = _world.pop("folder", None)
    if folder is not None:
        shutil.rmtree(folder, ignore_errors=True)


class SimulatedPort:
    """The simulated port's registers as a device on the connector sees them,
    and the trace of the accesses made since the test began."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.sim_file = folder / "sim"
        self.trace_file = folder / "trace"
        self._tool = os.environ.get("SIM_REGISTERS")
        self._mark = 0

    def _registers(self, *args: str) -> str:
        if not self._tool:
            pytest.fail("SIM_REGISTERS names no sim_registers program: run the tests with ctest")
        done = subprocess.run(
            [self._tool, str(self.sim_file), *args], capture_output=True, text=True, check=True
        )
        return done.stdout.strip()

    def set(self, address: int, value: int) -> None:
        self._registers("set", hex(address), hex(value))

    def drive_data(self, base: int, value: int) -> None:
        """Puts levels on the data lines from outside, as a device does while
        they are inputs."""
        self._registers("drive", hex(base), hex(value))

    def get(self, address: int) -> int:
        return int(self._registers("get", hex(address)), 16)

    def mark(self) -> None:
        self._mark = self.trace_file.stat().st_size if self.trace_file.exists() else 0

    def trace(self) -> list:
        """The trace's lines since the last mark."""
        if not self.trace_file.exists():
            return []
        with open(self.trace_file, "rb") as trace:
            trace.seek(self._mark)
            return trace.read().decode().splitlines()


@pytest.fixture
def sim():
    return SimulatedPort(_world["folder"])


@pytest.fixture
def port(sim):
    """Port 0x378 of the simulated port, every register at 0, the trace
    marked after that."""
    import portio

    with portio.Port("0x378") as opened:
        opened.data_direction = "out"
        opened.data = 0
        opened.control = 0
        sim.set(0x379, 0)
        sim.mark()
        yield opened


@pytest.fixture
def run_python():
    """Runs Python code in a process of its own, in this world with some
    PORTIO_* settings changed (None removes one); returns the finished
    process."""

    def run(code: str, timeout: float = 60, preexec_fn=None, **settings):
        environment = dict(os.environ)
        for name, value in settings.items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        return subprocess.run(
            [sys.executable, "-c", code],
            env=environment,
            capture_output=True,
            text=True,
            timeout=timeout,
            preexec_fn=preexec_fn,
        )

    return run
