/*
 * Words the refusals of calls whose arguments, or whose port, cannot be used. Nothing here tests a
 * value: the caller has already decided to refuse, picks the matching function and passes the
 * offending value to be quoted. The functions share no state and return a string of their own.
 * Ranges, pin lists and constant names are mostly written out in the sentences, so a change to
 * what a caller accepts has to be made in the text too.
 */
#include "call_refusals.hpp"

#include "portio_internal/translation.hpp"

namespace portio::diagnostics {

std::string NoPortGiven() {
  return Tr("No port was given (NULL): open one first with portio_port_open.");
}

// The remedy has two steps because the child holds an inherited handle: it closes that one, then
// opens its own. SafeStateOfTheParent covers the same situation for the safe state.
std::string PortOfTheParent() {
  return Tr(
      "This port was opened in the parent process, before fork(): a child process cannot use "
      "it. Close it in the child and, if the child is to drive the port, open it there with "
      "portio_port_open.");
}

std::string NoSuchRegister(int reg) {
  return Format(Tr("There is no register %s: they are the data register (PORTIO_REGISTER_DATA, "
                   "0), the status register (PORTIO_REGISTER_STATUS, 1) and the control register "
                   "(PORTIO_REGISTER_CONTROL, 2)."),
                {std::to_string(reg)});
}

// For the pins 18 to 25, which exist but carry no signal. Pin 20 belongs here; 0 or 26 belongs to
// NoSuchPin.
std::string GroundPin(unsigned pin) {
  return Format(Tr("Pin %s is a ground pin: the signals are on the pins 1 to 17."),
                {std::to_string(pin)});
}

std::string NoSuchPin(unsigned pin) {
  return Format(Tr("The connector has no pin %s: it has the pins 1 to 25, and the signals are on "
                   "the pins 1 to 17."),
                {std::to_string(pin)});
}

// The backends are spelled out as the constants a caller of the C interface passes, since the
// refused value is a number. NoBackendNamed answers a name instead and takes its list from the
// caller.
std::string NoSuchBackend(int backend) {
  return Format(Tr("There is no backend %s: they are PORTIO_BACKEND_DEFAULT, PORTIO_BACKEND_AUTO, "
                   "PORTIO_BACKEND_PPDEV, PORTIO_BACKEND_DIRECT and PORTIO_BACKEND_SIM."),
                {std::to_string(backend)});
}

std::string NoBackendNamed(std::string_view name, std::string_view names) {
  return Format(Tr("'%1$s' is no backend: they are %2$s."), {name, names});
}

std::string PinArraysMissing() {
  return Tr("The pins or their levels are missing (NULL).");
}

// "Nothing was written" is a promise made for the caller: it holds only if all the pins are
// checked before the first store. The same goes for the other sentences here that end so. The
// twelve outputs listed leave 10, 11, 12, 13 and 15, the pins that BoardPinIsAnOutput gives to the
// board.
std::string InputPinNotWritten(unsigned pin, std::string_view name) {
  return Format(Tr("Pin %1$s (%2$s) is an input: the device connected sets it. The outputs are "
                   "the pins 1 to 9, 14, 16 and 17. Nothing was written."),
                {std::to_string(pin), name});
}

std::string PinGivenTwice(unsigned pin, std::string_view name) {
  return Format(Tr("Pin %1$s (%2$s) is given twice. Nothing was written."),
                {std::to_string(pin), name});
}

std::string NoSuchDirection(int direction) {
  return Format(Tr("There is no direction %s of the data lines: it is PORTIO_DATA_OUT (0) or "
                   "PORTIO_DATA_IN (1)."),
                {std::to_string(direction)});
}

// Quotes the whole flags value in decimal, not just the bits that were refused: a known flag
// combined with an unknown one shows as their sum.
std::string WriteFlagsRefused(unsigned flags) {
  return Format(Tr("The write's flags (%s) are wrong: the only one is PORTIO_WRITE_NOWAIT. "
                   "Nothing was written."),
                {std::to_string(flags)});
}

// The upper limit comes from the caller, unlike in WatchPinCountRefused, where 17 is part of the
// sentence.
std::string WaitPinCountRefused(std::size_t most) {
  return Format(Tr("Give from 1 to %s pins to wait for."), {std::to_string(most)});
}

// The level comes first and the pin second, both as numbers; swapping them would still compile and
// give a wrong sentence.
std::string WaitLevelRefused(int level, unsigned pin) {
  return Format(Tr("The level %1$s of pin %2$s is not valid: it is 0, 1 or -1 (unknown)."),
                {std::to_string(level), std::to_string(pin)});
}

std::string WaitIntervalRefused() {
  return Tr("The interval between readings must be greater than zero (in nanoseconds).");
}

std::string NoPinName(std::string_view names) {
  return Format(Tr("No pin name was given (NULL): the signal pins are %s, in any case."), {names});
}

std::string NoPinNamed(std::string_view name, std::string_view names) {
  return Format(Tr("'%s' is the name of no pin: the signal pins are %s, in any case."),
                {name, names});
}

// Zero is not negative, so a width of 0 does not fit this refusal. The signed type lets a negative
// width arrive here and be quoted as it was given.
std::string PulseWidthRefused(std::int64_t width_ns) {
  return Format(Tr("The pulse's width (%s ns) cannot be negative. Nothing was written."),
                {std::to_string(width_ns)});
}

std::string PulseFlagsRefused(unsigned flags) {
  return Format(Tr("The pulse's flags (%s) are not valid: they are PORTIO_PULSE_NOWAIT and "
                   "PORTIO_WRITE_NOWAIT. Nothing was written."),
                {std::to_string(flags)});
}

// The value is an int, not a byte, so that -1 can stand beside 0 to 255 and a wrong value such as
// 256 is quoted unchanged.
std::string RestValueRefused(int rest) {
  return Format(Tr("The rest value %s is not valid: it goes from 0 to 255, or -1 for the value "
                   "the register had. Nothing was written."),
                {std::to_string(rest)});
}

std::string PulseWithoutPins() {
  return Tr("Give at least one pin for the pulse. Nothing was written.");
}

std::string TrainWithoutPulses() {
  return Tr("A train has at least one pulse. Nothing was written.");
}

// The comparison is strict: a period of 1000 ns with a width of 1000 ns is refused too, as the
// line would have no time at rest between two pulses. The period is the first argument and fills
// the first %s.
std::string TrainPeriodRefused(std::int64_t period_ns, std::int64_t width_ns) {
  return Format(Tr("The train's period (%s ns) must be greater than the width of each pulse (%s "
                   "ns): otherwise a pulse would start before the one before it ends. Nothing "
                   "was written."),
                {std::to_string(period_ns), std::to_string(width_ns)});
}

std::string PulseGapRefused(std::int64_t gap_ns) {
  return Format(Tr("The least gap between pulses (%s ns) cannot be negative."),
                {std::to_string(gap_ns)});
}

std::string NoBoardGiven() {
  return Tr("No board given (NULL): open it first with portio_board_open.");
}

// Directions are named from the port's side, so what is an input there is what the board may
// drive.
std::string BoardPinIsAnOutput(unsigned pin) {
  return Format(Tr("Pin %s is an output of the port: the board drives the status pins 10, 11, "
                   "12, 13 and 15. Nothing was written."),
                {std::to_string(pin)});
}

std::string BoardOnTheSimulatedPortOnly(std::string_view way) {
  return Format(Tr("The board side drives the simulated port only, and the way asked for is %s: "
                   "a real port's input lines are set by what is wired to its connector. Ask for "
                   "the simulated port (PORTIO_BACKEND=sim, or the backend sim at the open)."),
                {way});
}

std::string SimulatedPortNotNamed(std::string_view name) {
  return Format(Tr("The simulated port has no port named %s: it has 0x378, 0x278 and 0x3bc."),
                {name});
}

std::string BoardPulseWithoutPins() {
  return Tr("Give at least one pin and one pulse.");
}

// One sentence for two causes, so it quotes no value. The period matters only for pulses that
// repeat; a single pulse can be refused only for its width.
std::string BoardPulseTimesRefused() {
  return Tr(
      "The width cannot be negative, and pulses that repeat need a period longer than their "
      "width.");
}

// Both is 3, the bits of rising (1) and falling (2) together; 0 and 4 are examples of values
// refused.
std::string WatchEdgeRefused(int edge) {
  return Format(Tr("The edge %s is none of rising (1), falling (2) and both (3)."),
                {std::to_string(edge)});
}

std::string WatchModeRefused(int mode) {
  return Format(Tr("The watch mode %s is none of auto, spin, interrupt and poll."),
                {std::to_string(mode)});
}

std::string WatchPinCountRefused() {
  return Tr("Give from 1 to 17 pins to watch.");
}

std::string WatchedPinGivenTwice(unsigned pin) {
  return Format(Tr("Pin %s is given twice."), {std::to_string(pin)});
}

// Whether a data line can be watched depends on the port's direction at that moment, not on the
// pin alone: the same pin is acceptable once control bit 5 has made the lines inputs.
std::string WatchedDataLineIsOutput(unsigned pin) {
  return Format(Tr("Pin %s is a data line, an output while the port's data lines "
                   "are not inputs (control bit 5): watch a status pin (10, 11, "
                   "12, 13, 15), or make the data lines inputs first."),
                {std::to_string(pin)});
}

std::string WatchTimesRefused() {
  return Tr("The interval and the debounce time cannot be negative.");
}

std::string WatchCpuRefused() {
  return Tr("A CPU is a number from 0.");
}

// Pin and edge must both match: pin 10 falling is refused in the interrupt mode just as pin 11
// rising is.
std::string InterruptOnlyOnAckRising() {
  return Tr(
      "The port's interrupt comes from the rising edge of pin 10 (ACK) "
      "alone: watch pin 10, rising, in the interrupt mode, or other pins "
      "and edges in the spin or poll mode.");
}

std::string WatchOrLevelsMissing() {
  return Tr("The watch and the levels' array cannot be NULL.");
}

std::string WatchOrEventMissing() {
  return Tr("The watch and the event cannot be NULL.");
}

// Two whole sentences rather than one with the register's name put in, because the ranges differ:
// 16 is a valid state for the data register but not for the control register. In both, -1 means
// leave the register alone.
std::string SafeStateRefused(bool data, int value) {
  return Format(data ? Tr("The data register's safe state (%s) is not valid: it goes from 0 to "
                          "255, or -1 to leave the register as it is.")
                     : Tr("The control register's safe state (%s) is not valid: it goes from 0 "
                          "to 15, or -1 to leave the register as it is."),
                {std::to_string(value)});
}

std::string SafeStateOfTheParent() {
  return Tr(
      "This port was opened in the parent process, before fork(): its safe state "
      "is the parent's. Open the port in the child with portio_port_open if the "
      "child is to drive it.");
}

// The name of the call is put in front because the sentence serves more than one function of the
// interface.
std::string NoInventoryGiven(std::string_view call) {
  return Format(Tr("%s: no inventory given (NULL): make it with portio_inventory_new."), {call});
}

std::string NoSuchInventoryEntry(std::size_t index, std::size_t count) {
  // The count, not the index, chooses singular or plural: index 5 with a count of 1 reads "no
  // entry 5 in an inventory of 1 entry".
  return Format(
      TrPlural("portio_inventory: there is no entry %1$s in an inventory of %2$s entry.",
               "portio_inventory: there is no entry %1$s in an inventory of %2$s entries.", count),
      {std::to_string(index), std::to_string(count)});
}

std::string NoSuchInventoryNote(std::size_t index, std::size_t count) {
  return Format(
      TrPlural("portio_inventory_note: there is no note %1$s in an inventory of %2$s note.",
               "portio_inventory_note: there is no note %1$s in an inventory of %2$s notes.",
               count),
      {std::to_string(index), std::to_string(count)});
}

std::string NoDiagnosisGiven() {
  return Tr("No diagnosis given (NULL): make it with portio_diagnose.");
}

// Says "from 0" because the count alone misleads: with 3 checks the valid indexes are 0 to 2, and
// 3 is already refused.
std::string NoSuchDiagnosisCheck(std::size_t index, std::size_t count) {
  return Format(TrPlural("The diagnosis has no check %1$s: it has %2$s check, from 0.",
                         "The diagnosis has no check %1$s: it has %2$s checks, from 0.", count),
                {std::to_string(index), std::to_string(count)});
}

}  // namespace portio::diagnostics
