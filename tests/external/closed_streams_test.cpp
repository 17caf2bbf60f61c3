// Started with standard streams closed, the program's own output must not
// land in a file of the port library: the library keeps none of its files on
// descriptors 0, 1 or 2, whichever of them are free when it opens them.
#include <gtest/gtest.h>

#include <string>

#include "probe_fixture.hpp"

namespace {

using lpt_test::ProcessResult;

// The simulated port's file after one write of 0x5a to 0x378: the header
// ("LPTS", version 4, 512 bytes, three ports at 0x378, 0x278 and 0x3bc), one
// write counted, the byte in the first port's data register, one change
// counted on each of its lines 1, 3, 4 and 6, and "LPTS" again at the end.
std::string FileAfterOneWrite() {
  std::string bytes =
      std::string("LPTS\4\0\0\0\0\2\0\0\3\0\0\0\x78\3\x78\2\xbc\3\0\0\1\0\0\0\x5a", 29) +
      std::string(479, '\0') + "LPTS";
  for (const std::size_t bit : {1U, 3U, 4U, 6U}) {
    bytes[64 + 4 * bit] = '\1';
  }
  return bytes;
}
const std::string kFileAfterOneWrite = FileAfterOneWrite();

using ClosedStreamsTest = lpt_test::ProbeTest;

TEST_F(ClosedStreamsTest, TheLibraryFilesTakeNoneOfTheClosedStreams) {
  const char* const closings[] = {"<&-",      ">&-",      "2>&-",        "<&- >&-",
                                  "<&- 2>&-", ">&- 2>&-", "<&- >&- 2>&-"};
  for (const bool file_exists : {false, true}) {
    for (const char* closing : closings) {
      SCOPED_TRACE(std::string(closing) + (file_exists ? ", the file there" : ", a new file"));
      lpt_test::TempDir world;
      const std::string sim = world.File("sim");
      const std::string trace = world.File("trace");
      if (file_exists) {
        ASSERT_EQ(Probe({"in", "0x378"}, {{"PORTIO_SIM_FILE", sim}}).exit_status, 0);
      }
      // The probe prints the value read, and the refused write's message at
      // the end, both on its standard streams, which the shell has closed.
      const std::string command = std::string("exec \"$0\" \"$@\" ") + closing;
      const ProcessResult result = lpt_test::RunProcess(
          {"/bin/sh", "-c", command, PORT_PROBE_PATH, "out", "0x378", "0x5a", "in", "0x378", "out",
           "0x379", "1"},
          {{"PORTIO_BACKEND", "sim"}, {"PORTIO_SIM_FILE", sim}, {"PORTIO_TRACE", trace}},
          kTimeLimitMs);
      EXPECT_EQ(result.exit_status, 2) << "the write to the status register is refused";
      EXPECT_EQ(lpt_test::ReadFile(sim), kFileAfterOneWrite);
      EXPECT_EQ(lpt_test::ReadFile(trace), "out 0x378 0x5a\nin 0x378 0x5a\n");
    }
  }
}

}  // namespace
