#!/usr/bin/env python3
"""Sends the codes of an experiment's events as trigger pulses.

Each code is held on the data lines of the parallel port for 10 ms and then
back to 0, timed by the port library; the times of both edges are printed.
    python3 trigger.py [PORT]     (default 0x378; PORTIO_BACKEND=sim for the
                                   simulated port)
"""
import sys
import time

import portio

EVENTS = [("inicio", 1), ("estímulo", 2), ("respuesta", 4)]
WIDTH_S = 0.010


def main(argv: list) -> int:
    name = argv[1] if len(argv) > 1 else "0x378"
    try:
        with portio.Port(name) as port:
            port.data = 0
            for event, code in EVENTS:
                times = port.pulse(code, WIDTH_S, rest=0)
                width_ms = (times.end_ns - times.start_ns) / 1e6
                print(f"{event}: código {code} durante {width_ms:.3f} ms")
                time.sleep(0.1)
    except portio.PortError as error:
        print(f"trigger.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
