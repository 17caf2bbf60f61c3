"""portio.parallel.Parallel, the old module's class: its constructor, what
opening does to the lines, its register calls."""

import pytest

import portio
from portio.parallel import Parallel


@pytest.mark.parametrize("index, base", [(0, 0x378), (1, 0x278), (2, 0x3BC)])
def test_kernel_indices_are_the_simulated_ports(sim, index, base):
    sim.set(base, 0x99)
    sim.mark()
    with Parallel(index) as parallel:
        assert parallel.port.base == base
    # Opening zeroes the data lines, as the old module does.
    assert sim.trace() == [f"out {base:#x} 0x00"]


def test_keep_data_leaves_the_lines_alone(sim):
    sim.set(0x278, 0x99)
    sim.mark()
    with Parallel(1, keep_data=True) as parallel:
        assert parallel.getData() == 0x99
    assert sim.trace() == ["in 0x278 0x99"]
    assert sim.get(0x278) == 0x99


def test_a_name_of_the_port_library_works_too(sim):
    with Parallel("0x3bc") as parallel:
        assert parallel.device == "0x3bc"
        assert parallel.port.base == 0x3BC


@pytest.mark.parametrize("index", [3, -1])
def test_the_simulated_port_has_three_indices(index):
    with pytest.raises(portio.PortInvalidError, match="0, 1 y 2"):
        Parallel(index)


def test_outside_the_simulated_port_an_index_is_a_device(run_python):
    done = run_python(
        "from portio.parallel import Parallel\n"
        "import portio\n"
        "try:\n"
        "    Parallel(0)\n"
        "except portio.PortError as error:\n"
        "    print(type(error).__name__)\n"
        "    print(error)\n",
        PORTIO_BACKEND="ppdev",
    )
    assert done.returncode == 0, done.stderr
    kind, message = done.stdout.split("\n", 1)
    # /dev/parport0 does not exist here, or this user may not open it.
    assert kind in ("PortNotFoundError", "PortPermissionError", "PortBusyError")
    assert message.strip()


def test_data_and_register_calls(port, sim):
    with Parallel(0) as parallel:
        sim.set(0x379, 0x78)
        sim.mark()
        parallel.setData(0x81)
        parallel.PPWDATA(0x18)
        assert parallel.getData() == 0x18
        assert parallel.PPRDATA() == 0x18
        assert parallel.PPRSTATUS() == 0x78
        parallel.PPWCONTROL(0x05)
        assert parallel.PPRCONTROL() == 0x05
        # Bits 0 and 3 from 0x0F under the mask 0x09; bits 1-2 kept.
        parallel.PPFCONTROL(0x09, 0x0F)
        assert sim.trace() == [
            "out 0x378 0x81",
            "out 0x378 0x18",
            "in 0x378 0x18",
            "in 0x378 0x18",
            "in 0x379 0x78",
            "out 0x37a 0x05",
            "in 0x37a 0x05",
            "in 0x37a 0x05",
            "out 0x37a 0x0d",
        ]


def test_data_direction_is_forward_only(port, sim):
    with Parallel(0) as parallel:
        sim.mark()
        parallel.setDataDir(1)
        parallel.PPDATADIR(True)
        assert parallel.dataDir() == 1
        with pytest.raises(portio.PortInvalidError, match="salidas"):
            parallel.setDataDir(0)
        assert sim.trace() == []


def test_close_twice_then_use(sim):
    parallel = Parallel(0)
    parallel.close()
    parallel.close()
    with pytest.raises(portio.PortClosedError):
        parallel.setData(1)
