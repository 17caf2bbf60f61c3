"""The trigger example of the documentation, run as a user would run it."""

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
    assert [line.split(" durante ")[0] for line in done.stdout.splitlines()] == [
        "inicio: código 1",
        "estímulo: código 2",
        "respuesta: código 4",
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
    assert done.stderr.startswith("trigger.py: El puerto simulado solo tiene")
