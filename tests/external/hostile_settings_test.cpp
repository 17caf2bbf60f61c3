// Settings naming what they are not for: each is refused before anything
// reaches the port, with a message naming the setting, and the process never
// hangs nor dies by a signal. A trace line that cannot be written after the
// access is reported as such, and never torn.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "portio_internal/sim_port_file.hpp"
#include "portio_internal/unique_fd.hpp"
#include "probe_fixture.hpp"

namespace {

using lpt_test::ProcessResult;
using ::testing::HasSubstr;

// Notes whether anyone opens a file, from the moment it is made.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watching_(fd_.IsOpen() && ::inotify_add_watch(fd_.Get(), path.c_str(), IN_OPEN) >= 0) {}
  bool IsWatching() const { return watching_; }
  bool SawOpen() const {
    alignas(inotify_event) char events[4096];
    return ::read(fd_.Get(), events, sizeof events) > 0;
  }

 private:
  portio::UniqueFd fd_;
  bool watching_;
};

class HostileSettingsTest : public lpt_test::ProbeTest {
 protected:
  // How many writes reached the simulated port; none if it was never created.
  std::uint32_t PortWrites() const {
    if (!std::filesystem::exists(sim_file)) return 0;
    return portio::SimPortFile::Open(sim_file).WriteCount();
  }

  static void ExpectNoHangNoSignal(const ProcessResult& result) {
    EXPECT_FALSE(result.timed_out) << "the library hung";
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
  }
};

// A file of another user that anyone may write: the trace must not take it.
std::string OthersWorldWritableFile(const lpt_test::TempDir& dir) {
  if (::geteuid() != 0) return "/etc/passwd";  // root's, and never writable here
  const std::string path = dir.File("others");
  lpt_test::WriteFile(path, "");
  if (::chown(path.c_str(), 65534, 65534) != 0 || ::chmod(path.c_str(), 0666) != 0) return "";
  return path;
}

TEST_F(HostileSettingsTest, WhatCannotBeATraceIsRefusedBeforeThePort) {
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string fifo_with_reader = dir.File("fifo-read");
  ASSERT_EQ(::mkfifo(fifo_with_reader.c_str(), 0600), 0);
  const std::string folder = dir.File("folder");
  std::filesystem::create_directory(folder);
  const std::string link = dir.File("link");
  const std::string link_target = dir.File("target");
  lpt_test::WriteFile(link_target, "");
  ASSERT_EQ(::symlink(link_target.c_str(), link.c_str()), 0);
  const std::string others = OthersWorldWritableFile(dir);
  ASSERT_FALSE(others.empty());

  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> message_parts;
  } cases[] = {
      {"FIFO with no reader", fifo, {"named pipe (FIFO)"}},
      {"FIFO with a reader", fifo_with_reader, {"named pipe (FIFO)"}},
      {"/dev/full", "/dev/full", {"character device"}},
      {"/dev/null", "/dev/null", {"character device"}},
      {"a folder", folder, {"a folder"}},
      {"a symbolic link", link, {"symbolic link"}},
      {"a missing folder", dir.File("missing/trace"), {"no such file or device (ENOENT)"}},
      {"another user's world-writable file", others, {"belongs to another user"}},
  };
  // The reader keeps its end open for the whole table.
  const portio::UniqueFd reader(::open(fifo_with_reader.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader.IsOpen());

  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    for (const std::vector<std::string>& access : {std::vector<std::string>{"out", "0x378", "0x08"},
                                                   std::vector<std::string>{"in", "0x379"}}) {
      const ProcessResult result = Probe(access, {{"PORTIO_TRACE", test_case.path}});
      ExpectNoHangNoSignal(result);
      EXPECT_EQ(result.exit_status, 2) << "refused, not reached: " << result.err;
      EXPECT_THAT(result.err, HasSubstr("PORTIO_TRACE"));
      EXPECT_THAT(result.err, HasSubstr(test_case.path));
      for (const std::string& part : test_case.message_parts) {
        EXPECT_THAT(result.err, HasSubstr(part));
      }
    }
    EXPECT_EQ(PortWrites(), 0u) << "nothing reached the port";
  }
  EXPECT_EQ(lpt_test::ReadFile(link_target), "") << "nothing was written through the link";
  char byte;
  EXPECT_LE(::read(reader.Get(), &byte, 1), 0) << "nothing was written into the FIFO";
}

// The trace on the simulated port's own file would write its lines into the
// registers' file and leave it damaged for every later program: refused,
// whichever of the two is opened first, and the file stays a valid port.
TEST_F(HostileSettingsTest, ATraceOnTheSimulatedPortsFileIsRefused) {
  for (const bool made_before : {true, false}) {
    SCOPED_TRACE(made_before ? "the port's file made before" : "no file yet");
    std::filesystem::remove(sim_file);
    if (made_before) portio::SimPortFile::Open(sim_file);
    const ProcessResult result = Probe({"out", "0x378", "0x08"}, {{"PORTIO_TRACE", sim_file}});
    ExpectNoHangNoSignal(result);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_THAT(result.err, HasSubstr("PORTIO_TRACE"));
    EXPECT_THAT(result.err, HasSubstr("simulated port"));
    if (std::filesystem::exists(sim_file) && std::filesystem::file_size(sim_file) > 0) {
      EXPECT_EQ(std::filesystem::file_size(sim_file), portio::SimPortFile::kFileSize);
      EXPECT_EQ(portio::SimPortFile::Open(sim_file).Read(0x378), 0) << "nothing reached it";
    }
  }
}

// A device setting that names no ppdev device is refused before the name is
// opened: opening a serial line or a terminal already acts on it, and a FIFO
// would take the port's bytes.
TEST_F(HostileSettingsTest, ADeviceSettingThatIsNoPpdevDeviceIsNeverOpened) {
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = dir.File("file");
  lpt_test::WriteFile(file, "");
  const struct {
    const char* name;
    std::string node;
    const char* reason;
  } cases[] = {
      {"/dev/null", "/dev/null", "it is the device 1:3 of another driver"},
      {"/dev/tty", "/dev/tty", "it is the device 5:0 of another driver"},
      {"a serial line", "/dev/ttyS0", "it is the device 4:64 of another driver"},
      {"a FIFO", fifo, "it is a named pipe (FIFO), not a device"},
      {"a regular file", file, "it is a regular file, not a device"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    if (!std::filesystem::exists(test_case.node)) continue;  // no serial line here
    const bool own_file = test_case.node.starts_with(dir.Path().string());
    const OpenWatch watch(test_case.node);
    ASSERT_TRUE(!own_file || watch.IsWatching());

    const ProcessResult result =
        Probe({"out", "0x378", "0x08"},
              {{"PORTIO_BACKEND", "ppdev"}, {"PORTIO_PORT_0x378", test_case.node}});

    ExpectNoHangNoSignal(result);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    for (const std::string& part :
         {test_case.node + " is no ppdev parallel port", std::string(test_case.reason),
          std::string("PORTIO_PORT_0x378")}) {
      EXPECT_THAT(result.err, HasSubstr(part));
    }
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("modprobe")));
    if (own_file) {
      EXPECT_FALSE(watch.SawOpen()) << "the library opened it";
    }
  }
  EXPECT_EQ(lpt_test::ReadFile(file), "");
}

// The simulated port's file is taken only as a regular file of this user;
// a FIFO or a device of that name is refused unopened.
TEST_F(HostileSettingsTest, ASimFileThatIsNoFileOfTheUserIsNeverOpened) {
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.File("folder");
  std::filesystem::create_directory(folder);
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"a FIFO", fifo, "named pipe (FIFO)"},
      {"/dev/null", "/dev/null", "character device"},
      {"a folder", folder, "a folder"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const OpenWatch watch(test_case.path);
    const ProcessResult result =
        Probe({"out", "0x378", "0x08"}, {{"PORTIO_SIM_FILE", test_case.path}});
    ExpectNoHangNoSignal(result);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_THAT(result.err, HasSubstr(test_case.path));
    EXPECT_THAT(result.err, HasSubstr(test_case.reason));
    EXPECT_THAT(result.err, HasSubstr("PORTIO_SIM_FILE"));
    if (test_case.path != "/dev/null") {
      EXPECT_FALSE(watch.SawOpen()) << "the library opened it";
    }
  }
}

// Without XDG_RUNTIME_DIR the default file's folder in the temporary
// directory may be taken by another user first; it is refused, never used,
// and the message names a way past it that works.
TEST_F(HostileSettingsTest, ATakenDefaultFolderIsRefusedWithAWayPastIt) {
  const std::string folder = dir.File("portio-" + std::to_string(::geteuid()));
  const struct {
    const char* name;
    std::function<bool()> take;
    const char* reason;
  } cases[] = {
      {"a FIFO", [&] { return ::mkfifo(folder.c_str(), 0666) == 0; }, "named pipe"},
      {"another user's folder",
       [&] {
         // Only root can give a folder away; elsewhere a folder of one's own
         // is simply used.
         return ::geteuid() == 0 && ::mkdir(folder.c_str(), 0777) == 0 &&
                ::chown(folder.c_str(), 4242, 4242) == 0;
       },
       "belongs to another user"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    if (!test_case.take()) continue;
    const ProcessResult result =
        Probe({"out", "0x378", "0x08"},
              {{"PORTIO_SIM_FILE", ""}, {"TMPDIR", dir.Path().string()}, {"HOME", "/home/ana"}});
    ExpectNoHangNoSignal(result);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    for (const std::string& part : {folder, std::string(test_case.reason),
                                    std::string("PORTIO_SIM_FILE=/home/ana/.portio-sim")}) {
      EXPECT_THAT(result.err, HasSubstr(part));
    }
    std::filesystem::remove(folder);
  }
}

// The trace is one line short of the file-size limit: the next access writes
// the last line that fits, the one after it reaches the port but finds no room
// for its line. Neither kills the process nor leaves a piece of a line.
TEST_F(HostileSettingsTest, UnderAFileSizeLimitALineIsWholeOrMissingAndTheAccessWasMade) {
  const std::string trace = dir.File("trace");
  std::string earlier;
  for (int line = 0; line < 272; ++line) earlier += "out 0x378 0x01\n";  // 4080 bytes
  lpt_test::WriteFile(trace, earlier);

  const ProcessResult result =
      Probe({"--file-size-limit", "4096", "out", "0x378", "0x08", "out", "0x378", "0x0c"},
            {{"PORTIO_TRACE", trace}});

  ExpectNoHangNoSignal(result);
  EXPECT_EQ(result.exit_status, 3) << "the access reached the port: " << result.err;
  for (const char* part :
       {"PortOut reached the port: ", "The byte 0x0c was written to the port 0x378",
        "could not be recorded", trace.c_str(), "PORTIO_TRACE", "ulimit -f"}) {
    EXPECT_THAT(result.err, HasSubstr(part));
  }
  EXPECT_THAT(result.err, ::testing::Not(HasSubstr("PortOut failed")));
  EXPECT_EQ(lpt_test::ReadFile(trace), earlier + "out 0x378 0x08\n");
  EXPECT_EQ(portio::SimPortFile::Open(sim_file).Read(0x378), 0x0C) << "the second byte is there";
  EXPECT_EQ(PortWrites(), 2u);
}

// Several processes share one trace under a limit, so some of them race for
// the last room: every process ends normally and the file holds whole lines.
TEST_F(HostileSettingsTest, ProcessesRacingForTheLastRoomLeaveOnlyWholeLines) {
  const std::string trace = dir.File("trace");
  std::vector<std::string> arguments{"--file-size-limit", "2000"};
  for (int write = 0; write < 100; ++write) {
    arguments.insert(arguments.end(), {"out", "0x378", "0x5a"});
  }
  std::vector<ProcessResult> results(6);
  std::vector<std::thread> probes;
  for (ProcessResult& result : results) {
    probes.emplace_back([&] { result = Probe(arguments, {{"PORTIO_TRACE", trace}}); });
  }
  for (std::thread& probe : probes) probe.join();

  for (const ProcessResult& result : results) {
    ExpectNoHangNoSignal(result);
    EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 3) << result.err;
  }
  const std::string written = lpt_test::ReadFile(trace);
  EXPECT_LE(written.size(), 2000u);
  EXPECT_TRUE(std::regex_match(written, std::regex("(out 0x378 0x5a\n)*"))) << written;
}

}  // namespace
