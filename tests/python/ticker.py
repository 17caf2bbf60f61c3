"""A thread that shows whether other threads get to run."""

import threading
import time


class Ticker:
    """A thread that counts while it gets to run: a call that keeps the
    interpreter lock while it waits stops it."""

    def __init__(self):
        self.ticks = 0
        self._running = threading.Event()
        self._thread = threading.Thread(target=self._tick)

    def _tick(self):
        while self._running.is_set():
            self.ticks += 1
            time.sleep(0.001)

    def __enter__(self):
        self._running.set()
        self._thread.start()
        while self.ticks == 0:
            time.sleep(0.001)
        return self

    def __exit__(self, *exc_info):
        self._running.clear()
        self._thread.join()
