// PORTIO_TRACE naming what cannot be a trace: each is refused before anything
// reaches the port, with a message naming the setting, and the process never
// hangs nor dies by a signal. A line that cannot be written after the access
// is reported as such, and never torn.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "portio/sim_port_file.hpp"
#include "portio/unique_fd.hpp"
#include "probe_fixture.hpp"

namespace {

using lpt_test::ProcessResult;
using ::testing::HasSubstr;

class HostileTraceTest : public lpt_test::ProbeTest {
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

TEST_F(HostileTraceTest, WhatCannotBeATraceIsRefusedBeforeThePort) {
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
      {"FIFO with no reader", fifo, {"tubería con nombre (FIFO)"}},
      {"FIFO with a reader", fifo_with_reader, {"tubería con nombre (FIFO)"}},
      {"/dev/full", "/dev/full", {"dispositivo de caracteres"}},
      {"/dev/null", "/dev/null", {"dispositivo de caracteres"}},
      {"a folder", folder, {"una carpeta"}},
      {"a symbolic link", link, {"enlace simbólico"}},
      {"a missing folder", dir.File("missing/trace"), {"No such file or directory"}},
      {"another user's world-writable file", others, {"pertenece a otro usuario"}},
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

// The trace is one line short of the file-size limit: the next access writes
// the last line that fits, the one after it reaches the port but finds no room
// for its line. Neither kills the process nor leaves a piece of a line.
TEST_F(HostileTraceTest, UnderAFileSizeLimitALineIsWholeOrMissingAndTheAccessWasMade) {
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
       {"PortOut ha llegado al puerto", "El byte 0x0c se ha escrito en el puerto 0x378",
        "no se ha podido anotar", trace.c_str(), "PORTIO_TRACE", "ulimit -f"}) {
    EXPECT_THAT(result.err, HasSubstr(part));
  }
  EXPECT_THAT(result.err, ::testing::Not(HasSubstr("ha fallado")));
  EXPECT_EQ(lpt_test::ReadFile(trace), earlier + "out 0x378 0x08\n");
  EXPECT_EQ(portio::SimPortFile::Open(sim_file).Read(0x378), 0x0C) << "the second byte is there";
  EXPECT_EQ(PortWrites(), 2u);
}

// Several processes share one trace under a limit, so some of them race for
// the last room: every process ends normally and the file holds whole lines.
TEST_F(HostileTraceTest, ProcessesRacingForTheLastRoomLeaveOnlyWholeLines) {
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
