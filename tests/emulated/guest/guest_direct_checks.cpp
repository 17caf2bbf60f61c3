/*
 * Reads 0x3bd by direct I/O in a child that has become an ordinary user, and requires one error
 * message that holds both reasons: no port at 0x3bc, and no right to reach it.
 */
#include "guest_direct_checks.hpp"

#include "guest_helpers.hpp"

namespace lpt_guest {

void CheckDirectIoTwoProblems(Tally& tally) {
  InChild(tally, "direct I/O as a user at an empty address", kOtherUser,
          {{"PORTIO_BACKEND", "direct"}}, [&](external::PortLibrary& port) {
            CheckMessage(tally, "both problems of direct I/O in one message",
                         FailureOf([&] { port.PortIn(Plus(kEmptyPort, 1)); }),
                         {"two problems", "1) There is no parallel port at the address 0x3bc",
                          "PORTIO_DIRECT_FORCE=0x3bc", "2) The system does not allow",
                          "CAP_SYS_RAWIO", "does not have it"});
          });
}

}  // namespace lpt_guest
