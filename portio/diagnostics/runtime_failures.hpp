#pragma once

#include <string>
#include <string_view>

// The words of failures met while a port is in use: its watches, its
// pulses' timer and thread, the process that keeps the lines' safe state.
// Made from the facts given; errno values are told in the message's own
// words (SystemReason).
namespace portio::diagnostics {

// A watch: its event descriptor, its CPU, its waits, the port's interrupts.
std::string WatchDescriptorFailed(int error);
std::string WatchCpuFailed(int cpu, int error, int pid);
std::string WatchEventsWaitFailed(int error);
std::string InterruptWaitFailed(int error);
std::string InterruptCountFailed(int error);
std::string InterruptsStopped();
std::string WaitEndedBySignal();
std::string WaitEndedByClose();
// Why a port gives no interrupt: not through ppdev, or no IRQ for the port
// named `name` at `base` (as written, "0x378").
std::string InterruptNeedsPpdev();
std::string NoInterruptLine(std::string_view name, std::string_view base);

// The pulses: no timer (errno), a port of the parent's, a pulse running.
std::string PulseTimerFailed(int error);
std::string PulsesOfTheParent();
std::string PulseRunning();

// The process that keeps the lines' safe state: a call that failed, no
// room for one more port, its end as it started, its end later.
std::string GuardianCallFailed(std::string_view call, int error);
std::string GuardianPortsFull();
std::string GuardianEndedAtStart();
std::string GuardianGone();

// The C boundary's own: no memory for the reason, an exception of no kind.
const char* ReasonLost() noexcept;
const char* UnknownFailure() noexcept;

}  // namespace portio::diagnostics
