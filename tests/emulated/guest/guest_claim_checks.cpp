#include "guest_claim_checks.hpp"

#include <signal.h>
#include <sys/io.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "guest_helpers.hpp"
#include "temp_dir.hpp"

namespace lpt_guest {
namespace {

using lpt_test::ReadFile;

const Environment kPpdev{{"PORTIO_BACKEND", "ppdev"}};
const Environment kDirect{{"PORTIO_BACKEND", "direct"}};
constexpr const char* kDevices = "/proc/sys/dev/parport/parport1/devices";

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// Another process that claims a port through ppdev, as a user in group lp,
// and holds it until this object goes or Release ends it.
class HeldPort {
 public:
  explicit HeldPort(std::int16_t base) {
    int ready[2];
    if (::pipe(ready) != 0) {
      return;
    }
    std::fflush(stdout);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      char claimed = 0;
      try {
        Prepare(kLpUser, kPpdev);
        external::PortLibrary library;  // holds the port as long as it is loaded
        library.PortIn(Plus(base, 1));
        claimed = 1;
        (void)!::write(ready[1], &claimed, 1);
        for (;;) {
          ::pause();  // until Release ends the process, and its exit lets go of the port
        }
      } catch (const std::exception& error) {
        std::printf("  holder: %s\n", error.what());
      }
      std::fflush(stdout);
      (void)!::write(ready[1], &claimed, 1);
      ::_exit(1);
    }
    ::close(ready[1]);
    char claimed = 0;
    held_ = pid_ > 0 && ::read(ready[0], &claimed, 1) == 1 && claimed == 1;
    ::close(ready[0]);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  ~HeldPort() { Release(); }

  bool Held() const { return held_; }
  void Release() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace

void CheckControlRegisterAcrossClaim(Tally& tally) {
  // The whole register, read with inb as root: the library gives only the
  // four pin bits, and the claim's interrupt-enable bit is what is measured
  // here too. Bits 6 and 7 are not the port's: the emulated chip reads them
  // as 1.
  const auto measure = [&](const std::string& when, unsigned expected, bool write_first) {
    std::string why;
    const bool ran = RunChild(
        [&] {
          const unsigned short control = static_cast<unsigned short>(kFirstPort + 2);
          if (::ioperm(control, 1, 1) != 0) {
            throw std::runtime_error("ioperm refused");
          }
          if (write_first) {
            ::outb(0x06, control);  // auto-feed and init: a value the claim does not use
          }
          const unsigned read = ::inb(control);
          std::printf("measured: control register %s: %s\n", when.c_str(), Hex(read).c_str());
          tally.Check((read & 0x3Fu) == expected,
                      "control register " + when + " is " + Hex(expected), "read " + Hex(read));
        },
        why);
    if (!ran) {
      tally.Fail("control register " + when, why);
    }
  };
  measure("before the claim", 0x06, true);
  {
    HeldPort held(kFirstPort);
    tally.Check(held.Held(), "a ppdev program claims the port");
    // Init and select-in set, interrupts on (the port has irq 7); strobe,
    // auto-feed and reverse direction off.
    measure("after the claim", 0x1C, false);
  }
  measure("after the release", 0x1C, false);
}

void CheckBesideIdlePrinterDriver(Tally& tally) {
  std::fflush(stdout);
  const int loaded = std::system("insmod /lib/modules/lp.ko");
  if (!tally.Check(loaded == 0 && Exists(std::string(kDevices) + "/lp"),
                   "lp is loaded and registered on parport1", "insmod lp.ko failed")) {
    return;
  }
  std::printf("measured: %s/active with lp idle: %s", kDevices,
              ReadFile(std::string(kDevices) + "/active").c_str());

  InChild(tally, "ppdev beside an idle lp", kLpUser, kPpdev, [&](external::PortLibrary& port) {
    for (const unsigned value : {0x55u, 0xAAu}) {
      port.PortOut(kFirstPort, static_cast<std::uint8_t>(value));
      const unsigned read = port.PortIn(kFirstPort);
      tally.Check(read == value, "data byte " + Hex(value) + " reads back beside lp",
                  "read " + Hex(read));
    }
    const std::string active = ReadFile(std::string(kDevices) + "/active");
    tally.Check(active == "ppdev1\n" && Exists(std::string(kDevices) + "/lp"),
                "the port is claimed shared: lp stays registered, ppdev1 holds it",
                "active: " + active);
  });
  InChild(tally, "auto beside an idle lp", kLpUser, {}, [&](external::PortLibrary& port) {
    const unsigned status = port.PortIn(Plus(kFirstPort, 1));
    tally.Check(status == kIdleStatus, "auto reads the status beside lp", "read " + Hex(status));
  });

  {
    HeldPort held(kFirstPort);
    tally.Check(held.Held(), "a first program holds the port beside lp");
    InChild(tally, "a second program beside lp", kLpUser, kPpdev, [&](external::PortLibrary& port) {
      ::alarm(10);  // a claim that waited would end the child here
      const auto start = std::chrono::steady_clock::now();
      const std::string message = FailureOf([&] { port.PortOut(kFirstPort, 0x01); });
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      std::printf("measured: the second program was refused after %lld ms\n",
                  static_cast<long long>(waited.count()));
      CheckMessage(tally, "a second program is refused with the holder named", message,
                   {"/dev/parport1", "it is busy", "'ppdev1' has it at this moment",
                    "fuser -v /dev/parport1"});
      tally.Check(waited.count() < 2000, "the refusal comes at once",
                  std::to_string(waited.count()) + " ms");
    });
  }

  std::fflush(stdout);
  tally.Check(std::system("rmmod lp") == 0, "lp is unloaded again");
}

void CheckMappedPortReachedTwice(Tally& tally) {
  InChild(tally, "a mapped port reached again at its own address", kLpUser,
          {{"PORTIO_BACKEND", "ppdev"}, {"PORTIO_PORT_0x3BC", "/dev/parport1"}},
          [&](external::PortLibrary& port) {
            port.PortOut(kEmptyPort, 0x0F);
            CheckMessage(tally, "the second address of one device is this process's",
                         FailureOf([&] { port.PortOut(kFirstPort, 0x01); }),
                         {"This same program uses /dev/parport1 already", "0x3bc",
                          "PORTIO_PORT_0x3bc=/dev/parport1"});
          });
}

}  // namespace lpt_guest
