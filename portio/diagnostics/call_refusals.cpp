#include "call_refusals.hpp"

#include "portio_internal/translation.hpp"

namespace portio::diagnostics {

std::string NoPortGiven() {
  return Tr("No port was given (NULL): open one first with portio_port_open.");
}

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

std::string GroundPin(unsigned pin) {
  return Format(Tr("Pin %s is a ground pin: the signals are on the pins 1 to 17."),
                {std::to_string(pin)});
}

std::string NoSuchPin(unsigned pin) {
  return Format(Tr("The connector has no pin %s: it has the pins 1 to 25, and the signals are on "
                   "the pins 1 to 17."),
                {std::to_string(pin)});
}

std::string NoSuchBackend(int backend) {
  return Format(Tr("There is no backend %s: they are PORTIO_BACKEND_DEFAULT, PORTIO_BACKEND_AUTO, "
                   "PORTIO_BACKEND_PPDEV, PORTIO_BACKEND_DIRECT and PORTIO_BACKEND_SIM."),
                {std::to_string(backend)});
}

std::string NoBackendNamed(std::string_view name, std::string_view names) {
  return Format(Tr("«%1$s» is no backend: they are %2$s."), {name, names});
}

std::string PinArraysMissing() {
  return Tr("The pins or their levels are missing (NULL).");
}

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

std::string WriteFlagsRefused(unsigned flags) {
  return Format(Tr("The write's flags (%s) are wrong: the only one is PORTIO_WRITE_NOWAIT. "
                   "Nothing was written."),
                {std::to_string(flags)});
}

std::string WaitPinCountRefused(std::size_t most) {
  return Format(Tr("Give from 1 to %s pins to wait for."), {std::to_string(most)});
}

std::string WaitLevelRefused(int level, unsigned pin) {
  return Format(Tr("The level %1$s of pin %2$s is not valid: it is 0, 1 or -1 (unknown)."),
                {std::to_string(level), std::to_string(pin)});
}

std::string WaitIntervalRefused() {
  return Tr("The interval between readings must be greater than zero (in nanoseconds).");
}

}  // namespace portio::diagnostics
