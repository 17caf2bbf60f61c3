#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The words of a public call's arguments refused before the port is
// touched, made from what was given. The public API's names (PORTIO_...)
// are the program's to change, so they are named.
namespace portio::diagnostics {

// A port argument that is NULL.
std::string NoPortGiven();
// A port of the parent's, used in a forked child.
std::string PortOfTheParent();
// A register number that is none of the three.
std::string NoSuchRegister(int reg);
// A pin number of a ground pin (18 to 25), or of none at all.
std::string GroundPin(unsigned pin);
std::string NoSuchPin(unsigned pin);
// A backend number that is none of the enum's.
std::string NoSuchBackend(int backend);
// A backend name that is none of `names`.
std::string NoBackendNamed(std::string_view name, std::string_view names);
// Arrays of pins and levels that are NULL.
std::string PinArraysMissing();
// An input pin given for writing, or a pin given twice.
std::string InputPinNotWritten(unsigned pin, std::string_view name);
std::string PinGivenTwice(unsigned pin, std::string_view name);
// A data lines' direction that is none of the enum's.
std::string NoSuchDirection(int direction);
// A write's flags other than PORTIO_WRITE_NOWAIT.
std::string WriteFlagsRefused(unsigned flags);
// The waits for a change of pins: their count, a level, the interval.
std::string WaitPinCountRefused(std::size_t most);
std::string WaitLevelRefused(int level, unsigned pin);
std::string WaitIntervalRefused();
// A pin's name that is NULL, or no pin's; `names`: the signal pins' names.
std::string NoPinName(std::string_view names);
std::string NoPinNamed(std::string_view name, std::string_view names);

// A pulse's or a train's width, flags, rest value, pins, period and the
// least gap between pulses.
std::string PulseWidthRefused(std::int64_t width_ns);
std::string PulseFlagsRefused(unsigned flags);
std::string RestValueRefused(int rest);
std::string PulseWithoutPins();
std::string TrainWithoutPulses();
std::string TrainPeriodRefused(std::int64_t period_ns, std::int64_t width_ns);
std::string PulseGapRefused(std::int64_t gap_ns);

// The board side of the simulated port: a board that is NULL, a pin it does
// not drive, a way to a port other than the simulated one, a name of no
// simulated port, a pulse without pins or with impossible times.
std::string NoBoardGiven();
std::string BoardPinIsAnOutput(unsigned pin);
std::string BoardOnTheSimulatedPortOnly(std::string_view way);
std::string SimulatedPortNotNamed(std::string_view name);
std::string BoardPulseWithoutPins();
std::string BoardPulseTimesRefused();

// A watch's edge, mode, pins, times and CPU; the interrupt mode's one pin
// and edge; the watch, its levels' array or its event missing (NULL).
std::string WatchEdgeRefused(int edge);
std::string WatchModeRefused(int mode);
std::string WatchPinCountRefused();
std::string WatchedPinGivenTwice(unsigned pin);
std::string WatchedDataLineIsOutput(unsigned pin);
std::string WatchTimesRefused();
std::string WatchCpuRefused();
std::string InterruptOnlyOnAckRising();
std::string WatchOrLevelsMissing();
std::string WatchOrEventMissing();

// A safe state out of its register's range (data: the data register's,
// else the control register's), or set in a child on the parent's port.
std::string SafeStateRefused(bool data, int value);
std::string SafeStateOfTheParent();

// The inventory and the diagnosis: one given to `call` as NULL, an entry,
// a note or a check asked for at `index` past the `count` there are.
std::string NoInventoryGiven(std::string_view call);
std::string NoSuchInventoryEntry(std::size_t index, std::size_t count);
std::string NoSuchInventoryNote(std::size_t index, std::size_t count);
std::string NoDiagnosisGiven();
std::string NoSuchDiagnosisCheck(std::size_t index, std::size_t count);

}  // namespace portio::diagnostics
