/* libportio: the parallel port (SPP) for other programs.
 *
 * One port is one opaque object, opened by the name users give it and closed
 * when done. Registers are read and written whole; pins are set and read by
 * their electrical level. Timed pulses, waits for a change on the inputs, the
 * list of the ports the system has and the checks of why a port cannot be
 * driven are part of the same small interface.
 *
 * Errors: a function that fails returns -1 (or NULL) and leaves, for the
 * calling thread, a kind (portio_error_kind) and a message in words for the
 * user, with the fix where one is known (portio_error_message). A function
 * that works leaves the thread's error as PORTIO_OK. No function ever
 * throws, aborts or exits the process.
 *
 * Settings: the PORTIO_* variables of the environment apply as they do for
 * every program of the library (PORTIO_BACKEND, PORTIO_SIM_FILE,
 * PORTIO_PORT_0x378..., PORTIO_DIRECT_FORCE, PORTIO_TRACE).
 *
 * Threads: every function may be called from any number of threads at once,
 * on one port or on several; each access is made whole. A port may be used
 * by one thread while another closes it only if the program makes sure the
 * close comes last. Each port has its own lock: two ports opened on the same
 * address are two ports to it, so threads share one port object.
 *
 * Cancellation: no function is a cancellation point. A thread cancelled
 * (pthread_cancel) while inside one, also while it waits, first ends the
 * call as it would have ended (a pulse on time with its rest value, a
 * waiting write made); the cancel takes effect at the thread's next
 * cancellation point after the call. A wait that must end early is ended
 * by portio_port_end_pulse from another thread, or made in short timeouts.
 *
 * Fork: a ppdev claim belongs to the open device, which fork shares; the
 * kernel lets it go when the last process that has it closes the port or
 * ends, so a child's close or exit never takes the port from its parent. A
 * child may close an inherited port (it frees the child's memory) but must
 * not drive it: every call on it but portio_port_close, _base and _backend
 * fails with PORTIO_ERROR_INVALID. A program started with exec inherits no port. */
#ifndef PORTIO_PORT_H
#define PORTIO_PORT_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PORTIO_PUBLIC __attribute__((visibility("default")))
#else
#define PORTIO_PUBLIC
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Errors ------------------------------------------------------------ */

/* What kind of failure the calling thread's last call met. */
enum portio_error {
  PORTIO_OK = 0,
  /* Any failure not named below; nothing reached the port. */
  PORTIO_ERROR_FAILED = 1,
  /* The access reached the port (the byte is on the lines, or the value
   * was read and returned), but a step after it failed: its line in
   * PORTIO_TRACE could not be written. */
  PORTIO_ERROR_AFTER_ACCESS = 2,
  /* A wrong argument: an unknown port name, pin, backend or register, a
   * byte the register does not take, a NULL pointer. */
  PORTIO_ERROR_INVALID = 3,
  /* No such port on this system. */
  PORTIO_ERROR_NOT_FOUND = 4,
  /* The user may not open the device or use direct I/O. */
  PORTIO_ERROR_PERMISSION = 5,
  /* Another driver or program holds the port. */
  PORTIO_ERROR_BUSY = 6,
  /* A PORTIO_* setting of the environment is wrong; the message names it. */
  PORTIO_ERROR_SETTING = 7,
  /* The port stopped answering, or its simulated file was damaged. */
  PORTIO_ERROR_IO = 8,
  /* A call told not to wait (PORTIO_WRITE_NOWAIT) met a running pulse, or
   * the port's gap after one; nothing reached the port. */
  PORTIO_ERROR_PULSE_RUNNING = 9,
  /* A wait was ended before its time: by a signal, or by
   * portio_watch_cancel (or the watch's close from another thread). */
  PORTIO_ERROR_INTERRUPTED = 10,
};

/* The kind of the calling thread's last failure, PORTIO_OK after a call that
 * worked. */
PORTIO_PUBLIC enum portio_error portio_error_kind(void);
/* Its words for the user, "" after a call that worked. Valid until the
 * thread's next call into the library. */
PORTIO_PUBLIC const char* portio_error_message(void);
/* The errno of the system call whose failure it was (EACCES for a device
 * the user may not open, EBUSY for a port another holds, EIO for a port
 * that stopped answering...), for a program that acts on the system's own
 * reason; 0 when no system call failed (a wrong argument, no such port, a
 * wrong setting) and after a call that worked. Since 1.2.0. */
PORTIO_PUBLIC int portio_error_errno(void);

/* The library's version, "1.2.0". */
PORTIO_PUBLIC const char* portio_version_string(void);

/* ---- Ways to a port ---------------------------------------------------- */

enum portio_backend {
  /* PORTIO_BACKEND of the environment, else auto. */
  PORTIO_BACKEND_DEFAULT = 0,
  /* ppdev where a device serves the address, else direct I/O. */
  PORTIO_BACKEND_AUTO = 1,
  PORTIO_BACKEND_PPDEV = 2,
  PORTIO_BACKEND_DIRECT = 3,
  /* The simulated port's shared file (PORTIO_SIM_FILE). */
  PORTIO_BACKEND_SIM = 4,
};

/* "auto", "ppdev", "direct", "sim"; "default" for PORTIO_BACKEND_DEFAULT;
 * NULL for a value that is none of these. */
PORTIO_PUBLIC const char* portio_backend_name(enum portio_backend backend);
/* The backend of a name (one of the above; "", "default" or NULL for the
 * default); -1 with PORTIO_ERROR_INVALID and a message listing the names
 * otherwise. */
PORTIO_PUBLIC int portio_backend_from_name(const char* name);

/* ---- Registers and pins ------------------------------------------------ */

/* The registers of a standard parallel port, by offset from its base. */
enum portio_register {
  PORTIO_REGISTER_DATA = 0,
  PORTIO_REGISTER_STATUS = 1,  /* read-only: the devices on the port set it */
  PORTIO_REGISTER_CONTROL = 2, /* bits 0-3 drive pins 1, 14, 16, 17 */
};

/* The 25-pin connector: pins 1 to 17 carry signals, 18 to 25 are ground. */
#define PORTIO_FIRST_PIN 1
#define PORTIO_LAST_SIGNAL_PIN 17

/* A signal pin's name ("STROBE", "D0", ..., "SELECT-IN"); NULL for a ground
 * pin or no pin. These functions touch no port; for a ground pin or a number
 * that is no pin each fails with PORTIO_ERROR_INVALID. */
PORTIO_PUBLIC const char* portio_pin_name(unsigned pin);
/* The signal pin of a line name, in any case ("BUSY", "busy", "d0",
 * "Paper-Out": the names portio_pin_name gives); -1 with
 * PORTIO_ERROR_INVALID and a message listing the names for any other text
 * or NULL. */
PORTIO_PUBLIC int portio_pin_from_name(const char* name);
/* The register behind a signal pin, -1 for another number. */
PORTIO_PUBLIC int portio_pin_register(unsigned pin);
/* The bit of that register, 0-7; -1 for another number. */
PORTIO_PUBLIC int portio_pin_bit(unsigned pin);
/* 1 when the hardware inverts the pin (the bit is the opposite of the
 * electrical level: pins 1, 11, 14, 17), 0 when not, -1 for no signal pin. */
PORTIO_PUBLIC int portio_pin_inverted(unsigned pin);
/* The electrical level (0 or 1) of a pin in a value of its register; -1 for
 * no signal pin. */
PORTIO_PUBLIC int portio_pin_level_in(unsigned pin, uint8_t register_value);
/* A value of the pin's register with the pin at an electrical level (any
 * non-zero level is high); -1 for no signal pin. */
PORTIO_PUBLIC int portio_pin_with_level(unsigned pin, uint8_t register_value, int level);

/* ---- Ports ------------------------------------------------------------- */

struct portio_port;

/* Opens a port by the name users have for it: a base address ("0x378",
 * "888", "0xd100"), a kernel port ("parport1") or its device node
 * ("/dev/parport1"); NULL or "" is 0x378. The simulated port has 0x378,
 * 0x278 and 0x3BC, which are also its parport0, parport1 and parport2 (and
 * /dev/parport0 to 2), as a machine with the three classic ports numbers
 * them; direct I/O reaches those three only. Opening writes
 * nothing to the port, and a port that cannot be reached fails here, not at
 * its first access: the automatic way chooses here (ppdev where a device
 * serves the address, else direct I/O), ppdev claims the port here, direct
 * I/O is granted here. The simulated port's file is created here if it is
 * not there.
 * Returns NULL on failure (PORTIO_ERROR_INVALID for a name that is none of
 * these; PORTIO_ERROR_NOT_FOUND for no port there, also for an address the
 * backend does not reach; _PERMISSION, _BUSY, _SETTING, ...). */
PORTIO_PUBLIC struct portio_port* portio_port_open(const char* name, enum portio_backend backend);
/* Lets a running pulse end (on time: at most its width; its rest value
 * written), releases the claim, closes the device and frees the object.
 * Writes nothing else. NULL is allowed and does nothing. */
PORTIO_PUBLIC void portio_port_close(struct portio_port* port);

/* The port's base address; 0 for NULL. */
PORTIO_PUBLIC uint16_t portio_port_base(const struct portio_port* port);
/* The way the port is reached: PPDEV, DIRECT or SIM, chosen at the open
 * (PORTIO_BACKEND_DEFAULT is the answer for NULL). */
PORTIO_PUBLIC enum portio_backend portio_port_backend(const struct portio_port* port);

/* The register's value, 0-255, or -1. Of the control register its four pin
 * bits only. With PORTIO_ERROR_AFTER_ACCESS the value read is returned. */
PORTIO_PUBLIC int portio_port_read(struct portio_port* port, enum portio_register reg);
/* Writes a register whole: 0 or -1. The status register is refused, and so
 * are a value above 255 (never cut to its low byte) and a control byte with
 * a bit above 3 (PORTIO_ERROR_INVALID); nothing reaches the port then. Waits for a running pulse to
 * end first, and for the port's gap after it (portio_port_set_pulse_gap). */
PORTIO_PUBLIC int portio_port_write(struct portio_port* port, enum portio_register reg,
                                    unsigned value);

/* For portio_port_write_flags and the pulse calls: instead of waiting for a
 * running pulse to end (and for the port's gap after it), fail at once with
 * PORTIO_ERROR_PULSE_RUNNING, nothing written. A program that must answer
 * a signal at any moment writes so, and sleeps as it likes until
 * portio_port_busy_until between tries. */
#define PORTIO_WRITE_NOWAIT 0x2u

/* portio_port_write with flags: 0 (the same call) or PORTIO_WRITE_NOWAIT. */
PORTIO_PUBLIC int portio_port_write_flags(struct portio_port* port, enum portio_register reg,
                                          unsigned value, unsigned flags);

/* 0 when portio_port_write would take value for that register, -1 with
 * PORTIO_ERROR_INVALID and the same message when it would refuse it.
 * Touches nothing, so that a program can check every write of a request
 * before the first reaches the port. */
PORTIO_PUBLIC int portio_port_check_write(const struct portio_port* port, enum portio_register reg,
                                          unsigned value);

/* The electrical level of a signal pin, 0 or 1, or -1. */
PORTIO_PUBLIC int portio_port_get_pin(struct portio_port* port, unsigned pin);
/* Sets output pins (data and control pins) to electrical levels: each
 * register concerned is read once and written once, data first. levels[i]
 * is the level of pins[i]. An input pin or a pin given twice is refused
 * before anything is written; count 0 does nothing. 0 or -1. When only a
 * trace line fails, the other register is still written and the call ends
 * with PORTIO_ERROR_AFTER_ACCESS: every write reached the port. */
PORTIO_PUBLIC int portio_port_set_pins(struct portio_port* port, const unsigned* pins,
                                       const int* levels, size_t count);

/* ---- The data lines as inputs ------------------------------------------ */

/* The direction of the data lines (pins 2-9). Outputs is how every port
 * starts (the kernel's claim puts them there). As inputs (reverse, the
 * bidirectional mode of a PS/2, EPP or ECP port: control bit 5) the port
 * stops driving them, and a read of the data register gives the levels
 * something outside puts on them; a write of the data register while they
 * are inputs goes to the port's latch, as the hardware does, and reaches
 * the lines when they are outputs again. Control writes keep the direction. */
enum portio_data_direction {
  PORTIO_DATA_OUT = 0,
  PORTIO_DATA_IN = 1,
};

/* Turns the data lines into inputs or back into outputs: 0 or -1. Through
 * ppdev the kernel must have found the port able to float them (TRISTATE
 * among its modes); through direct I/O the library writes two patterns to
 * the latch after setting bit 5 and reads them back, and lines that keep
 * them were not floated (the latch gets its value back); the simulated port
 * always can. A port that cannot is refused (PORTIO_ERROR_INVALID) and left
 * as it was: a reversal is never reported that did not happen. Waits for a
 * running pulse, as a write does. */
PORTIO_PUBLIC int portio_port_set_data_direction(struct portio_port* port,
                                                 enum portio_data_direction direction);
/* The direction of the data lines: PORTIO_DATA_OUT or PORTIO_DATA_IN, or -1.
 * The simulated port's is that of its file (another process may have set
 * it); through ppdev and direct I/O it is the one this port object set. */
PORTIO_PUBLIC int portio_port_data_direction(struct portio_port* port);

/* ---- Timed pulses ------------------------------------------------------ */

/* A pulse puts a value on the port, holds it for a width and writes the
 * rest value. It starts when its value has reached the port and ends on the
 * absolute deadline start + width of CLOCK_MONOTONIC: the thread sleeps
 * (clock_nanosleep, TIMER_ABSTIME, restarted through signals towards the
 * same deadline) to half a millisecond before it and reads the clock until
 * it is there, with its timer slack at 1 ns meanwhile. Where the process may
 * use SCHED_FIFO (CAP_SYS_NICE, or RLIMIT_RTPRIO above 0) that wait and the
 * end run under it, priority 80 (or RLIMIT_RTPRIO's if lower), set right
 * after the start so that it does not delay the first edge; where it may
 * not, the pulse runs as the thread is, which is no failure. The thread's timer
 * slack, policy and priority are put back after the pulse. A pulse never
 * ends early; docs/trigger-timing.md gives how late, measured.
 *
 * One pulse at a time on a port: a pulse, portio_port_write or
 * portio_port_set_pins called while a pulse runs (from any thread) waits
 * for its end, and then for the port's gap. Reads do not wait.
 *
 * A pulse whose value reached the port always writes its rest value, also
 * when a later step fails (a trace line that cannot be written, the other
 * register of a pin pulse refused), and only then returns -1; a call that
 * returns -1 has left the port's lines at rest. Nothing is written when the
 * arguments are wrong (PORTIO_ERROR_INVALID). */

/* The times of one pulse, in nanoseconds of CLOCK_MONOTONIC, each taken
 * right after its write reached the port. */
struct portio_pulse_times {
  int64_t start_ns; /* the pulse's value */
  int64_t end_ns;   /* the rest value */
  int realtime;     /* 1 if the pulse's end was waited for under SCHED_FIFO */
};

/* Return once the value is on the port (within microseconds; the port's
 * first such pulse also makes its thread); the library ends the pulse on
 * time from that thread of its own, one per port (it blocks every signal, so that the program's
 * handlers and sigwait() are not disturbed, and uses SCHED_FIFO where it
 * may). Without it the call returns after the rest value is written. A
 * normal exit of the process (exit(), a return from main) lets a running
 * pulse end on time, its rest value written, before the process goes. */
#define PORTIO_PULSE_NOWAIT 0x1u

/* Puts value on a register (data or control), holds it for width_ns (0 or
 * more) and writes the rest value: rest 0-255, or -1 for the register's
 * value before the pulse (read once when the pulse may start). flags: 0,
 * PORTIO_PULSE_NOWAIT, and PORTIO_WRITE_NOWAIT not to wait for a running
 * pulse or the gap before this one. times may be NULL; with PORTIO_PULSE_NOWAIT it is
 * left alone (portio_port_wait_pulse gives the times), and a failure after
 * the call returned is told by portio_port_wait_pulse. 0 or -1. */
PORTIO_PUBLIC int portio_port_pulse(struct portio_port* port, enum portio_register reg,
                                    unsigned value, int rest, int64_t width_ns, unsigned flags,
                                    struct portio_pulse_times* times);
/* A pulse of output pins at electrical levels (data and control pins at
 * once): each pin is held at levels[i] for width_ns and then put back to
 * the level it had; the other pins of those registers do not move. Each
 * register concerned is read once, then written at the start and at the
 * end, data first; each time is taken after the last write of its step. An input pin or a pin given
 * twice is refused before anything is written. As portio_port_pulse otherwise. */
PORTIO_PUBLIC int portio_port_pulse_pins(struct portio_port* port, const unsigned* pins,
                                         const int* levels, size_t count, int64_t width_ns,
                                         unsigned flags, struct portio_pulse_times* times);
/* ---- Trains of pulses --------------------------------------------------
 *
 * A train is count pulses on one time line: the k-th starts k * period_ns
 * after the first one's start (times of CLOCK_MONOTONIC, as each edge
 * reached the port) and ends width_ns after its own start. The first pulse
 * is written by the calling thread; the port's pulse thread ends it and
 * makes the others, each edge on its absolute deadline (a sleep on a timer
 * and a short spin, SCHED_FIFO where allowed, as for one pulse), so a late
 * pulse does not move the ones after it. After a pulse that came late, the
 * next one still waits for half its rest (period_ns - width_ns) and for the
 * port's gap after the late one's end: two pulses never merge.
 *
 * The lines are not the train's between its pulses: each pulse is planned
 * when it may start. A rest of -1 is the register's value read just before
 * each pulse, and a pin pulse reads its registers then, so a change another
 * program made between two pulses is kept (and is what the pulse puts
 * back). Within this process, a write or a pulse waits for the whole train.
 *
 * Each pulse as it was made: */
struct portio_train_pulse {
  int64_t start_ns; /* right after its value reached the port */
  int64_t end_ns;   /* right after its rest value did */
  int realtime;     /* 1 if its end was waited for under SCHED_FIFO */
  /* What it wrote at its start and at its end, 0-255; -1 for a register it
   * did not write. */
  int data_value;
  int data_rest;
  int control_value;
  int control_rest;
};

/* A train of portio_port_pulse's pulses: period_ns greater than width_ns,
 * count 1 or more. pulses, when not NULL, has count entries: entry k is
 * filled when pulse k has ended. flags: 0 waits for the end of the train;
 * PORTIO_PULSE_NOWAIT returns once the first value is on the port, and
 * pulses must then stay valid until portio_port_wait_pulse (or
 * portio_port_close) returns. A failure ends the train with what reached
 * the port back at rest; portio_port_wait_pulse tells it and
 * portio_port_train_made how many pulses were made. 0 or -1. */
PORTIO_PUBLIC int portio_port_pulse_train(struct portio_port* port, enum portio_register reg,
                                          unsigned value, int rest, int64_t width_ns,
                                          int64_t period_ns, size_t count, unsigned flags,
                                          struct portio_train_pulse* pulses);
/* A train of portio_port_pulse_pins's pulses, as above. */
PORTIO_PUBLIC int portio_port_pulse_pins_train(struct portio_port* port, const unsigned* pins,
                                               const int* levels, size_t pin_count,
                                               int64_t width_ns, int64_t period_ns, size_t count,
                                               unsigned flags, struct portio_train_pulse* pulses);
/* How many pulses of the port's running (or last) train have ended; their
 * entries of pulses are filled and may be read. 0 when the port's last
 * pulse was no train's. -1 on failure. */
PORTIO_PUBLIC long portio_port_train_made(struct portio_port* port);
/* No further pulse of the running train starts; the one that runs ends on
 * time, its rest value written. Returns at once: portio_port_wait_pulse
 * waits for that end. Does nothing when no train runs. 0 or -1. */
PORTIO_PUBLIC int portio_port_stop_train(struct portio_port* port);

/* Waits for the end of the port's running pulse or train, if any, and
 * gives the times of its last pulse (those of the last pulse when none
 * runs; zero before the first).
 * 0, or -1 when that pulse failed (its error is then this call's, as often
 * as it is asked). */
PORTIO_PUBLIC int portio_port_wait_pulse(struct portio_port* port,
                                         struct portio_pulse_times* times);
/* Ends the port's running pulse now, whichever thread started it, with its
 * rest value written, and returns once that is done: a thread blocked in
 * that pulse or waiting for it returns then (the pulse's times are those of
 * its real end). 1 when a pulse was ended, 0 when none ran (nothing is
 * written then), -1 on failure. A failure of the rest value's write is the
 * pulse's, told as for a pulse that ends on time. The gap after it counts
 * from this end. */
PORTIO_PUBLIC int portio_port_end_pulse(struct portio_port* port);
/* Until when a write or a pulse on this port would wait, in CLOCK_MONOTONIC
 * nanoseconds: the running pulse's deadline, else the end of the port's gap
 * after the last pulse; 0 when it would not wait now; -1 on failure. The
 * answer may be old as soon as it is given (another thread may start a
 * pulse): a program that waits so writes with PORTIO_WRITE_NOWAIT. */
PORTIO_PUBLIC int64_t portio_port_busy_until(struct portio_port* port);
/* The least time between the end of one pulse and the start of the next on
 * this port, so that two equal codes never merge; writes after a pulse keep
 * it too. 0 (the default) for none. Applies from the next pulse or write.
 * 0, or -1 for a negative gap. */
PORTIO_PUBLIC int portio_port_set_pulse_gap(struct portio_port* port, int64_t gap_ns);

/* ---- The safe state ---------------------------------------------------- */

/* The lines the port is left at when this process ends, however it ends:
 * exit() or a return from main without portio_port_close, a crash, SIGKILL,
 * the OOM killer, a closed terminal, or exec(). data and control are the
 * register values (control 0-15), -1 to leave that register as it is;
 * both -1 take the safe state away. Calling it again changes the state
 * (one send(2), a few microseconds).
 *
 * The first call starts a small guardian process (two fork()s: about a
 * millisecond, more for a process with much memory; no root, nothing for
 * the user to start): it shares the port with this process (the ppdev
 * device and its claim, which so never lapses between the death and the
 * write; the I/O permission; the simulated port's file), writes nothing
 * while this process lives, and on its end writes the safe state (data
 * first, each write in PORTIO_TRACE as any other) and ends, leaving the
 * port free. It costs nothing per write. portio_port_close sends it away
 * without a write (the program's own last values stay), and returns once
 * it is gone. The guardian is in a session of its own, with its standard
 * streams on /dev/null and no other descriptor of this process; a child
 * this process forks does not keep it waiting. A guardian killed by
 * someone guards nothing: the next call here starts another.
 * A process that reaps every child (waitpid(-1)) may see the guardian's
 * short-lived parent, never the guardian. 0 or -1. */
PORTIO_PUBLIC int portio_port_set_safe_state(struct portio_port* port, int data, int control);

/* ---- Waiting for inputs ------------------------------------------------ */

/* Reads the pins every interval_ns until one of them differs from
 * levels[i], or until timeout_ns has passed (a negative timeout waits for
 * ever). levels[i] is the level the caller knows of pins[i]; -1 means
 * "unknown": the first reading sets it. On return levels holds the levels
 * read last and *time_ns (may be NULL) the CLOCK_MONOTONIC time of that
 * reading. Returns how many pins changed, 0 at the timeout, -1 on failure.
 * levels[i] other than -1, 0 and 1, no pins, a ground pin or an interval of
 * 0 or less are refused (PORTIO_ERROR_INVALID). Each reading reads each
 * register behind the pins once, with the port's lock held; the lock is not
 * held while the call sleeps. The wait goes on through signals: a program
 * that must stop on one waits in short timeouts and looks between them.
 * With PORTIO_ERROR_AFTER_ACCESS levels hold the reading made. */
PORTIO_PUBLIC int portio_port_wait_change(struct portio_port* port, const unsigned* pins,
                                          int* levels, size_t count, int64_t timeout_ns,
                                          int64_t interval_ns, int64_t* time_ns);

/* ---- Edges on the inputs, as timed events ------------------------------ */

/* A watch follows input pins and gives each edge as an event: the pin, its
 * new level, the CLOCK_MONOTONIC time (the clock of Python's
 * time.monotonic_ns()) at which it was seen, and a sequence number. The
 * pins: status pins (10, 11, 12, 13, 15), data pins while the port's data
 * lines are inputs, control pins where they read back. Edges that the port
 * shows happened but that no reading saw one by one are never left out in
 * silence: they are given as a PORTIO_EVENT_MISSED or _MERGED event with
 * their count, and events that a full queue could not keep as one
 * PORTIO_EVENT_OVERFLOW with theirs.
 *
 * Ways to see them (docs/library.md says what each costs):
 * - SPIN: a thread of the library reads the registers without pause, on
 *   one CPU (the one options->cpu names, or any), under SCHED_FIFO where
 *   the process may (priority as the pulses'); the rest of the process is
 *   untouched. The best times, for a whole CPU.
 * - INTERRUPT: the thread sleeps until the port's interrupt, which the
 *   rising edge of ACK (pin 10) raises on a port with an IRQ, through ppdev
 *   (poll() on the device, PPCLRIRQ for the count); interrupts that came
 *   too close together to be seen one by one are given as MERGED. Pin 10
 *   alone and PORTIO_EDGE_RISING only; a port without an IRQ is refused
 *   with the fix (lptctl doctor says it too).
 * - POLL: the thread reads every options->interval_ns (1 ms when 0); a pulse
 *   shorter than the interval may go unseen. The simulated port counts the
 *   changes of its lines, so there every edge unseen is a MISSED event.
 * - AUTO: INTERRUPT where it applies (pin 10, rising, ppdev with an IRQ),
 *   else SPIN where the machine has two CPUs or more, else POLL.
 * The watch's thread blocks every signal. The port must stay open until
 * the watch is closed; the watch reads without the port's lock, so its
 * pulses and writes never wait for it. Readings go into PORTIO_TRACE only
 * when they changed (and the first). A child made by fork has none of the
 * parent's watch threads: it must neither wait on nor close an inherited
 * watch. */

enum portio_edge {
  PORTIO_EDGE_RISING = 1,  /* low to high */
  PORTIO_EDGE_FALLING = 2, /* high to low */
  PORTIO_EDGE_BOTH = 3,
};

enum portio_watch_mode {
  PORTIO_WATCH_AUTO = 0,
  PORTIO_WATCH_SPIN = 1,
  PORTIO_WATCH_INTERRUPT = 2,
  PORTIO_WATCH_POLL = 3,
};

/* Settings of a watch beyond its pins, edge and mode; zero means the
 * default of each (NULL for all of them). */
struct portio_watch_options {
  int64_t interval_ns; /* POLL: between readings; 0 for 1 ms */
  /* After an edge of a pin, its changes for this long are bounces, not
   * reported; its level then, if not the one reported, is a new edge at
   * that time. 0 for none. */
  int64_t debounce_ns;
  size_t queue_size; /* events kept for the reader; 0 for 4096 */
  /* SPIN: the CPU to run on (from 0) when cpu_given is 1, so that a zeroed
   * struct names none. */
  int cpu;
  int cpu_given;
};

enum portio_event_kind {
  PORTIO_EVENT_EDGE = 0,     /* one edge, seen at time_ns */
  PORTIO_EVENT_MISSED = 1,   /* count edges of pin between two readings, unseen */
  PORTIO_EVENT_MERGED = 2,   /* count interrupts too close together to be seen one by one */
  PORTIO_EVENT_OVERFLOW = 3, /* count events the full queue lost, just before this one */
};

struct portio_event {
  enum portio_event_kind kind;
  unsigned pin;     /* 0 for OVERFLOW */
  int level;        /* the pin's level after the edge; for MISSED, as read then */
  uint32_t count;   /* 1 for an EDGE */
  int64_t time_ns;  /* CLOCK_MONOTONIC: seen (EDGE) or noticed (the others) */
  int64_t since_ns; /* the reading before: the edges came after it */
  /* The number of the (last) edge among the watch's edges that pass its
   * filter, from 1, the missed and the lost ones counted too. */
  uint64_t sequence;
};

struct portio_watch;

/* Starts a watch of count pins (1 to 17, none twice, none an output only).
 * The levels at the start are read before it returns
 * (portio_watch_levels). NULL on failure: PORTIO_ERROR_INVALID for a pin,
 * edge, mode or option refused, with the reason (INTERRUPT on a port
 * without an IRQ, or for other pins). */
PORTIO_PUBLIC struct portio_watch* portio_watch_open(struct portio_port* port, const unsigned* pins,
                                                     size_t count, enum portio_edge edge,
                                                     enum portio_watch_mode mode,
                                                     const struct portio_watch_options* options);
/* The mode the watch runs in (what AUTO chose); -1 for NULL. */
PORTIO_PUBLIC int portio_watch_get_mode(const struct portio_watch* watch);
/* 1 when its thread runs under SCHED_FIFO, 0 when not, -1 for NULL. */
PORTIO_PUBLIC int portio_watch_realtime(const struct portio_watch* watch);
/* The levels at the start into levels[i] for pins[i]: 0, or -1 for NULL. */
PORTIO_PUBLIC int portio_watch_levels(const struct portio_watch* watch, int* levels);
/* Takes the next event, waiting up to timeout_ns for it (negative: for
 * ever; 0: only looks). 1 with *event set, 0 at the timeout, -1 on
 * failure: PORTIO_ERROR_INTERRUPTED when a signal (whatever its handler's
 * SA_RESTART) or portio_watch_cancel ended the wait; the watch's own
 * failure (a port that stopped answering) once the events before it were
 * taken. Any number of threads may wait at once. */
PORTIO_PUBLIC int portio_watch_wait(struct portio_watch* watch, struct portio_event* event,
                                    int64_t timeout_ns);
/* Ends every wait on the watch, now and after (each then fails with
 * PORTIO_ERROR_INTERRUPTED). Async-signal-safe; NULL does nothing. */
PORTIO_PUBLIC void portio_watch_cancel(struct portio_watch* watch);
/* Stops the watch and frees it. Waits on it in other threads are ended
 * first, and the close returns once they have returned. NULL does nothing. */
PORTIO_PUBLIC void portio_watch_close(struct portio_watch* watch);

/* ---- The board's side of the simulated port ---------------------------- */

/* What the devices wired to a port do: drive its input lines. Only on the
 * simulated port (a real port's inputs are set by what is wired to it), so
 * a program can be tried without hardware and without a display. */
struct portio_board;

/* The board side of the simulated port at that base ("0x378", "0x278",
 * "0x3bc"; NULL or "" for 0x378). backend: DEFAULT (PORTIO_BACKEND decides)
 * or SIM; any other way, or a PORTIO_BACKEND that names one, is refused
 * (PORTIO_ERROR_INVALID) with the reason. The file is made if missing. */
PORTIO_PUBLIC struct portio_board* portio_board_open(const char* name, enum portio_backend backend);
PORTIO_PUBLIC void portio_board_close(struct portio_board* board);
/* Drives input pins at electrical levels: status pins, and data pins (the
 * levels the lines show while they are inputs). Each register concerned is
 * written once; each changed line counts its change. An output pin or one
 * given twice is refused before anything is written. 0 or -1. */
PORTIO_PUBLIC int portio_board_set_pins(struct portio_board* board, const unsigned* pins,
                                        const int* levels, size_t count);
/* repeat pulses of those pins at levels[i], each width_ns long, one every
 * every_ns (their starts on that grid from the first: absolute deadlines
 * of CLOCK_MONOTONIC, timed as portio_port_pulse's), each pin put back to
 * the level it had. times, if not NULL, holds repeat entries: each pulse's
 * start and end, taken right after the write. every_ns must exceed width_ns
 * when repeat is above 1. 0 or -1; a failure leaves the pins at rest. */
PORTIO_PUBLIC int portio_board_pulse_pins(struct portio_board* board, const unsigned* pins,
                                          const int* levels, size_t count, int64_t width_ns,
                                          size_t repeat, int64_t every_ns,
                                          struct portio_pulse_times* times);

/* ---- The ports the system has ------------------------------------------ */

struct portio_inventory;

enum portio_port_kind {
  PORTIO_KIND_PARPORT = 0,       /* a port of the kernel's parport driver */
  PORTIO_KIND_FIRMWARE_ONLY = 1, /* listed by the firmware, no driver has it */
  PORTIO_KIND_UNBOUND_CARD = 2,  /* a PCI parallel card no driver serves */
  PORTIO_KIND_USB_PRINTER = 3,   /* a USB printer adapter: cannot drive pins */
  PORTIO_KIND_SIMULATED = 4,     /* the simulated port: its file, an entry for each base */
};

/* Reads what the system has now; creates and changes nothing. NULL on
 * failure. */
PORTIO_PUBLIC struct portio_inventory* portio_inventory_new(void);
PORTIO_PUBLIC void portio_inventory_free(struct portio_inventory* inventory);
PORTIO_PUBLIC size_t portio_inventory_count(const struct portio_inventory* inventory);
/* The fields of entry i (i < count); strings are "" where there is nothing
 * to say, and live as long as the inventory. */
PORTIO_PUBLIC enum portio_port_kind portio_inventory_kind(const struct portio_inventory* inventory,
                                                          size_t i);
PORTIO_PUBLIC const char* portio_inventory_name(const struct portio_inventory* inventory,
                                                size_t i); /* "parport1" */
/* The base address, -1 where there is none. */
PORTIO_PUBLIC int portio_inventory_base(const struct portio_inventory* inventory, size_t i);
PORTIO_PUBLIC const char* portio_inventory_node(const struct portio_inventory* inventory,
                                                size_t i); /* "/dev/parport1" */
/* "rw", "denied" or "missing"; "" where there is no node. */
PORTIO_PUBLIC const char* portio_inventory_access(const struct portio_inventory* inventory,
                                                  size_t i);
PORTIO_PUBLIC const char* portio_inventory_modes(const struct portio_inventory* inventory,
                                                 size_t i); /* "PCSPP,TRISTATE" */
PORTIO_PUBLIC const char* portio_inventory_holder(const struct portio_inventory* inventory,
                                                  size_t i); /* who has it now */
PORTIO_PUBLIC const char* portio_inventory_drivers(const struct portio_inventory* inventory,
                                                   size_t i); /* "lp,ppdev0" */
/* 1 when the firmware lists the port, 0 when not, -1 where it cannot say. */
PORTIO_PUBLIC int portio_inventory_firmware(const struct portio_inventory* inventory, size_t i);
/* What the user should know of the list as a whole (a USB adapter is no
 * parallel port, no port at all, a PCI card without its driver), one
 * sentence each. */
PORTIO_PUBLIC size_t portio_inventory_note_count(const struct portio_inventory* inventory);
PORTIO_PUBLIC const char* portio_inventory_note(const struct portio_inventory* inventory, size_t i);

/* ---- Why a port works or not ------------------------------------------- */

struct portio_diagnosis;

enum portio_check_result {
  PORTIO_CHECK_PASSED = 0,
  PORTIO_CHECK_FAILED = 1,
  /* Not made: it follows from a check that failed before it. */
  PORTIO_CHECK_SKIPPED = 2,
};

/* Asks for the claim as well (PPCLAIM, released at once; writes nothing). */
#define PORTIO_DIAGNOSE_CLAIM 0x1u

/* Checks, without writing to any port and without creating any file,
 * whether this process could drive the port of that name through that way,
 * as portio_port_open would. NULL only when the name itself is wrong or
 * there is no memory; a port that cannot be driven is a diagnosis whose
 * verdict says so. */
PORTIO_PUBLIC struct portio_diagnosis* portio_diagnose(const char* name,
                                                       enum portio_backend backend, unsigned flags);
PORTIO_PUBLIC void portio_diagnosis_free(struct portio_diagnosis* diagnosis);
/* 1 when the port can be driven, 0 when not. */
PORTIO_PUBLIC int portio_diagnosis_usable(const struct portio_diagnosis* diagnosis);
/* The way that would be used ("ppdev", "direct", "sim"), "" when none. */
PORTIO_PUBLIC const char* portio_diagnosis_way(const struct portio_diagnosis* diagnosis);
/* One sentence: the verdict, with the way or the advice to apply the fixes. */
PORTIO_PUBLIC const char* portio_diagnosis_summary(const struct portio_diagnosis* diagnosis);
PORTIO_PUBLIC size_t portio_diagnosis_count(const struct portio_diagnosis* diagnosis);
PORTIO_PUBLIC enum portio_check_result portio_diagnosis_result(
    const struct portio_diagnosis* diagnosis, size_t i);
/* What check i found ("ppdev: loaded"). */
PORTIO_PUBLIC const char* portio_diagnosis_text(const struct portio_diagnosis* diagnosis, size_t i);
/* How to fix a failed check; "" when it passed, was skipped or has the same
 * fix as an earlier check (a fix is given once). */
PORTIO_PUBLIC const char* portio_diagnosis_fix(const struct portio_diagnosis* diagnosis, size_t i);

#ifdef __cplusplus
}
#endif

#endif
