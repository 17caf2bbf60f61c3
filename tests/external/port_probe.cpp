// Drives the port library through the real binding, the way the program
// does, from a fresh process with the environment the test gives it.
//   port_probe [--library NAME] [--loaded] [--file-size-limit BYTES]
//              out ADDRESS VALUE | in ADDRESS ...
// Prints each value read ("0x78"), and with --loaded whether the port library
// was mapped before the first call and after the last. A binding error goes
// to stderr with exit status 2, or 3 when the access had reached the port,
// and a line "unreached: no port" (not allowed, held) when it says why the
// port was not reached.
#include <link.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "external/binding_error.hpp"
#include "external/port_library.hpp"
#include "l10n/user_locale.hpp"

namespace {

bool PortLibraryIsMapped() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (std::strstr(info->dlpi_name, "libportio") != nullptr) {
          *static_cast<bool*>(data) = true;
        }
        return 0;
      },
      &found);
  return found;
}

long Number(const char* text) {
  return std::strtol(text, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's toolkit does at its start: messages in the user's language.
  l10n::UseUserLocale();
  std::string library_name = external::kPortLibraryName;
  bool report_loaded = false;
  int argument = 1;
  for (; argument < argc; ++argument) {
    const std::string_view option = argv[argument];
    if (option == "--library" && argument + 1 < argc) {
      library_name = argv[++argument];
    } else if (option == "--loaded") {
      report_loaded = true;
    } else if (option == "--file-size-limit" && argument + 1 < argc) {
      const auto bytes = static_cast<rlim_t>(Number(argv[++argument]));
      const rlimit limit{bytes, bytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::perror("setrlimit");
        return 64;
      }
    } else {
      break;
    }
  }

  external::PortLibrary library(library_name);
  if (report_loaded) {
    std::printf("before: %s\n", PortLibraryIsMapped() ? "loaded" : "not loaded");
  }
  try {
    while (argument < argc) {
      const std::string_view verb = argv[argument++];
      if (verb == "out" && argument + 1 < argc) {
        library.PortOut(static_cast<std::int16_t>(Number(argv[argument])),
                        static_cast<std::uint8_t>(Number(argv[argument + 1])));
        argument += 2;
      } else if (verb == "in" && argument < argc) {
        const unsigned value = library.PortIn(static_cast<std::int16_t>(Number(argv[argument++])));
        std::printf("0x%02x\n", value);
      } else {
        std::fprintf(stderr,
                     "usage: port_probe [--library NAME] [--loaded] [--file-size-limit BYTES] "
                     "(out ADDRESS VALUE | in ADDRESS)...\n");
        return 64;
      }
    }
  } catch (const external::BindingError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    using Unreached = panel::PortAccessError::Unreached;
    switch (error.WhyUnreached()) {
      case Unreached::kNoPort:
        std::fprintf(stderr, "unreached: no port\n");
        break;
      case Unreached::kNotAllowed:
        std::fprintf(stderr, "unreached: not allowed\n");
        break;
      case Unreached::kHeld:
        std::fprintf(stderr, "unreached: held\n");
        break;
      case Unreached::kNotSaid:
        break;
    }
    return error.ReachedPort() ? 3 : 2;
  }
  if (report_loaded) {
    std::printf("after: %s\n", PortLibraryIsMapped() ? "loaded" : "not loaded");
  }
  return 0;
}
