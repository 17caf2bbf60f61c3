// The binding and the port library together, each case in a fresh process:
// the library is loaded only at the first call, its failures arrive as one
// error with a message, and the simulated port and the trace see every access.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "portio_internal/sim_port_file.hpp"
#include "probe_fixture.hpp"

namespace {

using lpt_test::ProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

using BindingTest = lpt_test::ProbeTest;

TEST_F(BindingTest, NothingIsLoadedBeforeTheFirstCall) {
  const ProcessResult result = Probe({"--loaded", "out", "0x378", "0x08"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "before: not loaded\nafter: loaded\n");
}

TEST_F(BindingTest, FailuresBecomeOneErrorThatNamesWhatFailedAndWhy) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::vector<std::string> message_parts;
  } cases[] = {
      {"missing library",
       {"--library", "libportio-missing.so.1", "out", "0x378", "1"},
       {},
       {"The port library 'libportio-missing.so.1' cannot be loaded: check that the program is "
        "installed completely.\ndlopen: libportio-missing.so.1: cannot open shared object file"}},
      {"library without PortIn",
       {"--library", LIBRARY_WITHOUT_PORT_IN_PATH, "in", "0x379"},
       {},
       {"has no routine 'PortIn'.\ndlsym: ", "undefined symbol"}},
      {"no port at the address",
       {"out", "0x400", "1"},
       {},
       {"PortOut failed: ", "There is no port at the address 0x400", "0x378", "0x278", "0x3bc"}},
      {"status register is read-only",
       {"out", "0x379", "1"},
       {},
       {"PortOut failed: ", "0x379", "read-only"}},
      {"the control register's direction bit",
       {"out", "0x37a", "0x24"},
       {},
       {"PortOut failed: ", "0x37a", "the bit 5", "inputs", "Write 0x04"}},
      {"unknown way to the port",
       {"in", "0x379"},
       {{"PORTIO_BACKEND", "parallel"}},
       {"PortIn failed: ", "'parallel'", "The values are", "sim"}},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const ProcessResult result = Probe(test_case.arguments, test_case.environment);
    EXPECT_EQ(result.exit_status, 2);
    for (const std::string& part : test_case.message_parts) {
      EXPECT_THAT(result.err, HasSubstr(part));
    }
  }
}

// A library without the status routines reports nothing, so its calls are
// done; one that flags a failure without words for it still fails the call.
TEST_F(BindingTest, ALibraryWithoutStatusRoutinesHasItsCallsCountedAsDone) {
  const struct {
    const char* name;
    const char* library;
    int exit_status;
    std::string out;
    std::string err;
  } cases[] = {
      {"PortOut and PortIn alone", LIBRARY_OF_TWO_ROUTINES_PATH, 0, "0x5a\n0x5a\n", ""},
      {"a failure flag without its words", LIBRARY_FAILING_WITHOUT_WORDS_PATH, 2, "",
       "PortOut failed; the port library did not say why.\n"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const ProcessResult result = Probe(
        {"--library", test_case.library, "out", "0x378", "0x5a", "in", "0x378", "in", "0x378"});
    EXPECT_EQ(result.exit_status, test_case.exit_status);
    EXPECT_EQ(result.out, test_case.out);
    EXPECT_EQ(result.err, test_case.err);
  }
}

// The binding's own sentences in the user's language; the loader's words
// follow on a line of their own, as the system gives them.
TEST_F(BindingTest, SpeaksEnglishInTheCLocaleAndSpanishFromTheCatalogue) {
  const char* const catalogues = std::getenv("PORTIO_LOCALEDIR");
  ASSERT_NE(catalogues, nullptr) << "the tests' environment names the build tree's catalogues";
  const struct {
    std::vector<std::string> arguments;
    std::string english;
    std::string spanish;
  } cases[] = {
      {{"--library", "libportio-missing.so.1", "out", "0x378", "1"},
       "The port library 'libportio-missing.so.1' cannot be loaded: check that the program is "
       "installed completely.\ndlopen: ",
       "No se puede cargar la biblioteca de puertos «libportio-missing.so.1»: compruebe que el "
       "programa está instalado completo.\ndlopen: "},
      {{"--library", LIBRARY_WITHOUT_PORT_IN_PATH, "in", "0x379"},
       std::string("The library '") + LIBRARY_WITHOUT_PORT_IN_PATH +
           "' has no routine 'PortIn'.\ndlsym: ",
       std::string("La biblioteca «") + LIBRARY_WITHOUT_PORT_IN_PATH +
           "» no contiene la rutina «PortIn».\ndlsym: "},
      {{"--library", LIBRARY_FAILING_WITHOUT_WORDS_PATH, "out", "0x378", "1"},
       "PortOut failed; the port library did not say why.\n",
       "PortOut ha fallado; la biblioteca de puertos no ha dicho por qué.\n"},
      {{"out", "0x379", "1"}, "PortOut failed: ", "PortOut ha fallado: "},
  };
  for (const auto& c : cases) {
    for (const bool spanish : {false, true}) {
      SCOPED_TRACE(c.english + (spanish ? " (es)" : ""));
      std::map<std::string, std::string> environment{{"PORTIO_LOCALEDIR", catalogues}};
      if (spanish) {
        // No Spanish locale need be installed: LANGUAGE picks the catalogue.
        environment["LC_ALL"] = "C.UTF-8";
        environment["LANGUAGE"] = "es";
      }
      const ProcessResult result = Probe(c.arguments, environment);
      EXPECT_EQ(result.exit_status, 2);
      const std::string& expected = spanish ? c.spanish : c.english;
      EXPECT_EQ(result.err.substr(0, expected.size()), expected) << result.err;
    }
  }
}

// The library refuses it before it asks for any way to the port, so on a real
// port nothing is opened, claimed or granted for a write the port cannot take.
TEST_F(BindingTest, EveryWayToARealPortRefusesAStatusRegisterWriteFirst) {
  for (const char* backend : {"ppdev", "direct", "auto"}) {
    SCOPED_TRACE(backend);
    const ProcessResult result = Probe({"out", "0x279", "1"}, {{"PORTIO_BACKEND", backend}});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(result.err, HasSubstr("The status register 0x279 is read-only"));
    EXPECT_THAT(result.err, Not(HasSubstr("/dev/parport")));
    EXPECT_THAT(result.err, Not(HasSubstr("ioperm")));
  }
}

TEST_F(BindingTest, WritesLandInTheSharedFileAndTheStatusSetFromOutsideIsRead) {
  ASSERT_EQ(Probe({"out", "0x378", "0x08"}).exit_status, 0);
  {
    portio::SimPortFile outside = portio::SimPortFile::Open(sim_file);
    EXPECT_EQ(outside.Read(0x378), 0x08);
    outside.Write(0x279, 0x78);
  }

  const ProcessResult result =
      Probe({"in", "0x279", "out", "0x27a", "0x0c", "in", "0x27a", "in", "0x378"});

  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "0x78\n0x0c\n0x08\n");
  EXPECT_EQ(portio::SimPortFile::Open(sim_file).Read(0x27A), 0x0C);
}

// The control register gives its four pin bits alone, as on ppdev, whatever
// else the file holds; they read back what was written.
TEST_F(BindingTest, TheControlRegisterReadsItsFourPinBitsOnly) {
  ASSERT_EQ(Probe({"out", "0x37a", "0x0b"}).exit_status, 0);
  portio::SimPortFile::Open(sim_file).Write(0x27A, 0xF5);

  const ProcessResult result = Probe({"in", "0x37a", "in", "0x27a"});

  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "0x0b\n0x05\n");
}

TEST_F(BindingTest, TheTraceHoldsOneExactLinePerAccessInOrder) {
  const std::string trace = dir.File("trace");

  const ProcessResult first =
      Probe({"out", "0x378", "0x08", "in", "0x379"}, {{"PORTIO_TRACE", trace}});
  const ProcessResult second =
      Probe({"out", "0x3bc", "0xff", "out", "0x3bd", "1", "out", "0x278", "0"},
            {{"PORTIO_TRACE", trace}});

  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(second.exit_status, 2) << "the write to a status register fails";
  // The second run appends to the first one's lines.
  EXPECT_EQ(lpt_test::ReadFile(trace),
            "out 0x378 0x08\n"
            "in 0x379 0x00\n"
            "out 0x3bc 0xff\n");
  struct stat status {};
  ASSERT_EQ(::stat(trace.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(BindingTest, PathsThroughSymbolicLinksAreRefused) {
  const std::string target = dir.File("target");
  lpt_test::WriteFile(target, "");
  const std::string link = dir.File("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  const ProcessResult sim = Probe({"out", "0x378", "1"}, {{"PORTIO_SIM_FILE", link}});
  const ProcessResult trace = Probe({"out", "0x378", "1"}, {{"PORTIO_TRACE", link}});

  EXPECT_EQ(sim.exit_status, 2);
  EXPECT_THAT(sim.err, HasSubstr("symbolic link"));
  EXPECT_THAT(sim.err, HasSubstr("PORTIO_SIM_FILE"));
  EXPECT_EQ(trace.exit_status, 2);
  EXPECT_THAT(trace.err, HasSubstr("symbolic link"));
  EXPECT_THAT(trace.err, HasSubstr("PORTIO_TRACE"));
  EXPECT_EQ(lpt_test::ReadFile(target), "") << "nothing was written through the link";
}

TEST_F(BindingTest, ACorruptSimFileIsRefusedAndLeftAsItIs) {
  lpt_test::WriteFile(sim_file, std::string(512, 'x'));

  const ProcessResult result = Probe({"out", "0x378", "1"});

  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(result.err, HasSubstr("is no simulated port's file"));
  EXPECT_THAT(result.err, HasSubstr(sim_file));
  EXPECT_EQ(lpt_test::ReadFile(sim_file), std::string(512, 'x'));
}

// The window adds its way to the simulated port after a failure that
// another way gets past; the binding tells which failures those are by
// the library's kind of them, not by its words.
TEST_F(BindingTest, AFailureToReachThePortSaysSoAndOthersDoNot) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    const char* unreached;  // the probe's line, or nullptr for none
  } cases[] = {
      {"no port at the address", {"out", "0x400", "1"}, {}, "unreached: no port\n"},
      {"a wrong value", {"out", "0x379", "1"}, {}, nullptr},
      {"a wrong setting", {"in", "0x379"}, {{"PORTIO_BACKEND", "parallel"}}, nullptr},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const ProcessResult result = Probe(test_case.arguments, test_case.environment);
    EXPECT_EQ(result.exit_status, 2);
    if (test_case.unreached != nullptr) {
      EXPECT_THAT(result.err, ::testing::EndsWith(test_case.unreached));
    } else {
      EXPECT_THAT(result.err, Not(HasSubstr("unreached:")));
    }
  }
}

}  // namespace
