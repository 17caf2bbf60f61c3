/*
 * Builds the translated sentences for failures met while a port is in use. Nothing is thrown or
 * logged here: callers put the text into their own error, as EdgeWatcher and EventQueue do with
 * PortError. The functions that take an error number do not read errno themselves, so the caller
 * must save it before any other call can change it. Values fill the %s places in the order they
 * are listed.
 */
#include "runtime_failures.hpp"

#include <cerrno>

#include "portio_internal/system_reason.hpp"
#include "portio_internal/translation.hpp"

namespace portio::diagnostics {

// Used for two descriptors, the watcher's stop descriptor and the queue's wake descriptor; the
// text does not tell them apart.
std::string WatchDescriptorFailed(int error) {
  return Format(Tr("Cannot make the watch's event descriptor: %s."), {SystemReason(error)});
}

// The numbers are turned into strings first, as the places in the text are all %s. The pid goes
// into the taskset command, so it must be that of the process that owns the watch.
std::string WatchCpuFailed(int cpu, int error, int pid) {
  return Format(Tr("The watch cannot run on CPU %s: %s. Name a CPU this process "
                   "may use (taskset -p %s shows them), or none."),
                {std::to_string(cpu), SystemReason(error), std::to_string(pid)});
}

std::string WatchEventsWaitFailed(int error) {
  return Format(Tr("Cannot wait for the watch's events: %s."), {SystemReason(error)});
}

std::string InterruptWaitFailed(int error) {
  return Format(Tr("Cannot wait for the port's interrupt: %s."), {SystemReason(error)});
}

std::string InterruptCountFailed(int error) {
  return Format(Tr("Cannot read the count of the port's interrupts (PPCLRIRQ): %s."),
                {SystemReason(error)});
}

// Takes no error number: the watcher uses it when poll() itself succeeded but flagged POLLERR,
// POLLHUP or POLLNVAL on the port's descriptor.
std::string InterruptsStopped() {
  return Tr("The port's device stopped giving its interrupts.");
}

std::string WaitEndedBySignal() {
  return Tr("The wait for an event was ended by a signal.");
}

std::string WaitEndedByClose() {
  return Tr("The wait for an event was ended: the watch is being closed.");
}

std::string InterruptNeedsPpdev() {
  return Tr(
      "The interrupt mode needs the port through ppdev (PORTIO_BACKEND=ppdev): direct "
      "I/O and the simulated port have no interrupt to wait for. Use the spin or the "
      "poll mode.");
}

// parport_pc's irq= without io= reaches only the ports it probes itself,
// never one the firmware announces (PnP): both are given.
std::string NoInterruptLine(std::string_view name, std::string_view base) {
  // The base is passed twice because the text shows it in two places, the modprobe command and the
  // options line. With "0x378" both read io=0x378.
  return Format(Tr("The port %s has no interrupt line: load parport_pc with its address and IRQ "
                   "(for example 'sudo modprobe -r lp ppdev parport_pc && sudo modprobe parport_pc "
                   "io=%s irq=7', or 'options parport_pc io=%s irq=7' in /etc/modprobe.d/; irq= "
                   "alone leaves a port the firmware announces without one) and enable the port's "
                   "IRQ in the firmware setup; portio_diagnose() checks every way to the port."),
                {name, base, base});
}

// The causes a program meets, in the message's own words, so that no text
// of the C library's language lands inside the sentence.
std::string PulseTimerFailed(int error) {
  // The three named cases return fixed text without calling SystemReason, and each says that
  // nothing was written. A caller must therefore fail here before its first write to the port.
  switch (error) {
    case EMFILE:
      return Tr(
          "No timer for the pulses can be made: this process has as many files open as it "
          "may (EMFILE; ulimit -n raises the limit). Nothing was written to the port.");
    case ENFILE:
      return Tr(
          "No timer for the pulses can be made: the system has as many files open as it "
          "may (ENFILE). Nothing was written to the port.");
    case ENOMEM:
      return Tr(
          "No timer for the pulses can be made: there is no memory left (ENOMEM). Nothing "
          "was written to the port.");
    // Any other error number still gives a whole sentence, with the system's reason put in the
    // middle.
    default:
      return Format(Tr("No timer for the pulses can be made: %s. Nothing was written to the "
                       "port."),
                    {SystemReason(error)});
  }
}

std::string PulsesOfTheParent() {
  return Tr(
      "This port was opened in the parent process, before fork(): a child process cannot "
      "make pulses on it. Close it in the child and, if the child is to drive the port, "
      "open it there with portio_port_open.");
}

std::string PulseRunning() {
  return Tr(
      "A pulse is running on the port (or the least gap after it has not "
      "passed): nothing was written. Wait for its end "
      "(portio_port_wait_pulse) or end it (portio_port_end_pulse).");
}

// The name of the failed call comes first and its reason second, to match the order of the places
// in the text.
std::string GuardianCallFailed(std::string_view call, int error) {
  return Format(Tr("The lines' safe state cannot be kept: %s failed (%s). Nothing was "
                   "written."),
                {call, SystemReason(error)});
}

// The limit of 64 is part of the text and not an argument, so a change of the limit must be made
// here and in the translations too.
std::string GuardianPortsFull() {
  return Tr(
      "The lines' safe state cannot be kept: 64 ports of this process have "
      "one already. Nothing was written.");
}

std::string GuardianEndedAtStart() {
  return Tr(
      "The lines' safe state cannot be kept: the process that keeps it ended "
      "as it started (the system may be out of memory or processes). Nothing "
      "was written.");
}

// Makes no statement about writes, unlike the three texts before it, so a caller must not take one
// from it.
std::string GuardianGone() {
  return Tr(
      "The process that keeps the lines' safe state is gone (did someone end "
      "it?).");
}

// Returns a plain pointer and builds no std::string, so this function needs no memory for a copy
// of the text. Being noexcept, it would end the program if anything were thrown inside.
const char* ReasonLost() noexcept {
  return Tr("The port library had no memory to keep the failure's reason.");
}

const char* UnknownFailure() noexcept {
  return Tr("Unknown error in the port library.");
}

}  // namespace portio::diagnostics
