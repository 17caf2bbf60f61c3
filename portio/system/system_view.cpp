/*
 * Fills a SystemView with the answers of the running machine, leaving the tree and the environment
 * at their defaults. The probes are stored as functions and run only when called.
 */
#include "system_view.hpp"

#include <cerrno>

#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_io_instructions.hpp"
#include "portio_internal/sim_port_file.hpp"

namespace portio {

SystemView MachineView(std::function<std::string(const DeviceOrigin& device)> try_claim) {
  SystemView view;
  view.user = ProcessUser(view.tree);
  view.sim_file = SimPortFile::SettingPath();
  view.sim_problem = [] { return SimPortFile::ProblemOfConfigured(); };
  view.has_port_io = PORTIO_HAS_PORT_IO != 0;
  view.probe_ioperm = [](std::uint16_t base) {
#if PORTIO_HAS_PORT_IO
    // A grant would stay with the calling thread, so it is given back at once.
    if (::ioperm(base, kRegisterCount, 1) != 0) {
      return errno;
    }
    ::ioperm(base, kRegisterCount, 0);
    return 0;
#else
    static_cast<void>(base);
    return ENOSYS;
#endif
  };
  view.try_claim = std::move(try_claim);
  return view;
}

}  // namespace portio
