"""Each kind of the library's failures as its own exception class, with the
library's message and its fix."""

import enum
import errno
import pathlib
import resource
import signal

import pytest

try:
    import numpy
except ImportError:  # without numpy the other integers still show the rule
    numpy = None

import portio

ERROR_CLASSES = [
    # class, kind, its errno, also a subclass of
    (portio.PortAfterAccessError, "after-access", errno.EIO, OSError),
    (portio.PortInvalidError, "invalid", errno.EINVAL, ValueError),
    (portio.PortNotFoundError, "not-found", errno.ENOENT, FileNotFoundError),
    (portio.PortPermissionError, "permission", errno.EACCES, PermissionError),
    (portio.PortBusyError, "busy", errno.EBUSY, OSError),
    (portio.PortSettingError, "setting", errno.EINVAL, OSError),
    (portio.PortIOError, "io", errno.EIO, OSError),
    (portio.PortClosedError, "closed", errno.EBADF, portio.PortInvalidError),
]


@pytest.mark.parametrize("error_class, kind, error_number, base", ERROR_CLASSES)
def test_every_kind_has_its_class(error_class, kind, error_number, base):
    assert issubclass(error_class, portio.PortError)
    assert issubclass(error_class, OSError)
    assert issubclass(error_class, base)
    assert error_class.kind == kind
    assert error_class.__module__ == "portio"
    assert error_class.__doc__


@pytest.mark.parametrize(
    "name, backend, error_class, error_number, words",
    [
        ("0x12zz", None, portio.PortInvalidError, errno.EINVAL, "The port '0x12zz' is no address"),
        ("0", None, portio.PortInvalidError, errno.EINVAL, "0x1 to 0xffff"),
        (0x10000, None, portio.PortInvalidError, errno.EINVAL, "it goes from 0 to 65535"),
        (-1, None, portio.PortInvalidError, errno.EINVAL, "it goes from 0 to 65535"),
        ("0x378", "serial", portio.PortInvalidError, errno.EINVAL, "'serial'"),
        ("0x1234", None, portio.PortNotFoundError, errno.ENOENT, "0x378, 0x278 and 0x3bc"),
        ("/dev/parport3", None, portio.PortNotFoundError, errno.ENOENT, "PORTIO_BACKEND"),
        (3, None, portio.PortNotFoundError, errno.ENOENT, "(parport0, parport1 and parport2)"),
    ],
)
def test_opening_fails_by_kind_with_the_librarys_words(
    name, backend, error_class, error_number, words
):
    # The usual fallback of lab code around the old module's open.
    with pytest.raises(OSError) as raised:
        portio.Port(name, backend)
    error = raised.value
    assert type(error) is error_class
    assert error.errno == error_number
    assert words in str(error)
    assert not str(error).startswith("[Errno")
    assert error.strerror == str(error)
    assert error.kind == error_class.kind


@pytest.mark.parametrize("name", [b"0x378", 3.5, ["0x378"]])
def test_a_port_name_of_another_type_is_a_type_error(name):
    with pytest.raises(TypeError, match="or an integer address \\(0x378\\), not "):
        portio.Port(name)


class _Index:
    """An integer of another library, as numpy's scalars are."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class _Code(enum.IntEnum):
    STIMULUS = 0x21


def _integers(value):
    forms = [value, _Index(value), enum.IntEnum("Codes", {"CODE": value}).CODE]
    if numpy is not None:
        forms += [numpy.int64(value), numpy.uint8(value)]
    return forms


@pytest.mark.parametrize("value", _integers(0x21), ids=lambda v: type(v).__name__)
def test_every_integer_with_index_is_taken(port, sim, value):
    port.data = value
    port.set_data(value)
    port.control = _Index(0x05)
    port.set_pin(_Index(2), True)
    assert port.pin(_Index(2)) == 1
    assert port.wait_for_change(_Index(10), timeout=_Index(0)) is None
    assert sim.trace()[:3] == ["out 0x378 0x21", "out 0x378 0x21", "out 0x37a 0x05"]


@pytest.mark.parametrize(
    "name, base", [(_Index(0), 0x378), (_Index(0x278), 0x278)] + [(n, 0x3BC) for n in _integers(2)]
)
def test_an_integer_port_is_an_index_below_0x100_and_a_base_from_it(name, base):
    with portio.Port(name) as opened:
        assert opened.base == base


def test_a_wrong_value_is_a_value_error_with_errno_and_a_float_a_type_error(port):
    with pytest.raises(ValueError) as raised:
        port.data = _Index(256)
    assert raised.value.errno == errno.EINVAL
    with pytest.raises(TypeError):
        port.data = 1.0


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
    assert done.stdout.startswith("setting PORTIO_BACKEND='bogus' is not a valid value")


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
    assert f"'{damaged}' is not valid: it is 20 bytes long and must be 512" in done.stdout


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
    assert "was cut short while in use" in done.stdout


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


def test_a_new_import_of_the_compiled_module_shares_the_error_classes(run_python):
    done = run_python(
        "import importlib, sys, portio\n"
        "first = sys.modules.pop('portio._portio')\n"
        "again = importlib.import_module('portio._portio')\n"
        "print(again is not first, again.PortError is portio.PortError)\n"
        "try:\n"
        "    again.Port('0x1234')\n"
        "except portio.PortNotFoundError as error:\n"
        "    print(error.errno)\n"
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == "True True\n2\n"


def test_a_process_whose_first_call_fails_gets_the_class_of_its_kind(run_python):
    # Nothing of the package has named a class yet when the first error comes:
    # the compiled module's own refusal, then the library's.
    done = run_python(
        "import portio._portio as compiled\n"
        "port = compiled.Port('0x378')\n"
        "try:\n"
        "    port.data = 256\n"
        "except ValueError as error:\n"
        "    print(type(error).__mro__[1].__name__, error.errno)\n"
        "try:\n"
        "    compiled.Port('0x1234')\n"
        "except FileNotFoundError as error:\n"
        "    import portio\n"
        "    print(type(error) is portio.PortNotFoundError, error.errno, error.kind)\n"
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == "PortError 22\nTrue 2 not-found\n"


def test_results_have_the_packages_types_whichever_comes_first(run_python):
    # A pulse's times and a watch before any use of the types' names, and a
    # name before its first object: the same type either way.
    done = run_python(
        "import portio._portio as compiled\n"
        "port = compiled.Port('0x378')\n"
        "times = port.pulse(0x01, 0.0001)\n"
        "edge_type = compiled.Edge\n"
        "with port.events(10, mode='poll') as watch:\n"
        "    import portio\n"
        "    print(type(times) is portio.PulseTimes, type(watch) is portio.EdgeWatch,\n"
        "          edge_type is portio.Edge, 'Change' in dir(portio))\n"
        "try:\n"
        "    compiled.Nothing\n"
        "except AttributeError as error:\n"
        "    print(error)\n"
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == "True True True True\nmodule 'portio._portio' has no attribute 'Nothing'\n"


# The module's own messages in English in the C locale, and in Spanish from
# the catalogue once the program takes the user's locale; a type error is in
# English in both, as the interpreter's own are.
_SPOKEN = [
    (
        "portio.Port(0x10000)",
        "the port (a kernel index or a base address) out of range: it goes from 0 to 65535",
        "el puerto (índice del núcleo o dirección base) fuera de rango: debe ir de 0 a 65535",
    ),
    (
        "portio.Port('0x378').data = 256",
        "the register's value out of range: it goes from 0 to 255",
        "el valor del registro fuera de rango: debe ir de 0 a 255",
    ),
    (
        "port = portio.Port('0x378'); port.close(); port.data",
        "the port is closed: open it again with portio.Port()",
        "el puerto está cerrado: ábralo de nuevo con portio.Port()",
    ),
    (
        "portio.Port('0x378').data_direction = 'up'",
        'data_direction is "out" (outputs) or "in" (inputs)',
        'data_direction es "out" (salidas) o "in" (entradas)',
    ),
    (
        "p = portio.parallel.Parallel(0x378); p.close(); p.setData(1)",
        "the port is closed: open it again with portio.parallel.Parallel()",
        "el puerto está cerrado: ábralo de nuevo con portio.parallel.Parallel()",
    ),
    (
        "p = portio.parallel.Parallel(0x378); p.PPFCONTROL(0x0f, 300)",
        "the value is 0 to 255, not 300",
        "el valor va de 0 a 255, no 300",
    ),
    (
        "portio.Port('0x378').data = 'x'",
        "the register's value must be an integer, not str",
        "the register's value must be an integer, not str",
    ),
]


@pytest.mark.parametrize("code, english, spanish", _SPOKEN)
def test_messages_in_english_and_in_spanish_from_the_catalogue(run_python, code, english, spanish):
    program = (
        "import locale, portio, portio.parallel\n"
        "locale.setlocale(locale.LC_ALL, '')\n"
        "try:\n"
        f"    {code}\n"
        "except (OSError, ValueError, TypeError) as error:\n"
        "    print(error)\n"
    )
    in_c = run_python(program, LC_ALL="C", LANGUAGE=None)
    assert (in_c.returncode, in_c.stdout) == (0, english + "\n"), in_c.stderr
    # No Spanish locale need be installed: LANGUAGE picks the catalogue.
    in_spanish = run_python(program, LC_ALL="C.UTF-8", LANGUAGE="es")
    assert (in_spanish.returncode, in_spanish.stdout) == (0, spanish + "\n"), in_spanish.stderr
