"""Each kind of the library's failures as its own exception class, with the
library's message and its fix."""

import pathlib
import resource
import signal

import pytest

import portio

ERROR_CLASSES = [
    # class, kind, also a subclass of
    (portio.PortAfterAccessError, "after-access", portio.PortError),
    (portio.PortInvalidError, "invalid", ValueError),
    (portio.PortNotFoundError, "not-found", portio.PortError),
    (portio.PortPermissionError, "permission", portio.PortError),
    (portio.PortBusyError, "busy", portio.PortError),
    (portio.PortSettingError, "setting", portio.PortError),
    (portio.PortIOError, "io", portio.PortError),
    (portio.PortClosedError, "closed", portio.PortInvalidError),
]


@pytest.mark.parametrize("error_class, kind, base", ERROR_CLASSES)
def test_every_kind_has_its_class(error_class, kind, base):
    assert issubclass(error_class, portio.PortError)
    assert issubclass(error_class, base)
    assert error_class.kind == kind
    assert error_class.__module__ == "portio"
    assert error_class.__doc__


@pytest.mark.parametrize(
    "name, backend, error_class, words",
    [
        ("0x12zz", None, portio.PortInvalidError, "«0x12zz» no es una dirección"),
        ("0", None, portio.PortInvalidError, "0x1 a 0xffff"),
        (0x10000, None, portio.PortInvalidError, "dirección base fuera de rango"),
        ("0x378", "serial", portio.PortInvalidError, "«serial»"),
        ("0x1234", None, portio.PortNotFoundError, "0x378, 0x278 y 0x3bc"),
        ("/dev/parport0", None, portio.PortNotFoundError, "0x378, 0x278 y 0x3bc"),
    ],
)
def test_opening_fails_by_kind_with_the_librarys_words(name, backend, error_class, words):
    with pytest.raises(error_class) as raised:
        portio.Port(name, backend)
    assert words in str(raised.value)
    assert raised.value.kind == error_class.kind


@pytest.mark.parametrize("name", [b"0x378", 3.5, ["0x378"]])
def test_a_port_name_of_another_type_is_a_type_error(name):
    with pytest.raises(TypeError, match="o una dirección entera, no "):
        portio.Port(name)


def test_the_default_port_and_a_path_object():
    with portio.Port(None) as port:
        assert port.base == 0x378
    with portio.Port(pathlib.PurePosixPath("0x278")) as port:
        assert port.base == 0x278


def test_a_wrong_setting_is_a_setting_error(run_python):
    done = run_python(
        "import portio\n"
        "try:\n"
        "    portio.Port('0x378').data = 1\n"
        "except portio.PortSettingError as error:\n"
        "    print(error.kind, error)\n",
        PORTIO_BACKEND="bogus",
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("setting PORTIO_BACKEND=«bogus» no es un valor válido")


def test_a_damaged_simulated_file_is_an_io_error(run_python, sim):
    damaged = sim.folder / "damaged"
    damaged.write_bytes(b"not a simulated port")
    damaged.chmod(0o600)
    done = run_python(
        "import portio\n"
        "try:\n"
        "    portio.Port('0x378')\n"
        "except portio.PortIOError as error:\n"
        "    print(error)\n",
        PORTIO_SIM_FILE=str(damaged),
    )
    damaged.unlink()
    assert done.returncode == 0, done.stderr
    assert f"«{damaged}» no es válido: mide 20 bytes y debe medir 512" in done.stdout


def test_a_simulated_file_emptied_while_in_use_is_an_io_error(run_python, sim):
    emptied = sim.folder / "emptied"
    done = run_python(
        "import os, portio\n"
        "port = portio.Port('0x378')\n"
        "port.data = 1\n"
        f"os.truncate({str(emptied)!r}, 0)\n"
        "try:\n"
        "    port.data = 2\n"
        "except portio.PortIOError as error:\n"
        "    print(error)\n",
        PORTIO_SIM_FILE=str(emptied),
    )
    emptied.unlink()
    assert done.returncode == 0, done.stderr
    assert "se ha acortado mientras estaba en uso" in done.stdout


def _trace_file_full():
    # The trace may not grow: the next line fails with EFBIG, not SIGXFSZ.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4, 4))


def test_an_access_whose_trace_line_fails_is_an_after_access_error(run_python, sim):
    trace = sim.folder / "full-trace"
    trace.write_bytes(b"full")
    trace.chmod(0o600)
    sim.set(0x3BD, 0x78)
    done = run_python(
        "import portio\n"
        "port = portio.Port('0x3bc')\n"
        "for access in (lambda: setattr(port, 'data', 0x5a), lambda: port.status,\n"
        "               lambda: port.pin(11)):\n"
        "    try:\n"
        "        access()\n"
        "    except portio.PortAfterAccessError as error:\n"
        "        print(error.kind, getattr(error, 'value', None), 'PORTIO_TRACE' in str(error))\n",
        preexec_fn=_trace_file_full,
        PORTIO_TRACE=str(trace),
    )
    trace.unlink()
    assert done.returncode == 0, done.stderr
    # A write's byte reached the port; a read's value comes with the error.
    assert done.stdout == "after-access None True\nafter-access 120 True\nafter-access 1 True\n"
    assert sim.get(0x3BC) == 0x5A
