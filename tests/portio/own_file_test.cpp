// The files a setting names (the trace, the simulated port's file): each
// refusal names its real cause, and the fix that goes with it.
#include "portio_internal/own_file.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "message_with.hpp"
#include "portio_internal/port_error.hpp"
#include "temp_dir.hpp"

namespace {

// Tries to open paths that must be refused and checks the text and errno of each PortError against
// a table. The setting here supplies the words the messages are built with: what the file is for
// and the variable that names it. One row runs under a guard that takes away the process's free
// descriptors, and the guard must be gone before the results are checked.
constexpr portio::FileSetting kTrace{"trace file", "PORTIO_TRACE"};

// The process may open no more descriptors while this lives.
class NoFreeDescriptors {
 public:
  // dup gives the lowest free descriptor number, and the limit is one above the highest number
  // allowed. If dup gives 5, a limit of 5 leaves only 0 to 4, all in use, so the next open fails
  // with EMFILE while open files go on working.
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without privileges.
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(OwnFile, EachRefusalNamesItsCauseAndItsFix) {
  lpt_test::TempDir dir;
  const std::string ordinary = dir.File("trace");
  const std::string plain = dir.File("plain");
  // The file has to exist as a regular file: that makes "plain/trace" fail with ENOTDIR rather
  // than ENOENT.
  lpt_test::WriteFile(plain, "");
  const struct {
    const char* name;
    std::string path;
    bool without_descriptors;
    std::vector<std::string> parts;
    std::vector<std::string> absent;
    // Stays 0 for the kernel's files, which are refused by what they are and not by a failed call.
    int error = 0;  // the failed call's errno, where one failed
  } cases[] = {
      {"the process's status in /proc",
       "/proc/self/status",
       false,
       {"'/proc/self/status'", "PORTIO_TRACE", "it is a file of the kernel (/proc)",
        "Name another file with PORTIO_TRACE"},
       {"Haga sitio"}},
      // Owned by the user and writable: a trace line would rename the process.
      {"the process's name in /proc",
       "/proc/self/comm",
       false,
       {"'/proc/self/comm'", "it is a file of the kernel (/proc)"},
       {}},
      // Root's: the kernel's file is the cause, whoever runs the test.
      {"a file of the kernel's in /sys",
       "/sys/kernel/address_bits",
       false,
       {"'/sys/kernel/address_bits'", "it is a file of the kernel (/sys)"},
       {"otro usuario"}},
      {"a process that has used up its descriptors",
       ordinary,
       true,
       {"Cannot open '" + ordinary + "', the trace file (PORTIO_TRACE)",
        "this process has too many files open", "ulimit -n"},
       {"Name another file", "Too many open files"},
       EMFILE},
      {"a path through a regular file",
       plain + "/trace",
       false,
       {"Cannot use '" + plain + "/trace' as the trace file (PORTIO_TRACE)",
        "a part of the path is not a folder (ENOTDIR)", "Name another file with PORTIO_TRACE"},
       {},
       ENOTDIR},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const bool kernel_file =
        test_case.path.starts_with("/proc/") || test_case.path.starts_with("/sys/");
    // A kernel built without such a file would give another cause, so the row is left out with a
    // note instead of failing.
    if (kernel_file && ::access(test_case.path.c_str(), F_OK) != 0) {
      std::printf("%s: %s is not on this system's kernel\n", test_case.name,
                  test_case.path.c_str());
      continue;
    }
    std::string message;
    int error = 0;
    {
      // The optional lets one row alone run short of descriptors, and the block ends the shortage
      // before the checks and the later read of the file.
      std::optional<NoFreeDescriptors> shortage;
      if (test_case.without_descriptors) shortage.emplace();
      try {
        // If nothing is thrown, the message stays empty and the search for its parts fails, so an
        // accepted path does not pass unnoticed.
        portio::OpenOwnFile(test_case.path, O_RDWR | O_APPEND | O_CREAT, kTrace);
      } catch (const portio::PortError& failure) {
        message = failure.what();
        error = failure.Errno();
      }
    }
    EXPECT_THAT(message, lpt_test::MessageWith(test_case.parts, test_case.absent));
    EXPECT_EQ(error, test_case.error);
  }
  EXPECT_EQ(lpt_test::ReadFile(ordinary), "") << "nothing was created or written";
}

}  // namespace
