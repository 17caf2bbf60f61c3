// The public API (portio/port.h) on the simulated port: names, registers,
// pins by electrical level, refused writes, errors by kind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include "numbers_as_enums.h"
#include "port_api_fixture.hpp"

namespace {

using lpt_test::PortApiTest;
using lpt_test::PortCloser;

// Addresses are taken in hexadecimal, in either case, and in decimal: 888 is 0x378, 632 is 0x278
// and 956 is 0x3BC. No name at all means 0x378. On the simulated port the kernel names have a
// fixed order, parport0 to parport2 for 0x378, 0x278 and 0x3BC.
TEST_F(PortApiTest, NamesUsersGiveOpenTheirPort) {
  const struct {
    const char* name;
    std::uint16_t base;
  } cases[] = {
      {"0x378", 0x378},
      {"888", 0x378},
      {"0x278", 0x278},
      {"632", 0x278},
      {"0x3BC", 0x3BC},
      {"0x3bc", 0x3BC},
      {"956", 0x3BC},
      {nullptr, 0x378},
      {"", 0x378},
      // The kernel's names, as a machine with the three classic ports has them.
      {"parport0", 0x378},
      {"/dev/parport0", 0x378},
      {"parport1", 0x278},
      {"/dev/parport2", 0x3BC},
  };
  for (const auto& c : cases) {
    // Streaming a null `const char*` into a message is undefined, so that case is shown by a word.
    const char* shown = c.name == nullptr ? "NULL" : c.name;
    struct portio_port* port = portio_port_open(c.name, PORTIO_BACKEND_SIM);
    // This stops the test, because the calls below would otherwise work on a null port.
    ASSERT_NE(port, nullptr) << shown << ": " << portio_error_message();
    EXPECT_EQ(portio_error_kind(), PORTIO_OK) << shown;
    EXPECT_EQ(portio_port_base(port), c.base) << shown;
    EXPECT_EQ(portio_port_backend(port), PORTIO_BACKEND_SIM) << shown;
    portio_port_close(port);
  }
  // Opening and closing wrote nothing and read nothing.
  EXPECT_EQ(TraceSince(), "");
}

// Two kinds are kept apart. INVALID is for a request that makes no sense anywhere: text that is no
// name, an address outside 0x1 to 0xffff, an unknown backend number. NOT_FOUND is for a
// well-formed name whose port the chosen backend does not have. 0x379 belongs to the second group:
// it is the status register of 0x378, but no port begins there.
TEST_F(PortApiTest, OpenRefusesEachWrongRequestWithItsKind) {
  const struct {
    const char* name;
    enum portio_backend backend;
    enum portio_error kind;
    const char* words;  // a part of the message
  } cases[] = {
      {"puerto", PORTIO_BACKEND_SIM, PORTIO_ERROR_INVALID,
       "The port 'puerto' is no address (0x378, 888), kernel name (parport1) or device "
       "(/dev/parport1)."},
      {"0x378 ", PORTIO_BACKEND_SIM, PORTIO_ERROR_INVALID, "'0x378 '"},
      {"-888", PORTIO_BACKEND_SIM, PORTIO_ERROR_INVALID, "'-888'"},
      {"parport", PORTIO_BACKEND_SIM, PORTIO_ERROR_INVALID, "'parport'"},
      {"0", PORTIO_BACKEND_SIM, PORTIO_ERROR_INVALID,
       "The address '0' is no I/O address: they go from 0x1 to 0xffff."},
      {"0x10000", PORTIO_BACKEND_SIM, PORTIO_ERROR_INVALID, "they go from 0x1 to 0xffff"},
      {"0x378", static_cast<enum portio_backend>(7), PORTIO_ERROR_INVALID, "There is no backend 7"},
      {"0xd100", PORTIO_BACKEND_SIM, PORTIO_ERROR_NOT_FOUND,
       "The simulated port has only the addresses 0x378, 0x278 and 0x3bc"},
      {"0x379", PORTIO_BACKEND_SIM, PORTIO_ERROR_NOT_FOUND, "0x378, 0x278 and 0x3bc"},
      {"parport3", PORTIO_BACKEND_SIM, PORTIO_ERROR_NOT_FOUND, "0x378, 0x278 and 0x3bc"},
      {"/dev/parport3", PORTIO_BACKEND_SIM, PORTIO_ERROR_NOT_FOUND,
       "(parport0, parport1 and parport2)"},
      {"/dev/lp0", PORTIO_BACKEND_SIM, PORTIO_ERROR_NOT_FOUND, "PORTIO_BACKEND"},
      {"0xd100", PORTIO_BACKEND_DIRECT, PORTIO_ERROR_NOT_FOUND,
       "Direct I/O does not reach the port 0xd100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(portio_port_open(c.name, c.backend), nullptr) << c.name;
    // Asking for the kind or the message leaves the error in place, so both can be read after one
    // failed call, and in either order.
    EXPECT_EQ(portio_error_kind(), c.kind) << c.name;
    EXPECT_NE(std::string(portio_error_message()).find(c.words), std::string::npos)
        << c.name << ": " << portio_error_message();
  }
  // All these requests were turned down before any register was touched.
  EXPECT_EQ(TraceSince(), "");
}

// The kind, and the errno where a system call failed (0 where none did).
TEST_F(PortApiTest, WrongSettingsAndADamagedFileHaveTheirKinds) {
  ::setenv("PORTIO_BACKEND", "simulado", 1);
  // The default backend makes the library look at PORTIO_BACKEND, so a wrong word there is the
  // setting's error and not the caller's. No system call failed, hence the errno of 0 below.
  EXPECT_EQ(portio_port_open("0x378", PORTIO_BACKEND_DEFAULT), nullptr);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_SETTING);
  EXPECT_EQ(portio_error_errno(), 0);
  EXPECT_NE(std::string(portio_error_message()).find("PORTIO_BACKEND='simulado'"),
            std::string::npos);
  // The default way is the setting's.
  ::setenv("PORTIO_BACKEND", "sim", 1);
  struct portio_port* port = portio_port_open("0x278", PORTIO_BACKEND_DEFAULT);
  ASSERT_NE(port, nullptr) << portio_error_message();
  // The port reports the backend it was really opened with, not the default that was asked for.
  EXPECT_EQ(portio_port_backend(port), PORTIO_BACKEND_SIM);
  portio_port_close(port);

  ::setenv("PORTIO_SIM_FILE", dir_.File("no-such-folder/sim").c_str(), 1);
  // PORTIO_SIM_FILE is looked at again for each open, unlike PORTIO_TRACE. Here the folder of the
  // file is missing, so the setting is at fault and the errno says why.
  EXPECT_EQ(portio_port_open("0x378", PORTIO_BACKEND_SIM), nullptr);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_SETTING) << portio_error_message();
  EXPECT_EQ(portio_error_errno(), ENOENT);
  // The call is made for its error: it replaces the one before, and the ENOENT must not remain
  // behind.
  EXPECT_EQ(portio_port_base(nullptr), 0);
  EXPECT_EQ(portio_error_errno(), 0) << "a refused argument has no errno";

  ::setenv("PORTIO_SIM_FILE", dir_.Path().c_str(), 1);
  // The path exists but is a directory, which counts as a wrong setting too.
  EXPECT_EQ(portio_port_open("0x378", PORTIO_BACKEND_SIM), nullptr);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_SETTING) << portio_error_message();

  // Ten bytes of x are a readable file that is no simulated port. The path is then fine and the
  // content is not, so the kind is IO and no longer SETTING.
  const std::string cut = dir_.File("cut");
  lpt_test::WriteFile(cut, std::string(10, 'x'));
  ::setenv("PORTIO_SIM_FILE", cut.c_str(), 1);
  EXPECT_EQ(portio_port_open("0x378", PORTIO_BACKEND_SIM), nullptr);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_IO) << portio_error_message();
}

TEST_F(PortApiTest, RegistersAreReadAndWrittenWhole) {
  struct portio_port* port = OpenSim("0x278");
  const PortCloser closer{port};
  // The fixture's own access goes to the simulated registers directly, past the library, so it
  // leaves no line in the trace. The status register is at the base plus 1 and the control
  // register at the base plus 2.
  Sim().Write(0x279, 0x78);
  EXPECT_EQ(portio_port_write(port, PORTIO_REGISTER_DATA, 0xa5), 0) << portio_error_message();
  EXPECT_EQ(portio_port_write(port, PORTIO_REGISTER_CONTROL, 0x0f), 0) << portio_error_message();
  EXPECT_EQ(portio_port_read(port, PORTIO_REGISTER_DATA), 0xa5);
  EXPECT_EQ(portio_port_read(port, PORTIO_REGISTER_STATUS), 0x78);
  // Of the control register its four pin bits only, whatever else the chip keeps.
  Sim().Write(0x27a, 0xd3);
  // 0xd3 is 1101 0011 in binary, and the low four bits are 0011, so 0x03. Bit 5 is clear in it, so
  // the data lines remain outputs.
  EXPECT_EQ(portio_port_read(port, PORTIO_REGISTER_CONTROL), 0x03);
  EXPECT_EQ(Sim().Read(0x278), 0xa5);
  // The five calls of the library in their order, and nothing of the fixture's accesses. The last
  // line holds the 0x03 that the caller got, not the 0xd3 in the register.
  EXPECT_EQ(TraceSince(),
            "out 0x278 0xa5\nout 0x27a 0x0f\nin 0x278 0xa5\nin 0x279 0x78\nin 0x27a 0x03\n");
}

TEST_F(PortApiTest, DataLinesAsInputsReadWhatDrivesThemAndLatchWrites) {
  struct portio_port* port = OpenSim("0x3bc");
  const PortCloser closer{port};
  ASSERT_EQ(portio_port_write(port, PORTIO_REGISTER_DATA, 0x0f), 0);
  ASSERT_EQ(portio_port_write(port, PORTIO_REGISTER_CONTROL, 0x04), 0);
  // From here on a device outside holds the lines at 0xc3, a value unlike each byte written in
  // this test, so that a read shows which of the two it got.
  Sim().DriveDataLines(0x3bc, 0xc3);
  EXPECT_EQ(portio_port_data_direction(port), PORTIO_DATA_OUT);

  ASSERT_EQ(portio_port_set_data_direction(port, PORTIO_DATA_IN), 0) << portio_error_message();
  EXPECT_EQ(portio_port_data_direction(port), PORTIO_DATA_IN);
  // As inputs the lines give what drives them, 0xc3, and not the 0x0f written before.
  EXPECT_EQ(portio_port_read(port, PORTIO_REGISTER_DATA), 0xc3);
  // Accepted although the lines are inputs: the byte waits in the latch until they are outputs
  // again.
  EXPECT_EQ(portio_port_write(port, PORTIO_REGISTER_DATA, 0x11), 0);
  EXPECT_EQ(portio_port_write(port, PORTIO_REGISTER_CONTROL, 0x05), 0);
  // Bit 5 of the control register holds the direction. The write of 0x05 keeps it set, so the
  // register has 0x05 plus 0x20, which is 0x25. The library's own read below leaves that bit out.
  EXPECT_EQ(Sim().Read(0x3be), 0x25) << "a control write keeps the direction";
  EXPECT_EQ(portio_port_read(port, PORTIO_REGISTER_CONTROL), 0x05);
  // The 0x11 written meanwhile has not reached the lines.
  EXPECT_EQ(Sim().Read(0x3bc), 0xc3);

  // Another process sees the file's direction.
  struct portio_port* other = OpenSim("0x3bc");
  // The second handle never set a direction, so it must have taken it from the file that both
  // share, not from a default of its own.
  EXPECT_EQ(portio_port_data_direction(other), PORTIO_DATA_IN);
  portio_port_close(other);

  ASSERT_EQ(portio_port_set_data_direction(port, PORTIO_DATA_OUT), 0);
  EXPECT_EQ(Sim().Read(0x3bc), 0x11) << "the latched byte reaches the lines";
  // Going back to outputs clears bit 5 alone: 0x25 becomes 0x05, with the four pins unchanged.
  EXPECT_EQ(Sim().Read(0x3be), 0x05);

  EXPECT_EQ(portio_port_data_direction(nullptr), -1);
  EXPECT_EQ(portio_port_set_data_direction(nullptr, PORTIO_DATA_IN), -1);
}

TEST_F(PortApiTest, RefusedWritesTouchNothing) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  // Three different values, so that a write landing in any of the registers can be told from the
  // others.
  Sim().Write(0x378, 0x11);
  Sim().Write(0x379, 0x22);
  Sim().Write(0x37a, 0x03);
  const unsigned busy[] = {11};
  // Each of these three lists begins with a valid pin. The whole list has to be checked before the
  // first write, or pin 2 would already be set when the bad entry is met.
  const unsigned twice[] = {2, 3, 2};
  const unsigned ground[] = {2, 18};
  const unsigned none[] = {2, 0};
  const int levels[] = {1, 1, 1};
  // Values are refused whole, not trimmed to what fits. 0x2f has four valid pin bits and also bit
  // 5, the direction; 0x10 is bit 4 alone. The rows for `portio_port_check_write` expect the same
  // refusals as the writes themselves.
  const struct {
    const char* name;
    // The calls differ in their arguments, so each row keeps its own as a lambda, which runs in
    // the loop below.
    std::function<int()> call;
    const char* words;
  } cases[] = {
      {"status register", [&] { return portio_port_write(port, PORTIO_REGISTER_STATUS, 0x00); },
       "status register 0x379"},
      {"control bit 4", [&] { return portio_port_write(port, PORTIO_REGISTER_CONTROL, 0x10); },
       "0x10"},
      {"control bit 5", [&] { return portio_port_write(port, PORTIO_REGISTER_CONTROL, 0x2f); },
       "0x2f"},
      {"no register",
       [&] { return portio_port_write(port, static_cast<enum portio_register>(3), 0x00); },
       "There is no register 3"},
      // Never cut to its low byte (300 would be 0x2c).
      {"a value above a byte", [&] { return portio_port_write(port, PORTIO_REGISTER_DATA, 300); },
       "The value 300 does not fit in the register 0x378"},
      {"a value above a byte, not waiting",
       [&] {
         // 0x100 is 256, whose low byte is 0x00: cut short, it would clear all data lines. Not
         // waiting must not skip the check.
         return portio_port_write_flags(port, PORTIO_REGISTER_DATA, 0x100, PORTIO_WRITE_NOWAIT);
       },
       "The value 256 does not fit"},
      {"a pulse above a byte",
       [&] { return portio_port_pulse(port, PORTIO_REGISTER_DATA, 300, 0, 1000, 0, nullptr); },
       "The value 300 does not fit"},
      {"a value above a byte checked",
       [&] { return portio_port_check_write(port, PORTIO_REGISTER_DATA, 300); },
       "The value 300 does not fit"},
      {"input pin", [&] { return portio_port_set_pins(port, busy, levels, 1); },
       "Pin 11 (BUSY) is an input"},
      {"pin twice", [&] { return portio_port_set_pins(port, twice, levels, 3); },
       "Pin 2 (D0) is given twice"},
      {"ground pin", [&] { return portio_port_set_pins(port, ground, levels, 2); },
       "Pin 18 is a ground pin"},
      {"no pin", [&] { return portio_port_set_pins(port, none, levels, 2); },
       "The connector has no pin 0"},
      {"no arrays", [&] { return portio_port_set_pins(port, nullptr, nullptr, 1); }, "NULL"},
      // The check says what the write would say.
      {"status checked",
       [&] { return portio_port_check_write(port, PORTIO_REGISTER_STATUS, 0x00); },
       "The status register 0x379 is read-only"},
      {"control bit 5 checked",
       [&] { return portio_port_check_write(port, PORTIO_REGISTER_CONTROL, 0x2f); },
       "The byte 0x2f is not written to the control register 0x37a"},
      {"nothing checked", [&] { return portio_port_check_write(nullptr, PORTIO_REGISTER_DATA, 0); },
       "NULL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.name;
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID) << c.name;
    EXPECT_NE(std::string(portio_error_message()).find(c.words), std::string::npos)
        << c.name << ": " << portio_error_message();
  }
  EXPECT_EQ(Sim().Read(0x378), 0x11);
  EXPECT_EQ(Sim().Read(0x379), 0x22);
  EXPECT_EQ(Sim().Read(0x37a), 0x03);
  // The registers alone would not show everything: 0x11 already has D0 high, so setting pin 2 for
  // the lists with pin 18 or pin 0 would change nothing. The empty trace rules out that write as
  // well.
  EXPECT_EQ(TraceSince(), "");
}

TEST_F(PortApiTest, ANullPortIsAnErrorAndClosingNullDoesNothing) {
  // Closing null is allowed, as with `free`, and leaves no error behind.
  portio_port_close(nullptr);
  EXPECT_EQ(portio_error_kind(), PORTIO_OK);
  EXPECT_EQ(portio_port_read(nullptr, PORTIO_REGISTER_DATA), -1);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  EXPECT_NE(std::string(portio_error_message()).find("portio_port_open"), std::string::npos);
  EXPECT_EQ(portio_port_write(nullptr, PORTIO_REGISTER_DATA, 1), -1);
  EXPECT_EQ(portio_port_get_pin(nullptr, 2), -1);
  // 0 can stand for failure here because valid addresses begin at 0x1.
  EXPECT_EQ(portio_port_base(nullptr), 0);
  // The default is a backend value and not -1, so a caller can tell the failure only by the error
  // kind checked next.
  EXPECT_EQ(portio_port_backend(nullptr), PORTIO_BACKEND_DEFAULT);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  // A call that works clears the thread's error.
  EXPECT_STREQ(portio_version_string(), "1.2.0");
  EXPECT_EQ(portio_error_kind(), PORTIO_OK);
  EXPECT_STREQ(portio_error_message(), "");
}

// A C program may pass any int for an enum: the numbers outside each enum
// are refused as numbers, in every build (a check that read them as the
// enum was undefined, and aborted under the sanitizers).
TEST_F(PortApiTest, NumbersOutsideAnEnumAreRefusedAsInvalid) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  // All five lie outside the registers 0 to 2. For the backends, which go from 0 to 4, the calls
  // add 2 and so try 1, 5, 9, 101 and a large negative number. Adding to the smallest int cannot
  // overflow.
  for (const int number : {-1, 3, 7, 99, INT32_MIN}) {
    SCOPED_TRACE(number);
    // Built anew in each round, as the lambdas refer to the number of that round.
    const struct {
      const char* call;
      std::function<bool()> failed;
    } calls[] = {
        {"backend_name", [&] { return BackendNameOfNumber(number + 2) == nullptr; }},
        {"open", [&] { return OpenWithBackendNumber("0x378", number + 2) == nullptr; }},
        {"diagnose", [&] { return DiagnoseWithBackendNumber("0x378", number + 2) == nullptr; }},
        {"read", [&] { return ReadRegisterNumber(port, number) == -1; }},
        {"write", [&] { return WriteRegisterNumber(port, number, 0) == -1; }},
        {"pulse", [&] { return PulseRegisterNumber(port, number) == -1; }},
    };
    for (const auto& c : calls) {
      SCOPED_TRACE(c.call);
      // One side has to be a std::string: comparing two `const char*` would compare their
      // addresses and not the words.
      if (c.call == std::string("backend_name") || c.call == std::string("open") ||
          c.call == std::string("diagnose")) {
        // Of the shifted numbers only 1, from -1, is a real backend. It has to be skipped: the
        // call would not be refused as invalid, and a port opened by it would never be closed,
        // since the lambda keeps no handle.
        if (number + 2 >= 0 && number + 2 <= 4) continue;  // a backend
      }
      EXPECT_TRUE(c.failed());
      EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
    }
  }
  EXPECT_EQ(TraceSince(), "");
}

TEST_F(PortApiTest, BackendNamesGoBothWays) {
  const struct {
    enum portio_backend backend;
    const char* name;
  } cases[] = {
      {PORTIO_BACKEND_DEFAULT, "default"}, {PORTIO_BACKEND_AUTO, "auto"},
      {PORTIO_BACKEND_PPDEV, "ppdev"},     {PORTIO_BACKEND_DIRECT, "direct"},
      {PORTIO_BACKEND_SIM, "sim"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(portio_backend_name(c.backend), c.name);
    EXPECT_EQ(portio_backend_from_name(c.name), c.backend) << c.name;
  }
  // No name is no mistake: both forms ask for the default backend.
  EXPECT_EQ(portio_backend_from_name(nullptr), PORTIO_BACKEND_DEFAULT);
  EXPECT_EQ(portio_backend_from_name(""), PORTIO_BACKEND_DEFAULT);
  // 5 is the first number after the last backend, which catches a bound that is off by one.
  EXPECT_EQ(portio_backend_name(static_cast<enum portio_backend>(5)), nullptr);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  // Backend names are matched in lower case only, unlike the pin names. The -1 is needed for
  // failure because the default is a valid answer.
  EXPECT_EQ(portio_backend_from_name("SIM"), -1);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  // The message lists the four ways to choose from and leaves out "default", although that word is
  // accepted too.
  EXPECT_STREQ(portio_error_message(),
               "'SIM' is no backend: they are auto, ppdev, direct and sim.");
}

// Each output pin from a register at 0x00, set to the level that sets its
// bit; each input pin read from a status with only its bit set, and clear.
TEST_F(PortApiTest, EachPinIsItsRegisterBitByElectricalLevel) {
  const struct {
    unsigned pin;
    const char* name;
    int reg;
    int bit;
    // On an inverted pin a set bit means a low level. BUSY with status 0x80 therefore reads 0 and
    // with 0x7f reads 1, and STROBE gets its bit by being set to 0.
    int inverted;
    int level;            // outputs: the level set; inputs: the level read of `status`
    // Each input has two rows. 0x40 has only the bit of ACK set and 0xbf all bits but that one, so
    // a read that looked at a neighbouring bit would fail in one of them.
    std::uint8_t status;  // inputs only
    // An output pin shares its register with others, so setting it is a read followed by a write.
    // An input pin takes one read.
    const char* trace;
  } cases[] = {
      {1, "STROBE", PORTIO_REGISTER_CONTROL, 0, 1, 0, 0, "in 0x37a 0x00\nout 0x37a 0x01\n"},
      {2, "D0", PORTIO_REGISTER_DATA, 0, 0, 1, 0, "in 0x378 0x00\nout 0x378 0x01\n"},
      {3, "D1", PORTIO_REGISTER_DATA, 1, 0, 1, 0, "in 0x378 0x00\nout 0x378 0x02\n"},
      {4, "D2", PORTIO_REGISTER_DATA, 2, 0, 1, 0, "in 0x378 0x00\nout 0x378 0x04\n"},
      {5, "D3", PORTIO_REGISTER_DATA, 3, 0, 1, 0, "in 0x378 0x00\nout 0x378 0x08\n"},
      {6, "D4", PORTIO_REGISTER_DATA, 4, 0, 1, 0, "in 0x378 0x00\nout 0x378 0x10\n"},
      {7, "D5", PORTIO_REGISTER_DATA, 5, 0, 1, 0, "in 0x378 0x00\nout 0x378 0x20\n"},
      {8, "D6", PORTIO_REGISTER_DATA, 6, 0, 1, 0, "in 0x378 0x00\nout 0x378 0x40\n"},
      {9, "D7", PORTIO_REGISTER_DATA, 7, 0, 1, 0, "in 0x378 0x00\nout 0x378 0x80\n"},
      {10, "ACK", PORTIO_REGISTER_STATUS, 6, 0, 1, 0x40, "in 0x379 0x40\n"},
      {10, "ACK", PORTIO_REGISTER_STATUS, 6, 0, 0, 0xbf, "in 0x379 0xbf\n"},
      {11, "BUSY", PORTIO_REGISTER_STATUS, 7, 1, 0, 0x80, "in 0x379 0x80\n"},
      {11, "BUSY", PORTIO_REGISTER_STATUS, 7, 1, 1, 0x7f, "in 0x379 0x7f\n"},
      {12, "PAPER-OUT", PORTIO_REGISTER_STATUS, 5, 0, 1, 0x20, "in 0x379 0x20\n"},
      {12, "PAPER-OUT", PORTIO_REGISTER_STATUS, 5, 0, 0, 0xdf, "in 0x379 0xdf\n"},
      {13, "SELECT", PORTIO_REGISTER_STATUS, 4, 0, 1, 0x10, "in 0x379 0x10\n"},
      {13, "SELECT", PORTIO_REGISTER_STATUS, 4, 0, 0, 0xef, "in 0x379 0xef\n"},
      {14, "AUTOFD", PORTIO_REGISTER_CONTROL, 1, 1, 0, 0, "in 0x37a 0x00\nout 0x37a 0x02\n"},
      {15, "ERROR", PORTIO_REGISTER_STATUS, 3, 0, 1, 0x08, "in 0x379 0x08\n"},
      {15, "ERROR", PORTIO_REGISTER_STATUS, 3, 0, 0, 0xf7, "in 0x379 0xf7\n"},
      {16, "INIT", PORTIO_REGISTER_CONTROL, 2, 0, 1, 0, "in 0x37a 0x00\nout 0x37a 0x04\n"},
      {17, "SELECT-IN", PORTIO_REGISTER_CONTROL, 3, 1, 0, 0, "in 0x37a 0x00\nout 0x37a 0x08\n"},
  };
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  for (const auto& c : cases) {
    SCOPED_TRACE("pin " + std::to_string(c.pin) + " " + c.name);
    EXPECT_STREQ(portio_pin_name(c.pin), c.name);
    EXPECT_EQ(portio_pin_register(c.pin), c.reg);
    EXPECT_EQ(portio_pin_bit(c.pin), c.bit);
    EXPECT_EQ(portio_pin_inverted(c.pin), c.inverted);
    // Cleared for each row, because a set keeps the other bits: what the previous pin left would
    // turn up in the byte written for this one.
    Sim().Write(0x378, 0x00);
    Sim().Write(0x37a, 0x00);
    Sim().Write(0x379, c.status);
    // Moves the start that SetUp noted, so that the trace compared below is that of this row
    // alone.
    trace_start_ = lpt_test::ReadFile(TracePath()).size();
    if (c.reg == PORTIO_REGISTER_STATUS) {
      EXPECT_EQ(portio_port_get_pin(port, c.pin), c.level) << portio_error_message();
      // The same answer from a byte already in hand, without a port.
      EXPECT_EQ(portio_pin_level_in(c.pin, c.status), c.level);
    } else {
      const int level = c.level;
      // A single pin is passed as arrays of length one.
      ASSERT_EQ(portio_port_set_pins(port, &c.pin, &level, 1), 0) << portio_error_message();
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << c.bit);
      // Starting from 0x00, the byte that puts the pin at this level is its bit alone.
      EXPECT_EQ(portio_pin_with_level(c.pin, 0x00, c.level), bit);
      EXPECT_EQ(portio_pin_level_in(c.pin, bit), c.level);
      // With the bit clear the level is the opposite one, for inverted pins too: STROBE is low at
      // 0x01 and high at 0x00.
      EXPECT_EQ(portio_pin_level_in(c.pin, 0x00), 1 - c.level);
    }
    // Besides the order of the accesses, this shows that the functions working on a plain byte
    // touch no register.
    EXPECT_EQ(TraceSince(), c.trace);
  }
}

TEST_F(PortApiTest, GroundAndMissingPinsAreNoSignalPins) {
  // The edges of both groups: 18 and 25 are the first and the last ground pin, 0 and 26 lie just
  // outside the connector.
  for (const unsigned pin : {0u, 18u, 25u, 26u}) {
    SCOPED_TRACE(pin);
    EXPECT_EQ(portio_pin_name(pin), nullptr);
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
    EXPECT_EQ(portio_pin_register(pin), -1);
    EXPECT_EQ(portio_pin_bit(pin), -1);
    EXPECT_EQ(portio_pin_inverted(pin), -1);
    EXPECT_EQ(portio_pin_level_in(pin, 0xff), -1);
    EXPECT_EQ(portio_pin_with_level(pin, 0x00, 1), -1);
  }
  // The comma operator runs the failing call first and then hands on the message it left.
  EXPECT_STREQ((portio_pin_name(20), portio_error_message()),
               "Pin 20 is a ground pin: the signals are on the pins 1 to 17.");
}

TEST_F(PortApiTest, AWriteTheRegisterTakesIsCheckedWithoutAnAccess) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  // 0xff and, below, 0x0f are the highest bytes that the two registers take.
  EXPECT_EQ(portio_port_check_write(port, PORTIO_REGISTER_DATA, 0xff), 0);
  EXPECT_EQ(portio_error_kind(), PORTIO_OK);
  EXPECT_EQ(portio_port_check_write(port, PORTIO_REGISTER_CONTROL, 0x0f), 0);
  EXPECT_EQ(TraceSince(), "");
}

// The port's first pulse that does not wait makes its thread's timer:
// without a free descriptor it is
// refused in the library's own words, before anything is written.
TEST_F(PortApiTest, APulseWithoutADescriptorForItsTimerSaysWhy) {
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour checker built with it reads /proc/self/maps at
  // its first look at an object's type, and needs a free descriptor too.
  GTEST_SKIP() << "no descriptor is left for the sanitizers' run-time";
#endif
  struct portio_port* port = OpenSim("0x278");
  const PortCloser closer{port};
  // The trace file is opened at the first access and needs a descriptor too. Opened only under the
  // lowered limit, it could fail in place of the timer.
  ASSERT_GE(portio_port_read(port, PORTIO_REGISTER_DATA), 0);  // the trace's file open
  // The results are kept and checked after the limit is back: a failing check would itself need
  // descriptors, and an ASSERT would leave the test with the limit still lowered.
  int result = 0;
  std::string message;
  int error_number = 0;
  {
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    // `dup` returns the lowest number that is free, so all numbers below it are in use. If it
    // gives 5, a limit of 5 allows 0 to 4 and nothing can be opened any more.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    // Only the soft limit changes. The hard one stays, so the process may raise the soft one again
    // without special rights.
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    result =
        portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x01, 0, 1000, PORTIO_PULSE_NOWAIT, nullptr);
    // Copied at once, since a later call into the library replaces the message.
    message = portio_error_message();
    error_number = portio_error_errno();
    ::setrlimit(RLIMIT_NOFILE, &saved);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error_number, EMFILE);
  EXPECT_EQ(message,
            "No timer for the pulses can be made: this process has as many files open as it may "
            "(EMFILE; ulimit -n raises the limit). Nothing was written to the port.");
  // The trace is not empty here, as the first read is in it, so the test looks for a write and not
  // for any line at all.
  EXPECT_EQ(TraceSince().find("out"), std::string::npos) << TraceSince();
  // A pulse that waits goes through on the same port, so the refusal has left it usable.
  EXPECT_EQ(portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x01, 0, 1000, 0, nullptr), 0)
      << portio_error_message();
}

TEST_F(PortApiTest, PinsAreFoundByTheirNamesInAnyCase) {
  const std::pair<const char*, int> rows[] = {
      {"STROBE", 1},     {"d0", 2},      {"D7", 9},      {"Ack", 10},       {"busy", 11},
      {"paper-out", 12}, {"SELECT", 13}, {"autofd", 14}, {"select-in", 17},
  };
  for (const auto& [name, pin] : rows) {
    EXPECT_EQ(portio_pin_from_name(name), pin) << name;
  }
  // Apart from the case the spelling has to be exact: a blank at the end, a missing hyphen or the
  // number in place of the name are all refused.
  for (const char* wrong : {"", "D8", "pin2", "2", "BUSY ", "PAPEROUT"}) {
    EXPECT_EQ(portio_pin_from_name(wrong), -1) << wrong;
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID) << wrong;
  }
  // The names come in the order of their pins, from 1 to 17.
  EXPECT_STREQ((portio_pin_from_name("D8"), portio_error_message()),
               "'D8' is the name of no pin: the signal pins are STROBE, D0, D1, D2, D3, D4, D5, "
               "D6, D7, ACK, BUSY, PAPER-OUT, SELECT, AUTOFD, ERROR, INIT, SELECT-IN, in any "
               "case.");
  EXPECT_EQ(portio_pin_from_name(nullptr), -1);
}

// Pins of both registers at once: each read once and written once, data first.
TEST_F(PortApiTest, SetPinsWritesEachRegisterOnceDataFirst) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  Sim().Write(0x378, 0xf0);
  Sim().Write(0x37a, 0x0b);  // every control pin low
  // Data and control pins are mixed on purpose, so the calls have to be gathered by register and
  // not made pin by pin, which would take five writes.
  const unsigned pins[] = {17, 2, 1, 9, 16};
  const int levels[] = {1, 1, 1, 0, 7};  // any level but 0 is high
  ASSERT_EQ(portio_port_set_pins(port, pins, levels, 5), 0) << portio_error_message();
  // Data: 0xf0 with D0 set is 0xf1, and with D7 cleared 0x71. Control: STROBE and SELECT-IN are
  // inverted, so high clears bits 0 and 3 and 0x0b becomes 0x02; INIT is not, so high sets bit 2
  // and gives 0x06.
  EXPECT_EQ(TraceSince(), "in 0x378 0xf0\nout 0x378 0x71\nin 0x37a 0x0b\nout 0x37a 0x06\n");
  // An empty list is a success and no error.
  EXPECT_EQ(portio_port_set_pins(port, pins, levels, 0), 0);
}

// A trace line that cannot be written (ulimit -f): the access reached the
// port all the same, and the call says so.
TEST_F(PortApiTest, AMissingTraceLineIsAFailureAfterTheAccess) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  Sim().Write(0x37a, 0x00);
  // The file has to be open and hold this line before its size is taken for the limit below.
  ASSERT_EQ(portio_port_write(port, PORTIO_REGISTER_DATA, 0x01), 0);  // the trace is open
  struct sigaction ignore {};
  // By default this signal ends the process when a write goes past the file size limit. Ignored,
  // it lets the write fail with an error that the library can report.
  ignore.sa_handler = SIG_IGN;
  struct sigaction before_signal {};
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before_signal), 0);
  struct rlimit before_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before_limit), 0);
  // The limit is the present size of the trace, so not one more byte can be added to it. As the
  // hard limit is unchanged, the old value can be set again afterwards.
  const rlimit full{static_cast<rlim_t>(lpt_test::ReadFile(TracePath()).size()),
                    before_limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);

  // Nothing is checked until the limit is lifted: a failed ASSERT would leave it in force for the
  // following tests. Each kind is taken right after its call, before the next one replaces it.
  const int write = portio_port_write(port, PORTIO_REGISTER_DATA, 0x5a);
  const enum portio_error write_kind = portio_error_kind();
  const std::string write_words = portio_error_message();
  const int read = portio_port_read(port, PORTIO_REGISTER_DATA);
  const enum portio_error read_kind = portio_error_kind();
  const unsigned pins[] = {2, 1};
  const int levels[] = {0, 0};
  const int set = portio_port_set_pins(port, pins, levels, 2);
  const enum portio_error set_kind = portio_error_kind();

  // The limit goes first and the signal second. The other way round, a write between the two could
  // end the process.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before_limit), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &before_signal, nullptr), 0);
  EXPECT_EQ(write, -1);
  // A kind of its own, because the caller must not simply repeat the call: the byte is already at
  // the port.
  EXPECT_EQ(write_kind, PORTIO_ERROR_AFTER_ACCESS);
  EXPECT_NE(write_words.find("The byte 0x5a was written to the port 0x378, but it could not be "
                             "recorded in the trace file"),
            std::string::npos)
      << write_words;
  // The read gives its value, the pins went to both registers.
  EXPECT_EQ(read, 0x5a);
  // The value was returned although the kind is an error, so after a read without a trace line -1
  // is not the sign to look for.
  EXPECT_EQ(read_kind, PORTIO_ERROR_AFTER_ACCESS);
  EXPECT_EQ(set, -1);
  EXPECT_EQ(set_kind, PORTIO_ERROR_AFTER_ACCESS);
  // D0 was already low in 0x5a, so the byte stays as it was.
  EXPECT_EQ(Sim().Read(0x378), 0x5a & ~0x01);
  // STROBE is inverted, so low sets bit 0. The data register comes first, and its missing trace
  // line did not keep the call from writing this one.
  EXPECT_EQ(Sim().Read(0x37a), 0x01);
  // Only the line from before the limit is there; the failed ones left no partial text behind.
  EXPECT_EQ(TraceSince(), "out 0x378 0x01\n");
}

}  // namespace
