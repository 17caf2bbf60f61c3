// lptctl on the simulated port, one row per command line: what it prints,
// how it ends, and exactly which accesses reached the port (the trace).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "portio_internal/sim_port_file.hpp"
#include "subprocess.hpp"
#include "temp_dir.hpp"

namespace {

// The registers of 0x378 before the command runs.
constexpr std::uint8_t kData = 0x5a;
// Status: ACK, PAPER-OUT, SELECT, ERROR high; BUSY high too (bit 7 clear, inverted).
constexpr std::uint8_t kStatus = 0x78;
// Control: every pin low (STROBE, AUTOFD and SELECT-IN are inverted).
constexpr std::uint8_t kControl = 0x0b;

// One command line with everything it must cause. Rows are filled by position, so a new field or a
// new order of fields changes what the existing rows mean.
struct Case {
  const char* name;
  std::vector<std::string> arguments;
  const char* input;  // fed to standard input, or nullptr
  std::string out;
  // The start of standard error, so a row may stop before the end of a long message. Left empty,
  // it asks for no error output at all.
  std::string err_start;
  int status;
  // The expected accesses, one per line: "out" or "in", the register's address and the byte. It is
  // compared whole, so an extra read fails the row as much as a wrong write.
  std::string trace;
};

// The first line of the help, also the start of the English text that follows a usage error. Both
// uses compare it to the letter, its line end included.
const char* const kUsageLine =
    "Usage: lptctl [-p PORT] [--backend auto|ppdev|direct|sim] COMMAND [ARGUMENTS]\n";

// Runs lptctl on a fresh simulated port holding kData, kStatus and kControl;
// input, when given, is fed to standard input through a pipe.
lpt_test::ProcessResult RunOnSim(const Case& c, std::string& trace,
                                 const std::string* input = nullptr) {
  // The string argument wins over the row's own input. It exists because a C string ends at its
  // first null character, while a std::string can carry one to the command.
  const std::string given = input != nullptr ? *input : c.input != nullptr ? c.input : "";
  // A new directory for each run keeps the registers and the trace of one row from reaching the
  // next.
  const lpt_test::TempDir dir;
  const std::string sim = dir.File("sim");
  {
    // The inner block ends the life of this object before lptctl starts on the same file. These
    // three writes are the test's own preparation and appear in no expected trace.
    portio::SimPortFile port = portio::SimPortFile::Open(sim);
    port.Write(0x378, kData);
    port.Write(0x379, kStatus);
    port.Write(0x37a, kControl);
  }
  std::vector<std::string> command{LPTCTL};
  command.insert(command.end(), c.arguments.begin(), c.arguments.end());
  // The environment chooses the simulated port, but it is only a default: rows that give --backend
  // ppdev or direct are answered for that backend.
  std::map<std::string, std::string> environment{
      {"PORTIO_BACKEND", "sim"}, {"PORTIO_SIM_FILE", sim}, {"PORTIO_TRACE", dir.File("trace")}};
  // The test is for a null pointer, not for empty text: an input of no bytes would still go
  // through the pipe, while a row without input runs lptctl directly.
  if (c.input != nullptr || input != nullptr) {
    lpt_test::WriteFile(dir.File("input"), given);
    // The shell feeds the file through a pipe, as a script that streams would.
    std::string line = "cat \"$INPUT\" | exec";
    // Single quotes keep the shell from splitting or expanding an argument. This holds only for
    // arguments that have no single quote of their own, which is true of the rows that use input.
    for (const std::string& argument : command) {
      line += " '" + argument + "'";
    }
    // The shell reads the path from this variable, so the directory's name never becomes part of
    // the command text.
    environment["INPUT"] = dir.File("input");
    // A pipeline ends with the status of its last command, here lptctl put in place by exec, so
    // the rows can expect the same statuses with a pipe as without one.
    command = {"/bin/sh", "-c", line};
  }
  lpt_test::ProcessResult result = lpt_test::RunProcess(command, environment);
  // Read once the process has ended, when the trace is complete, and before the temporary
  // directory goes out of scope.
  trace = lpt_test::ReadFile(dir.File("trace"));
  return result;
}

// Runs one row and compares status, output, error text and trace. The checks are not fatal, so a
// single run reports each thing that differs and the rows after it still run.
void Expect(const Case& c, const std::string* input = nullptr) {
  std::string trace;
  const lpt_test::ProcessResult result = RunOnSim(c, trace, input);
  EXPECT_EQ(result.exit_status, c.status) << c.name << "\n" << result.err;
  EXPECT_EQ(result.out, c.out) << c.name;
  // Cuts the real message to the length of the expected start. A message shorter than that start
  // stays as it is and fails the comparison.
  EXPECT_EQ(result.err.substr(0, c.err_start.size()), c.err_start) << c.name;
  // An empty start matches any text, so without this check a row that expects silence would also
  // accept an unexpected error message.
  if (c.err_start.empty()) {
    EXPECT_EQ(result.err, "") << c.name;
  }
  EXPECT_EQ(trace, c.trace) << c.name;
}

TEST(LptctlOnSim, EachCommandPrintsWritesAndEndsAsAsked) {
  // Registers are read in the order in which the pins first need them: pin1 is in control, pin2 in
  // data and pin10 in status, hence 0x37a, 0x378, 0x379 for "get pins". Setting a level reads the
  // register and writes it back even when nothing changes: pin1=0 finds 0x0b and writes 0x0b. A
  // pulse with --rest needs no read, as it already knows the byte to end on. A bad line of "set -"
  // ends with status 1 and leaves the earlier writes made.
  const Case cases[] = {
      {"set hex", {"set", "0xa5"}, nullptr, "", "", 0, "out 0x378 0xa5\n"},
      {"set decimal", {"set", "90"}, nullptr, "", "", 0, "out 0x378 0x5a\n"},
      {"set binary", {"set", "0b00000001"}, nullptr, "", "", 0, "out 0x378 0x01\n"},
      {"set 255", {"set", "255"}, nullptr, "", "", 0, "out 0x378 0xff\n"},
      {"port by hex", {"-p", "0x278", "set", "7"}, nullptr, "", "", 0, "out 0x278 0x07\n"},
      {"port by decimal", {"-p", "632", "set", "7"}, nullptr, "", "", 0, "out 0x278 0x07\n"},
      {"port after the command",
       {"set", "7", "--port=0x3bc"},
       nullptr,
       "",
       "",
       0,
       "out 0x3bc 0x07\n"},
      {"get data", {"get", "data"}, nullptr, "data=0x5a\n", "", 0, "in 0x378 0x5a\n"},
      {"get all three",
       {"get"},
       nullptr,
       "data=0x5a\nstatus=0x78\ncontrol=0x0b\n",
       "",
       0,
       "in 0x378 0x5a\nin 0x379 0x78\nin 0x37a 0x0b\n"},
      {"get numeric", {"get", "status", "--numeric"}, nullptr, "120\n", "", 0, "in 0x379 0x78\n"},
      {"get pins",
       {"get", "pins"},
       nullptr,
       "pin1=0\tSTROBE\npin2=0\tD0\npin3=1\tD1\npin4=0\tD2\npin5=1\tD3\npin6=1\tD4\npin7=0\tD5\n"
       "pin8=1\tD6\npin9=0\tD7\npin10=1\tACK\npin11=1\tBUSY\npin12=1\tPAPER-OUT\n"
       "pin13=1\tSELECT\npin14=0\tAUTOFD\npin15=1\tERROR\npin16=0\tINIT\npin17=0\tSELECT-IN\n",
       "",
       0,
       "in 0x37a 0x0b\nin 0x378 0x5a\nin 0x379 0x78\n"},
      // 0x5a with D0 high and D6 low; control 0x0b with AUTOFD high (bit 1
      // inverted, so cleared) and INIT high (bit 2 set).
      {"set pins by level",
       {"set", "pin2=1", "pin8=0", "pin14=1", "pin16=1"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nout 0x378 0x1b\nin 0x37a 0x0b\nout 0x37a 0x0d\n"},
      {"set a control pin alone",
       {"set", "pin1=0"},
       nullptr,
       "",
       "",
       0,
       "in 0x37a 0x0b\nout 0x37a 0x0b\n"},
      {"set - streams",
       {"set", "-"},
       "1\n 0x02 \n\n255\r\n",
       "",
       "",
       0,
       "out 0x378 0x01\nout 0x378 0x02\nout 0x378 0xff\n"},
      {"set - stops at a bad line",
       {"set", "-"},
       "1\n300\n2\n",
       "",
       "lptctl: line 2 of standard input: the value '300' does not fit in a byte",
       1,
       "out 0x378 0x01\n"},
      {"pulse returns to what was there",
       {"pulse", "0xff", "--width", "1ms"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nout 0x378 0xff\nout 0x378 0x5a\n"},
      {"pulse with a rest value",
       {"pulse", "0xff", "--width=500us", "--rest", "0"},
       nullptr,
       "",
       "",
       0,
       "out 0x378 0xff\nout 0x378 0x00\n"},
      {"get single pins like get pins",
       {"get", "pin11", "pin15", "pin2"},
       nullptr,
       "pin11=1\tBUSY\npin15=1\tERROR\npin2=0\tD0\n",
       "",
       0,
       "in 0x379 0x78\nin 0x378 0x5a\n"},
      {"get pins numeric names each pin",
       {"get", "pin1", "pin10", "--numeric"},
       nullptr,
       "1\t0\n10\t1\n",
       "",
       0,
       "in 0x37a 0x0b\nin 0x379 0x78\n"},
      {"set the control register", {"set", "control=0x04"}, nullptr, "", "", 0, "out 0x37a 0x04\n"},
      {"set data and control by name",
       {"set", "data=0x55", "control=0b0001"},
       nullptr,
       "",
       "",
       0,
       "out 0x378 0x55\nout 0x37a 0x01\n"},
      {"control bits 4-7 refused by the library",
       {"set", "control=0x10"},
       nullptr,
       "",
       "lptctl: The byte 0x10 is not written to the control register 0x37a",
       2,
       ""},
      // STROBE high for the pulse: bit 0 of control cleared (the pin is
      // inverted), then back to 0x0b.
      // A pin pulse reads its registers twice: for the safe state lptctl
      // asks first, and as the pulse starts.
      {"STROBE pulse",
       {"pulse", "pin1=1", "--width", "1ms"},
       nullptr,
       "",
       "",
       0,
       "in 0x37a 0x0b\nin 0x37a 0x0b\nout 0x37a 0x0a\nout 0x37a 0x0b\n"},
      {"data and control pins pulsed at once",
       {"pulse", "pin2=1", "pin16=1", "--width=0.5ms"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nin 0x37a 0x0b\nin 0x378 0x5a\nin 0x37a 0x0b\nout 0x378 0x5b\nout 0x37a "
       "0x0f\nout 0x378 0x5a\n"
       "out 0x37a 0x0b\n"},
      {"a train of three",
       {"pulse", "0x01", "--width", "1ms", "--repeat", "3", "--every", "2ms", "--rest=0"},
       nullptr,
       "",
       "",
       0,
       "out 0x378 0x01\nout 0x378 0x00\nout 0x378 0x01\nout 0x378 0x00\nout 0x378 0x01\n"
       "out 0x378 0x00\n"},
      // The lines changed nothing: a note, and the pulse still made.
      {"a pulse equal to its rest",
       {"pulse", "0x5a", "--width", "1ms"},
       nullptr,
       "",
       "lptctl: note: the pulse equals its rest value",
       0,
       "in 0x378 0x5a\nout 0x378 0x5a\nout 0x378 0x5a\n"},
      {"a pin pulse to the level it has",
       {"pulse", "pin1=0", "--width", "1ms"},
       nullptr,
       "",
       "lptctl: note: the pulse equals its rest value",
       0,
       "in 0x37a 0x0b\nin 0x37a 0x0b\nout 0x37a 0x0b\nout 0x37a 0x0b\n"},
      {"a pulse of no width",
       {"pulse", "1", "--width", "0"},
       nullptr,
       "",
       "lptctl: --width cannot be 0: the shortest pulse is 1 ns (0.001us).",
       2,
       ""},
      {"options end at --",
       {"-n5", "--", "get"},
       nullptr,
       "",
       "lptctl: unknown option '-n5'",
       2,
       ""},
      {"-- before a command",
       {"--", "get", "data"},
       nullptr,
       "data=0x5a\n",
       "",
       0,
       "in 0x378 0x5a\n"},
      {"010 is decimal", {"set", "010"}, nullptr, "", "", 0, "out 0x378 0x0a\n"},
      {"version", {"--version"}, nullptr, "lptctl 1.2.0\n", "", 0, ""},
  };
  // Each row starts again from 0x5a, 0x78 and 0x0b, so rows can be added, removed or moved without
  // changing the traces of the others.
  for (const Case& c : cases) {
    Expect(c);
  }
}

TEST(LptctlOnSim, BoardDrivesTheSimulatedStatusLinesAndNothingElse) {
  // The statuses tell two kinds of refusal apart: 1 when the command is well formed but the
  // backend asked for is a real port, 2 when the command line itself is wrong, as with an output
  // pin or a train without its period.
  const std::vector<Case> cases = {
      {"board set: the program's trace has none of the board's writes",
       {"board", "set", "pin10=0", "pin11=1"},
       nullptr,
       "",
       "",
       0,
       ""},
      {"a real port's way is refused with the reason",
       {"--backend", "ppdev", "board", "set", "pin10=1"},
       nullptr,
       "",
       "lptctl: The board side drives the simulated port only, and the way asked for is ppdev: "
       "a real port's input lines are set by what is wired to its connector.",
       1,
       ""},
      {"an output pin is the program's, not the board's",
       {"board", "set", "pin2=1"},
       nullptr,
       "",
       "lptctl: pin 2 (D0) is an output of the port: the board drives the status pins",
       2,
       ""},
      {"a train needs its period",
       {"board", "pulse", "pin10=1", "--width", "50us", "--repeat", "3"},
       nullptr,
       "",
       "lptctl: a train of pulses (--repeat 3) needs --every",
       2,
       ""},
  };
  // The check of an empty trace matters most for the first row, which succeeds: the board's change
  // must not look like an access made by the program.
  for (const Case& c : cases) {
    Expect(c);
  }
}

TEST(LptctlOnSim, HelpInEverySpellingGoesToStandardOutput) {
  // The three spellings must behave alike, including the Spanish one, although this run sets no
  // Spanish locale.
  for (const char* option : {"--help", "--ayuda", "-h"}) {
    std::string trace;
    // The value 0x1ff does not fit in a byte and would end with status 2 by itself. Help has to
    // win over it, even though the option comes last.
    const auto result = RunOnSim({"help", {"set", "0x1ff", option}, nullptr, "", "", 0, ""}, trace);
    EXPECT_EQ(result.exit_status, 0) << option;
    // The help must begin with the usage line; the loop below looks for the sections wherever they
    // stand.
    EXPECT_EQ(result.out.substr(0, std::string(kUsageLine).size()), kUsageLine) << option;
    for (const char* part :
         {"Commands:", "Options of every command:", "Options of each command:", "PORTIO_BACKEND",
          "PORTIO_TRACE", "Exit status:", "stays on the pins"}) {
      EXPECT_NE(result.out.find(part), std::string::npos) << option << ": " << part;
    }
    EXPECT_EQ(result.err, "") << option;
    // A help request beside a set command must not write the value or even read the port.
    EXPECT_EQ(trace, "") << option;
  }
}

// Nothing reaches the port when a command line is wrong; usage errors end
// with status 2 and the usage line, port errors with 1.
TEST(LptctlOnSim, BadInputIsRefusedBeforeThePort) {
  // Each row expects an empty trace. Status 2 covers what can be judged from the words alone, such
  // as lpt1 or 0x10000; status 1 covers a well-formed port that the chosen backend cannot serve,
  // such as 0x3f8 on the simulation. The limits are exact: 2^64 must not wrap round to 0, and a
  // period equal to the width is refused. "-1" is reported as a value out of range, not as an
  // unknown option.
  const Case cases[] = {
      {"no command", {}, nullptr, "", "lptctl: the command is missing.\nUsage: lptctl", 2, ""},
      {"unknown command", {"frob"}, nullptr, "", "lptctl: unknown command 'frob'", 2, ""},
      {"not a number",
       {"set", "cinco"},
       nullptr,
       "",
       "lptctl: the value 'cinco' is not a number",
       2,
       ""},
      {"nine bits",
       {"set", "0x1ff"},
       nullptr,
       "",
       "lptctl: the value '0x1ff' does not fit in a byte",
       2,
       ""},
      {"above 255",
       {"set", "300"},
       nullptr,
       "",
       "lptctl: the value '300' does not fit in a byte",
       2,
       ""},
      {"negative",
       {"set", "-1"},
       nullptr,
       "",
       "lptctl: the value '-1' does not fit in a byte: a byte is 0 to 255",
       2,
       ""},
      {"past 64 bits",
       {"set", "18446744073709551616"},
       nullptr,
       "",
       "lptctl: the value '18446744073709551616' does not fit in a byte",
       2,
       ""},
      {"status is not written",
       {"set", "status=1"},
       nullptr,
       "",
       "lptctl: 'status' is no register that takes writes",
       2,
       ""},
      {"an input pin in a pulse",
       {"pulse", "pin11=1", "--width", "1ms"},
       nullptr,
       "",
       "lptctl: pin 11 (BUSY) is an input",
       2,
       ""},
      {"rest of pins",
       {"pulse", "pin2=1", "--width", "1ms", "--rest", "0"},
       nullptr,
       "",
       "lptctl: --rest is the value of a register",
       2,
       ""},
      {"train without a period",
       {"pulse", "1", "--width", "1ms", "--repeat", "2"},
       nullptr,
       "",
       "lptctl: a train of pulses (--repeat 2) needs --every",
       2,
       ""},
      {"period not above the width",
       {"pulse", "1", "--width", "1ms", "--repeat", "2", "--every", "1ms"},
       nullptr,
       "",
       "lptctl: --every must be longer than --width",
       2,
       ""},
      {"ground pin", {"set", "pin18=1"}, nullptr, "", "lptctl: pin 18 is ground", 2, ""},
      {"no such pin",
       {"set", "pin26=1"},
       nullptr,
       "",
       "lptctl: 'pin26' is no pin of the connector: pins are pin1 to pin25, or a signal's name "
       "(STROBE, D0, D1, D2, D3, D4, D5, D6, D7, ACK, BUSY, PAPER-OUT, SELECT, AUTOFD, ERROR, "
       "INIT, SELECT-IN), in any case.\n",
       2,
       ""},
      {"input pin", {"set", "pin10=1"}, nullptr, "", "lptctl: pin 10 (ACK) is an input", 2, ""},
      {"level not 0 or 1",
       {"set", "pin2=2"},
       nullptr,
       "",
       "lptctl: 'pin2=2': the level of a pin is 0 or 1, or toggle to change it, as in pin2=1.\n",
       2,
       ""},
      {"value and pins",
       {"set", "1", "pin2=1"},
       nullptr,
       "",
       "lptctl: set writes one value, or registers",
       2,
       ""},
      {"same pin twice",
       {"set", "pin2=1", "pin2=0"},
       nullptr,
       "",
       "lptctl: pin 2 is given twice",
       2,
       ""},
      {"negative width",
       {"pulse", "1", "--width", "-5ms"},
       nullptr,
       "",
       "lptctl: --width '-5ms': a duration cannot be negative",
       2,
       ""},
      {"width without unit",
       {"pulse", "1", "--width", "5"},
       nullptr,
       "",
       "lptctl: --width '5': a duration is a number with its unit",
       2,
       ""},
      {"pulse without width",
       {"pulse", "1"},
       nullptr,
       "",
       "lptctl: pulse needs --width DURATION.",
       2,
       ""},
      {"zero interval",
       {"watch", "--interval", "0ms"},
       nullptr,
       "",
       "lptctl: --interval '0ms': the shortest interval is 1us.\n",
       2,
       ""},
      {"zero events", {"watch", "-n", "0"}, nullptr, "", "lptctl: -n '0'", 2, ""},
      {"option of another command",
       {"get", "--json"},
       nullptr,
       "",
       "lptctl: unknown option '--json' for get",
       2,
       ""},
      {"unknown backend",
       {"--backend", "magic", "get"},
       nullptr,
       "",
       "lptctl: --backend 'magic'",
       2,
       ""},
      {"port that is no address",
       {"-p", "lpt1", "get"},
       nullptr,
       "",
       "lptctl: The port 'lpt1' is no address (0x378,",
       2,
       ""},
      {"port out of range",
       {"-p", "0x10000", "get"},
       nullptr,
       "",
       "lptctl: The address '0x10000' is no I/O address: they go fr",
       2,
       ""},
      {"port the simulation lacks",
       {"-p", "0x3f8", "set", "1"},
       nullptr,
       "",
       "lptctl: The simulated port has only the addresses 0x378, 0x278 and 0x3bc (",
       1,
       ""},
      {"a device the simulation lacks",
       {"-p", "/dev/parport3", "set", "1"},
       nullptr,
       "",
       "lptctl: The simulated port has only t",
       1,
       ""},
      // Direct I/O has no port there: refused before anything is opened.
      {"direct I/O at another base",
       {"--backend", "direct", "-p", "0xd100", "set", "1"},
       nullptr,
       "",
       "lptctl: Direct I/O does not reach the port 0xd100: ",
       1,
       ""},
      {"a path that is no parallel port",
       {"--backend", "ppdev", "-p", "/dev/null", "set", "1"},
       nullptr,
       "",
       "lptctl: /dev/null is no ppdev parallel por",
       1,
       ""},
  };
  // Going through Expect also checks that standard output stays empty, so a refused get prints no
  // partial reading.
  for (const Case& c : cases) {
    Expect(c);
  }
}

// Pins by their line's name in any case, toggled pins and masked writes;
// kData 0x5a, kControl 0x0b (every control pin low).
TEST(LptctlOnSim, PinsByNameTogglesAndMasks) {
  // A mask keeps the bits outside it: 0x5a with 0x05/0x0f gives 0x50 | 0x05 = 0x55, and with
  // 0xff/0x81 gives 0xdb. A toggle adds a first read to learn the present level, then the usual
  // read and write follow. With D6 toggled and pin3 low, 0x5a becomes 0x1a and then 0x18, in one
  // write. Where one register is refused, as in data=1 control=0x20, the good one is not written
  // either.
  const Case cases[] = {
      {"get by names",
       {"get", "busy", "Ack", "D0"},
       nullptr,
       "pin11=1\tBUSY\npin10=1\tACK\npin2=0\tD0\n",
       "",
       0,
       "in 0x379 0x78\nin 0x378 0x5a\n"},
      {"set by names",
       {"set", "D0=1", "strobe=1"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nout 0x378 0x5b\nin 0x37a 0x0b\nout 0x37a 0x0a\n"},
      {"pulse by name",
       {"pulse", "d2=1", "--width", "1ms"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nin 0x378 0x5a\nout 0x378 0x5e\nout 0x378 0x5a\n"},
      {"toggle one pin",
       {"set", "pin2=toggle"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nin 0x378 0x5a\nout 0x378 0x5b\n"},
      // D6 high goes low; AUTOFD low (bit 1 set, inverted) goes high.
      {"toggle pins of both registers beside a level",
       {"set", "D6=toggle", "autofd=TOGGLE", "pin3=0"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nin 0x37a 0x0b\nin 0x378 0x5a\nout 0x378 0x18\nin 0x37a 0x0b\n"
       "out 0x37a 0x09\n"},
      {"masked data",
       {"set", "data=0x05/0x0f"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nout 0x378 0x55\n"},
      {"mask sets the bits it names",
       {"set", "0xff/0x81"},
       nullptr,
       "",
       "",
       0,
       "in 0x378 0x5a\nout 0x378 0xdb\n"},
      {"masked control",
       {"set", "control=0/1"},
       nullptr,
       "",
       "",
       0,
       "in 0x37a 0x0b\nout 0x37a 0x0a\n"},
      // Refused before any register is written, as every wrong command line.
      {"a refused register after a good one",
       {"set", "data=1", "control=0x20"},
       nullptr,
       "",
       "lptctl: The byte 0x20 is not written to the control register 0x37a",
       2,
       ""},
      {"a mask the control register does not take",
       {"set", "control=1/0x11"},
       nullptr,
       "",
       "lptctl: the mask 0x11: The byte 0x11 is not written to the control register",
       2,
       ""},
      {"a control pulse the library refuses",
       {"pulse", "control=0x20", "--width", "1ms"},
       nullptr,
       "",
       "lptctl: The byte 0x20 is not writt",
       2,
       ""},
      {"a control rest value the library refuses",
       {"pulse", "control=1", "--width", "1ms", "--rest", "0x10"},
       nullptr,
       "",
       "lptctl: --rest: The byte 0x10 is not writt",
       2,
       ""},
      {"a pulse takes no mask",
       {"pulse", "0x05/0x0f", "--width", "1ms"},
       nullptr,
       "",
       "lptctl: the pulse's value '0x05/0x0f': a pulse writes its register whole; a mask "
       "(/0x0f) is for set.\n",
       2,
       ""},
      {"a pin without its level",
       {"pulse", "pin2", "--width", "1ms"},
       nullptr,
       "",
       "lptctl: 'pin2' needs the level the pin goes to: pin2=1 or pin2=0.\nUsage: lptctl",
       2,
       ""},
      {"set names toggle too",
       {"set", "busy"},
       nullptr,
       "",
       "lptctl: 'busy' needs the level the pin goes to: busy=1 or busy=0, or busy=toggle.\n",
       2,
       ""},
      {"an input by its name",
       {"set", "BUSY=1"},
       nullptr,
       "",
       "lptctl: pin 11 (BUSY) is an input",
       2,
       ""},
      {"a pin toggled and set",
       {"set", "d0=toggle", "pin2=1"},
       nullptr,
       "",
       "lptctl: pin 2 is given twice.",
       2,
       ""},
      {"toggle is for set",
       {"pulse", "pin2=toggle", "--width", "1ms"},
       nullptr,
       "",
       "lptctl: 'pin2=toggle': the level of a pin is 0 or 1, as in pin2=1.\n",
       2,
       ""},
      {"neither register nor pin",
       {"set", "bsy=1"},
       nullptr,
       "",
       "lptctl: 'bsy' is neither a register that takes writes (data, control) nor a pin",
       2,
       ""},
  };
  // The error starts that end in a line break check the message to its end, so words added to
  // those messages fail the row; the shorter starts leave the rest open.
  for (const Case& c : cases) {
    Expect(c);
  }
}

// set -: one whole line, of any length, is one value; anything else stops
// the writes at that line, and names it.
TEST(LptctlOnSim, SetFromInputTakesWholeLines) {
  // A smaller row than Case: the command is "set -" in each one and standard output must be empty,
  // so only the input and its results vary.
  struct InputCase {
    const char* name;
    // A std::string and not a C string, because one row holds a null character and others are
    // built with megabytes of filling.
    std::string input;
    std::string err_start;
    int status;
    std::string trace;
  };
  const InputCase cases[] = {
      {"a line longer than any buffer", std::string(300, '0') + "1\n2\n", "", 0,
       "out 0x378 0x01\nout 0x378 0x02\n"},
      {"a line of a megabyte", std::string(1 << 20, ' ') + "7\n", "", 0, "out 0x378 0x07\n"},
      {"eight megabytes of zeros", "0x" + std::string(8 << 20, '0') + "7\n", "", 0,
       "out 0x378 0x07\n"},
      {"a long line that is no value", "1\n" + std::string(1 << 20, 'x') + "\n2\n",
       "lptctl: line 2 of standard input has more than 64 KiB that are not one value", 1,
       "out 0x378 0x01\n"},
      {"zeros that would join a prefix", std::string(100'000, '0') + "x5\n",
       "lptctl: line 1 of standard input: the value '0000", 1, ""},
      {"the last line without its end", "1\n0x10", "", 0, "out 0x378 0x01\nout 0x378 0x10\n"},
      {"a NUL inside a line", std::string("1\n5\0x\n6\n", 8),
       "lptctl: line 2 of standard input holds a null character", 1, "out 0x378 0x01\n"},
      {"two values on a line", "1\n\n2 3\n4\n",
       "lptctl: line 3 of standard input: the value '2 3' is not a number", 1, "out 0x378 0x01\n"},
      {"an error after a long line names its line", std::string(5000, '0') + "\nx\n",
       "lptctl: line 2 of standard input: the value 'x'", 1, "out 0x378 0x00\n"},
  };
  for (const InputCase& c : cases) {
    // The row's own input stays null and the string goes in by pointer, which takes precedence in
    // RunOnSim and keeps the null character.
    Expect({c.name, {"set", "-"}, nullptr, "", c.err_start, c.status, c.trace}, &c.input);
  }
}

TEST(LptctlOnSim, CountWritesEveryValueOnceInOrder) {
  // Built by the test from the rule itself, 256 lines from 0x00 to 0xff, so a skipped, repeated or
  // misplaced value shows up in the comparison.
  std::string expected;
  // The counter is wider than a byte on purpose: a std::uint8_t would go from 255 back to 0 and
  // the loop would not end.
  for (unsigned value = 0; value <= 0xFF; ++value) {
    char line[32];
    // Two digits with a leading zero match the trace's form, 0x0a and not 0xa. A line has 15
    // characters and its terminator, well within the 32 of the buffer.
    std::snprintf(line, sizeof line, "out 0x378 0x%02x\n", value);
    expected += line;
  }
  // At the default interval of one second, 256 values would take more than four minutes; the
  // shortest interval keeps the test quick without changing the order of the writes.
  Expect({"count", {"count", "--interval", "1us"}, nullptr, "", "", 0, expected});
}

// The same command lines in English (the C locale) and in Spanish, through
// the build tree's catalogue: each message whole, with the usage lines.
TEST(LptctlOnSim, SpeaksEnglishInTheCLocaleAndSpanishFromTheCatalogue) {
  // One command line with its complete texts in both languages. Nothing is cut to a prefix here,
  // so a change of wording in a message or in the catalogue has to be made in these rows too.
  struct Spoken {
    std::vector<std::string> arguments;
    std::string english;
    std::string spanish;
    int status;
    // Empty unless given, so rows that leave out the last two fields also require that nothing is
    // printed on standard output.
    std::string english_out = {};  // standard output, where the command reports
    std::string spanish_out = {};
  };
  // The two lines that follow a usage error. Rows with status 2 add them; the rows about a port
  // that cannot be served and the note about an unchanged pulse do not have them.
  const std::string english_usage = kUsageLine + std::string("More: lptctl --help\n");
  const std::string spanish_usage =
      "Uso: lptctl [-p PUERTO] [--backend auto|ppdev|direct|sim] ORDEN [ARGUMENTOS]\n"
      "Más información: lptctl --help\n";
  // The quotes change with the language, 'x' in English and «x» in Spanish, while commands,
  // options and values stay as typed. The pulse of 0x5a earns its note because the data register
  // is prepared with that same byte. For control=0x34 the advice is the low four bits, 0x34 & 0x0f
  // = 0x04. Only doctor reports on standard output, and it ends with 1 when the port cannot be
  // served.
  const Spoken cases[] = {
      {{"frob"},
       "lptctl: unknown command 'frob'. Commands: list, doctor, get, set, pulse, watch, board, "
       "count.\n" +
           english_usage,
       "lptctl: orden desconocida «frob». Órdenes: list, doctor, get, set, pulse, watch, "
       "board, count.\n" +
           spanish_usage,
       2},
      {{"set", "300"},
       "lptctl: the value '300' does not fit in a byte: a byte is 0 to 255 (0x00 to 0xff).\n" +
           english_usage,
       "lptctl: el valor «300» no cabe en un byte: un byte va de 0 a 255 (0x00 a 0xff).\n" +
           spanish_usage,
       2},
      {{"set", "pin11=1"},
       "lptctl: pin 11 (BUSY) is an input: the devices connected to it set it, and it cannot be "
       "written. The data pins 2 to 9 and the control pins 1, 14, 16 and 17 take writes.\n" +
           english_usage,
       "lptctl: la patilla 11 (BUSY) es una entrada: la fijan los dispositivos conectados y no se "
       "puede escribir. Se escriben las patillas de datos 2 a 9 y las de control 1, 14, 16 y "
       "17.\n" +
           spanish_usage,
       2},
      {{"pulse", "busy"},
       "lptctl: 'busy' needs the level the pin goes to: busy=1 or busy=0.\n" + english_usage,
       "lptctl: «busy» necesita el nivel al que va la patilla: busy=1 o busy=0.\n" + spanish_usage,
       2},
      {{"pulse", "1", "--width", "5"},
       "lptctl: --width '5': a duration is a number with its unit, us, ms or s (500us, 1.5ms, "
       "0.5s).\n" +
           english_usage,
       "lptctl: --width «5»: una duración es un número con su unidad, us, ms o s (500us, 1.5ms, "
       "0.5s).\n" +
           spanish_usage,
       2},
      {{"pulse", "1", "--width", "1ms", "--repeat", "2"},
       "lptctl: a train of pulses (--repeat 2) needs --every: from the start of one pulse to "
       "that of the next.\n" +
           english_usage,
       "lptctl: un tren de pulsos (--repeat 2) necesita --every: del comienzo de un pulso al del "
       "siguiente.\n" +
           spanish_usage,
       2},
      {{"pulse", "0x5a", "--width", "1us"},
       "lptctl: note: the pulse equals its rest value (the lines already were so): no line "
       "changed.\n",
       "lptctl: nota: el pulso es igual a su valor de reposo (las líneas ya estaban así): no ha "
       "cambiado ninguna línea.\n",
       0},
      {{"watch", "-n"},
       "lptctl: -n needs a value.\n" + english_usage,
       "lptctl: falta el valor de -n.\n" + spanish_usage,
       2},
      {{"set", "pin2=2"},
       "lptctl: 'pin2=2': the level of a pin is 0 or 1, or toggle to change it, as in "
       "pin2=1.\n" +
           english_usage,
       "lptctl: «pin2=2»: el nivel de una patilla es 0 o 1, o toggle para cambiarlo, como en "
       "pin2=1.\n" +
           spanish_usage,
       2},
      {{"set", "data=1/0x1ff"},
       "lptctl: the mask '0x1ff' does not fit in a byte: a byte is 0 to 255 (0x00 to 0xff).\n" +
           english_usage,
       "lptctl: la máscara «0x1ff» no cabe en un byte: un byte va de 0 a 255 (0x00 a 0xff).\n" +
           spanish_usage,
       2},
      {{"watch", "--interval", "0.5us"},
       "lptctl: --interval '0.5us': the shortest interval is 1us.\n" + english_usage,
       "lptctl: --interval «0.5us»: el intervalo más corto es 1us.\n" + spanish_usage,
       2},
      {{"pulse", "1", "--width", "1ms", "--repeat", "18446744073709551616"},
       "lptctl: --repeat '18446744073709551616': at most 18446744073709551615.\n" + english_usage,
       "lptctl: --repeat «18446744073709551616»: a lo sumo 18446744073709551615.\n" + spanish_usage,
       2},
      // The library's own sentences come through its catalogue, whole.
      {{"-p", "0xd100", "get"},
       "lptctl: The simulated port has only the addresses 0x378, 0x278 and 0x3bc (parport0, "
       "parport1 and parport2): give one of them, or choose another backend (PORTIO_BACKEND, or "
       "the backend asked for when the port is opened). In lptctl, PORTIO_BACKEND is the option "
       "--backend NAME (--backend sim: the simulated port); lptctl doctor checks every way to the "
       "port.\n",
       "lptctl: El puerto simulado solo tiene las direcciones 0x378, 0x278 y 0x3bc (parport0, "
       "parport1 y parport2): indique una de ellas, o elija otra forma de acceso (PORTIO_BACKEND, "
       "o la forma pedida al abrir el puerto). En lptctl, PORTIO_BACKEND es la opción --backend "
       "NOMBRE (--backend sim: el puerto simulado); lptctl doctor comprueba cada forma de llegar "
       "al puerto.\n",
       1},
      {{"set", "control=0x34"},
       "lptctl: The byte 0x34 is not written to the control register 0x37a: it has the bits 4 and "
       "5, and the program writes only the bits 0 to 3, those of the pins 1, 14, 16 and 17. The "
       "bit 5 turns the port's direction: the data lines would become inputs and stop moving "
       "their pins. The bit 4 enables the port's interrupt, which is the system's business. "
       "Write 0x04 for the four pins.\n" +
           english_usage,
       "lptctl: El byte 0x34 no se escribe en el registro de control 0x37a: lleva los bits 4 y 5, "
       "y el programa solo escribe los bits 0 a 3, los de las patillas 1, 14, 16 y 17. El bit 5 "
       "cambia el sentido del puerto: las líneas de datos pasarían a ser entradas y dejarían de "
       "mover sus patillas. El bit 4 activa la interrupción del puerto, que es cosa del sistema. "
       "Escriba 0x04 para las cuatro patillas.\n" +
           spanish_usage,
       2},
      {{"-p", "lpt1", "get"},
       "lptctl: The port 'lpt1' is no address (0x378, 888), kernel name (parport1) or device "
       "(/dev/parport1).\n" +
           english_usage,
       "lptctl: El puerto «lpt1» no es una dirección (0x378, 888), un nombre del núcleo "
       "(parport1) ni un dispositivo (/dev/parport1).\n" +
           spanish_usage,
       2},
      // The library's diagnosis: its checks and verdict in the catalogue's words.
      {{"-p", "0x1234", "doctor"},
       "",
       "",
       1,
       "Port 0x1234:\n"
       "FAIL   simulated port: it has no 0x1234\n"
       "       Fix: The simulated port has only the addresses 0x378, 0x278 and 0x3bc (parport0, "
       "parport1 and parport2): give one of them, or choose another backend (PORTIO_BACKEND, or "
       "the backend asked for when the port is opened).\n"
       "Result: the simulated port cannot serve 0x1234; apply the fix above.\n",
       "Puerto 0x1234:\n"
       "FALLO  puerto simulado: no tiene 0x1234\n"
       "       Arreglo: El puerto simulado solo tiene las direcciones 0x378, 0x278 y 0x3bc "
       "(parport0, parport1 y parport2): indique una de ellas, o elija otra forma de acceso "
       "(PORTIO_BACKEND, o la forma pedida al abrir el puerto).\n"
       "Resultado: el puerto simulado no puede servir 0x1234; aplique el arreglo de arriba.\n"},
  };
  const char* const catalogues = std::getenv("PORTIO_LOCALEDIR");
  // Fatal, because the pointer goes into a map of strings below and a std::string cannot be made
  // from null.
  ASSERT_NE(catalogues, nullptr) << "the tests' environment names the build tree's catalogues";
  for (const Spoken& c : cases) {
    // Each row runs twice, in a new directory each time, so the English run leaves nothing behind
    // that the Spanish one could find.
    for (const bool spanish : {false, true}) {
      const lpt_test::TempDir dir;
      const std::string sim = dir.File("sim");
      // The temporary object is gone at the end of this statement, before lptctl opens the file.
      // Only the data register is prepared, the one whose present value a row here depends on.
      portio::SimPortFile::Open(sim).Write(0x378, kData);
      std::vector<std::string> command{LPTCTL};
      command.insert(command.end(), c.arguments.begin(), c.arguments.end());
      // The catalogues are named in both runs. The English run therefore shows that the language
      // follows the locale, not merely whether a catalogue can be found.
      std::map<std::string, std::string> environment{
          {"PORTIO_BACKEND", "sim"}, {"PORTIO_SIM_FILE", sim}, {"PORTIO_LOCALEDIR", catalogues}};
      if (spanish) {
        // No Spanish locale need be installed: LANGUAGE picks the catalogue.
        environment["LC_ALL"] = "C.UTF-8";
        environment["LANGUAGE"] = "es";
      }
      const lpt_test::ProcessResult result = lpt_test::RunProcess(command, environment);
      // A comparison of the whole text, so missing usage lines, or usage lines after a port error,
      // fail as well.
      EXPECT_EQ(result.err, spanish ? c.spanish : c.english) << c.arguments[0];
      EXPECT_EQ(result.out, spanish ? c.spanish_out : c.english_out) << c.arguments[0];
      EXPECT_EQ(result.exit_status, c.status) << c.arguments[0];
    }
  }
}

}  // namespace

// A failure that another way to the port gets past (no port there, not
// allowed, held by another) ends with lptctl's own option for
// PORTIO_BACKEND, after the library's words; a wrong name does not.
TEST(LptctlOnSim, AFailureAnotherWayGetsPastEndsWithTheBackendOption) {
  // The complete closing sentence with its line end, since the test below requires that nothing
  // comes after it.
  const std::string english_hint =
      "In lptctl, PORTIO_BACKEND is the option --backend NAME (--backend sim: the simulated "
      "port); lptctl doctor checks every way to the port.\n";
  const std::string spanish_hint =
      "En lptctl, PORTIO_BACKEND es la opción --backend NOMBRE (--backend sim: el puerto "
      "simulado); lptctl doctor comprueba cada forma de llegar al puerto.\n";
  const struct {
    std::vector<std::string> arguments;
    // True where another backend could help, as when the simulated port lacks the address. A name
    // that is no port at all would fail with any backend, so it must not suggest one.
    bool hinted;
    int status;
  } cases[] = {
      {{"-p", "0x400", "get", "data"}, true, 1},  // the simulated port has no 0x400
      {{"-p", "parport7", "pulse", "1", "--width", "1ms"}, true, 1},
      {{"-p", "frob", "get", "data"}, false, 2},  // no port name at all
  };
  const char* const catalogues = std::getenv("PORTIO_LOCALEDIR");
  ASSERT_NE(catalogues, nullptr) << "the tests' environment names the build tree's catalogues";
  for (const auto& c : cases) {
    for (const bool spanish : {false, true}) {
      const lpt_test::TempDir dir;
      std::vector<std::string> command{LPTCTL};
      command.insert(command.end(), c.arguments.begin(), c.arguments.end());
      // No register is prepared: the rows are expected to fail over the port itself, before a
      // value could matter. No trace is asked for either.
      std::map<std::string, std::string> environment{{"PORTIO_BACKEND", "sim"},
                                                     {"PORTIO_SIM_FILE", dir.File("sim")},
                                                     {"PORTIO_LOCALEDIR", catalogues}};
      if (spanish) {
        // LC_ALL outranks LANG and the separate LC_ variables, so the locale of whoever runs the
        // tests does not decide this run.
        environment["LC_ALL"] = "C.UTF-8";
        environment["LANGUAGE"] = "es";
      }
      const lpt_test::ProcessResult result = lpt_test::RunProcess(command, environment);
      const std::string& hint = spanish ? spanish_hint : english_hint;
      // The position is used twice below: to see that the hint is the last thing in the text, and
      // that something comes before it.
      const std::size_t at = result.err.find(hint);
      if (c.hinted) {
        // Fatal, as the sums below mean nothing when the hint was not found. The label is the
        // port's name, since the first argument is -p in each row.
        ASSERT_NE(at, std::string::npos) << c.arguments[1] << ": " << result.err;
        EXPECT_EQ(at + hint.size(), result.err.size()) << "the hint ends the message";
        // The prefix "lptctl: " has 8 characters, so a hint at position 8 would stand alone
        // without the library's explanation of the failure.
        EXPECT_GT(at, std::string("lptctl: ").size()) << "the library's words come first";
      } else {
        // Searching the whole text, not just its end, makes sure the hint is nowhere in the
        // message about a wrong name.
        EXPECT_EQ(at, std::string::npos) << c.arguments[1] << ": " << result.err;
      }
      EXPECT_EQ(result.exit_status, c.status) << c.arguments[1];
    }
  }
}

// Unlike the tables above, the steps share one simulated port and build on each other: each one
// finds the latch, control bits and direction that the earlier ones left, so their order cannot be
// changed.
TEST(LptctlOnSim, DirectionMakesInputsOfTheDataLinesUntilOut) {
  const lpt_test::TempDir dir;
  const std::string sim = dir.File("sim");
  // This object stays open through all the steps and plays the device on the connector. It also
  // reads the registers at the end, which shows what the lptctl processes really left in the file.
  portio::SimPortFile board = portio::SimPortFile::Open(sim);
  board.Write(0x378, 0x0f);
  board.Write(0x37a, 0x04);
  // The level the outside puts on the data lines, 0xc3 or 195. It differs from the bytes written
  // to the latch, 0x0f and later 0x11, so a reading tells which of the two it came from.
  board.DriveDataLines(0x378, 0xc3);
  const std::map<std::string, std::string> environment{{"PORTIO_BACKEND", "sim"},
                                                       {"PORTIO_SIM_FILE", sim}};
  // Takes the arguments by value because it puts the program's path in front of them; the step
  // keeps its own list for the failure messages.
  const auto lptctl = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), LPTCTL);
    return lpt_test::RunProcess(arguments, environment);
  };
  const struct {
    std::vector<std::string> arguments;
    std::string out;
    std::string err_start;
    int status;
  } steps[] = {
      {{"get", "direction"}, "direction=out\n", "", 0},
      {{"set", "direction=in", "data=0x11"}, "", "", 0},
      {{"get", "direction", "data", "--numeric"}, "1\n195\n", "", 0},
      {{"set", "control=0x05"}, "", "", 0},
      {{"get", "direction"}, "direction=in\n", "", 0},
      {{"set", "direction=out"}, "", "", 0},
      {{"get", "data", "direction"}, "data=0x11\ndirection=out\n", "", 0},
      {{"set", "direction=up"}, "", "lptctl: direction is in (the data lines as inputs) or out", 2},
      {{"set", "direction=in", "direction=out"}, "", "lptctl: direction is given twice.", 2},
  };
  for (const auto& step : steps) {
    const lpt_test::ProcessResult result = lptctl(step.arguments);
    EXPECT_EQ(result.exit_status, step.status) << step.arguments[1] << "\n" << result.err;
    EXPECT_EQ(result.out, step.out) << step.arguments[1];
    // Only the start is compared, and for a step that expects no error this compares two empty
    // strings; the status check above is what catches a failure there.
    EXPECT_EQ(result.err.substr(0, step.err_start.size()), step.err_start) << result.err;
  }
  // The latched byte on the lines, control kept whole.
  EXPECT_EQ(board.Read(0x378), 0x11);
  // The low bits are those of control=0x05, and the direction bit 5 is clear again: with the lines
  // still turned to inputs the byte would be 0x25.
  EXPECT_EQ(board.Read(0x37a), 0x05);
}
