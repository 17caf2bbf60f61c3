"""The documentation's examples: the trigger example run as a user would run
it, and the class it offers experiment software."""

import os
import subprocess
import sys
from pathlib import Path


def test_the_trigger_example_sends_its_codes(sim):
    example = Path(os.environ["LPT_PYTHON_EXAMPLES"]) / "trigger.py"
    sim.mark()
    done = subprocess.run(
        [sys.executable, str(example), "0x278"], capture_output=True, text=True, timeout=60
    )
    assert done.returncode == 0, done.stderr
    assert [line.split(" for ")[0] for line in done.stdout.splitlines()] == [
        "start: code 1",
        "stimulus: code 2",
        "response: code 4",
    ]
    assert sim.trace() == [
        "out 0x278 0x00",
        "out 0x278 0x01",
        "out 0x278 0x00",
        "out 0x278 0x02",
        "out 0x278 0x00",
        "out 0x278 0x04",
        "out 0x278 0x00",
    ]


def test_the_trigger_example_fails_with_the_librarys_message():
    example = Path(os.environ["LPT_PYTHON_EXAMPLES"]) / "trigger.py"
    done = subprocess.run(
        [sys.executable, str(example), "0x1234"], capture_output=True, text=True, timeout=60
    )
    assert done.returncode == 1
    assert done.stderr.startswith("trigger.py: The simulated port has only")


def _documented_class(name: str) -> str:
    text = Path(os.environ["LPT_PYTHON_DOC"]).read_text()
    blocks = text.split("```python\n")[1:]
    return next(block.split("```")[0] for block in blocks if f"class {name}" in block)


def test_the_class_for_experiment_software_drives_pins_by_level(sim):
    namespace = {}
    exec(_documented_class("TriggerPort"), namespace)
    port = namespace["TriggerPort"]("0x3bc")
    sim.set(0x3BD, 0x80)
    sim.set(0x3BE, 0x00)
    sim.mark()
    port.setData(0x81)
    port.setPin(2, 0)
    port.setPin(17, 1)
    assert (port.readData(), port.readPin(9), port.readPin(11), port.readPin(17)) == (0x80, 1, 0, 1)
    port.close()
    assert sim.trace() == [
        "out 0x3bc 0x81",
        "in 0x3bc 0x81",
        "out 0x3bc 0x80",
        "in 0x3be 0x00",
        "out 0x3be 0x00",
        "in 0x3bc 0x80",
        "in 0x3bc 0x80",
        "in 0x3bd 0x80",
        "in 0x3be 0x00",
    ]
