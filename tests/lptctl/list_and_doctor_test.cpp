// list and doctor print what the port library's public API gives: the
// inventory in stable columns or JSON, the checks in the report's form.
// The library's checks themselves are tested on prepared trees in
// tests/portio; here the simulated port gives a world of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_system.hpp"
#include "lptctl/system_commands.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "temp_dir.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A command run with its two streams kept.
struct Ran {
  // What the command returned, which the tests compare as its exit status: 0 when it did its work,
  // 1 when the port cannot be used or the output cannot be written.
  int status = 0;
  std::string out;
  std::string err;
};

// Takes over the stream and closes it, so a caller can read each stream once and must not touch it
// afterwards. The rewind comes first because the command leaves the position at the end of what it
// wrote; without it the first fread would find nothing.
std::string Contents(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
    // Appending by count keeps the text exact: the buffer has no terminator, and the last block is
    // usually shorter than 4096 bytes.
    text.append(buffer, got);
  }
  std::fclose(stream);
  return text;
}

template <typename Command>
Ran RunCommand(Command command) {
  // tmpfile opens for both writing and reading, which lets Contents read back what the command
  // wrote. The files vanish when Contents closes them, so nothing is left behind.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Ran ran;
  ran.status = command(out, err);
  ran.out = Contents(out);
  ran.err = Contents(err);
  return ran;
}

TEST(List, OneTabSeparatedLinePerPortInStableColumns) {
  // The rows cover the last column's three values: 1 prints yes, 0 prints no and -1 prints a dash.
  // An empty text prints a dash too, so a line keeps its nine columns however little is known of
  // the port.
  const std::vector<lptctl::ListedRow> rows{
      {"parport", "parport0", "0x378", "/dev/parport0", "denied", "PCSPP,TRISTATE", "", "", 1},
      {"parport", "parport1", "0xd100", "/dev/parport1", "missing", "", "ppdev0", "lp,ppdev0", 0},
      {"firmware", "", "0x278", "", "", "", "", "", 1},
      {"unbound-card", "0000:03:00.0", "", "", "", "", "", "serial", -1},
      {"usb-printer", "lp0", "", "/dev/usb/lp0", "denied", "", "", "", -1},
      {"sim", "sim", "", "/run/portio-sim", "rw", "", "", "", -1},
  };
  EXPECT_EQ(lptctl::TsvText(rows),
            "parport\tparport0\t0x378\t/dev/parport0\tdenied\tPCSPP,TRISTATE\t-\t-\tyes\n"
            "parport\tparport1\t0xd100\t/dev/parport1\tmissing\t-\tppdev0\tlp,ppdev0\tno\n"
            "firmware\t-\t0x278\t-\t-\t-\t-\t-\tyes\n"
            "unbound-card\t0000:03:00.0\t-\t-\t-\t-\t-\tserial\t-\n"
            "usb-printer\tlp0\t-\t/dev/usb/lp0\tdenied\t-\t-\t-\t-\n"
            "sim\tsim\t-\t/run/portio-sim\trw\t-\t-\t-\t-\n");
  // JSON tells two kinds of emptiness apart: a single value such as the name becomes null, while
  // modes and drivers become an empty list. The comma-joined "PCSPP,TRISTATE" is split into two
  // strings.
  EXPECT_EQ(lptctl::JsonText({rows[0], rows[2]}),
            "[{\"kind\":\"parport\",\"name\":\"parport0\",\"base\":\"0x378\","
            "\"node\":\"/dev/parport0\",\"access\":\"denied\",\"modes\":[\"PCSPP\",\"TRISTATE\"],"
            "\"holder\":null,\"drivers\":[],\"firmware\":true},"
            "{\"kind\":\"firmware\",\"name\":null,\"base\":\"0x278\",\"node\":null,"
            "\"access\":null,\"modes\":[],\"holder\":null,\"drivers\":[],\"firmware\":true}]\n");
  // With no rows JSON still gives a complete document, an empty array and its newline, while the
  // tab-separated form gives no bytes at all.
  EXPECT_EQ(lptctl::JsonText({}), "[]\n");
  EXPECT_EQ(lptctl::TsvText({}), "");
}

class OnTheSimulatedPort : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so file_ already holds its path here. Only
  // the path is set; the file does not exist until a test makes it.
  OnTheSimulatedPort() { ::setenv("PORTIO_SIM_FILE", file_.c_str(), 1); }
  lpt_test::CleanSettings clean_;
  lpt_test::TempDir files_;
  // Built from files_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  std::string file_ = files_.File("sim");
};

// The simulated port is listed when its file exists, and then nobody is
// told that the system knows no port.
TEST_F(OnTheSimulatedPort, ListShowsItsFileAndNoNoPortNote) {
  // Makes the file. The returned object is dropped at once, but the file stays on disk for RunList
  // to find.
  portio::SimPortFile::Open(file_);
  const Ran ran =
      RunCommand([](std::FILE* out, std::FILE* err) { return lptctl::RunList(false, out, err); });
  EXPECT_EQ(ran.status, 0);
  // One line for each of its bases, as each is opened (-p 0x278 --backend sim).
  EXPECT_EQ(ran.out, "sim\tsim\t0x378\t" + file_ + "\trw\t-\t-\t-\t-\n" + "sim\tsim\t0x278\t" +
                         file_ + "\trw\t-\t-\t-\t-\n" + "sim\tsim\t0x3bc\t" + file_ +
                         "\trw\t-\t-\t-\t-\n");
  EXPECT_EQ(ran.err, "");

  // A damaged file is one problem, said once beside its three lines.
  lpt_test::WriteFile(file_, "garbage");
  const Ran damaged =
      RunCommand([](std::FILE* out, std::FILE* err) { return lptctl::RunList(false, out, err); });
  EXPECT_EQ(damaged.status, 0);
  // The damage changes nothing in the rows, whose access column still says rw. It is told on the
  // error stream only, and the status stays 0.
  EXPECT_EQ(damaged.out, ran.out);
  EXPECT_EQ(damaged.err, "lptctl: The simulated port's file '" + file_ +
                             "' is not valid: it is 7 bytes long and must be 512. This program did "
                             "not make it, so leave it alone: name another file with "
                             "PORTIO_SIM_FILE.\n");
}

TEST_F(OnTheSimulatedPort, DoctorOpensTheFileAsTheLibraryWould) {
  // The last flag chooses the form of the report: false for text here, true for JSON in
  // doctor_json below.
  const auto doctor = [](const char* backend) {
    return RunCommand([backend](std::FILE* out, std::FILE* err) {
      return lptctl::RunDoctor("0x378", backend, false, false, out, err);
    });
  };
  const auto doctor_json = [](const char* backend) {
    return RunCommand([backend](std::FILE* out, std::FILE* err) {
      return lptctl::RunDoctor("0x378", backend, false, true, out, err);
    });
  };
  const Ran missing = doctor("sim");
  EXPECT_EQ(missing.status, 0) << missing.out;
  // This second run still says "made at the first use", which also shows that the doctor run
  // before it did not create the file.
  EXPECT_EQ(
      doctor_json("sim").out,
      "{\"port\":\"0x378\",\"usable\":true,\"way\":\"sim\",\"summary\":\"Result: this user can "
      "drive the port 0x378 on the simulated port.\",\"checks\":[{\"result\":"
      "\"passed\",\"text\":\"simulated port: " +
          file_ + " (made at the first use)\",\"fix\":null}]}\n");
  EXPECT_EQ(missing.out, "Port 0x378:\nOK     simulated port: " + file_ +
                             " (made at the first use)\n"
                             "Result: this user can drive the port 0x378 on the simulated port.\n");

  lpt_test::WriteFile(file_, "garbage");
  const Ran garbage = doctor("sim");
  // A missing file gave 0 because it can still be made; a file with the wrong content gives 1,
  // since it is left as it is.
  EXPECT_EQ(garbage.status, 1);
  EXPECT_EQ(garbage.out, "Port 0x378:\nFAIL   simulated port: " + file_ +
                             " cannot be used\n"
                             "       Fix: The simulated port's file '" +
                             file_ +
                             "' is not valid: it is 7 bytes long and must be 512. This program did "
                             "not make it, so leave it alone: name another file with "
                             "PORTIO_SIM_FILE.\n"
                             "Result: the simulated port cannot serve 0x378; apply the fix "
                             "above.\n");

  // The same report as one JSON object, with a quote and a fix.
  const Ran json = RunCommand([](std::FILE* out, std::FILE* err) {
    return lptctl::RunDoctor("0x378", "sim", false, true, out, err);
  });
  // The way is null when no way works, and the fix that the text form prints on its own line sits
  // inside its check.
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out,
            "{\"port\":\"0x378\",\"usable\":false,\"way\":null,\"summary\":\"Result: the "
            "simulated port cannot serve 0x378; apply the fix above.\","
            "\"checks\":[{\"result\":\"failed\",\"text\":\"simulated port: " +
                file_ + " cannot be used\",\"fix\":\"The simulated port's file '" + file_ +
                "' is not valid: it is 7 bytes long and must be 512. This program did not make "
                "it, so leave it alone: name another file with PORTIO_SIM_FILE.\"}]}\n");

  // PORTIO_BACKEND chooses the way when the command line does not.
  ::setenv("PORTIO_BACKEND", "sim", 1);
  // file_ still holds the seven bytes written above, so choosing sim through the environment must
  // give the same report to the letter.
  EXPECT_EQ(doctor("").out, garbage.out);
  ::setenv("PORTIO_BACKEND", "simulated", 1);
  const Ran wrong = doctor("");
  EXPECT_EQ(wrong.status, 1);
  // A wrong setting is reported as a failed check on the normal output, with its own fix.
  EXPECT_THAT(wrong.out, HasSubstr("FAIL   setting: PORTIO_BACKEND is not valid\n       Fix: "
                                   "PORTIO_BACKEND='simulated' is not a valid value."));
}

TEST_F(OnTheSimulatedPort, OutputThatFailsEndsWithOne) {
  // On Linux this device can be opened, but writes to it fail as on a full disk. Short output
  // waits in the stream's buffer, so a command learns of the failure only when it flushes.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  // The simulated file is missing here, which by itself gives 0 as in the test above, so the 1
  // comes from the output alone.
  EXPECT_EQ(lptctl::RunDoctor("0x378", "sim", false, false, full, err), 1);
  EXPECT_EQ(lptctl::RunDoctor("0x378", "sim", false, true, full, err), 1);
  EXPECT_EQ(lptctl::RunList(true, full, err), 1);
  std::fclose(full);
  EXPECT_THAT(Contents(err), HasSubstr("lptctl: cannot write the output.\n"));
}

// The C functions behind list and doctor refuse what they cannot use with
// the thread's error, and never crash on it.
TEST_F(OnTheSimulatedPort, TheCFunctionsRefuseWrongArgumentsInWords) {
  EXPECT_EQ(portio_inventory_count(nullptr), 0u);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  EXPECT_STREQ(portio_error_message(),
               "portio_inventory_count: no inventory given (NULL): make it with "
               "portio_inventory_new.");
  // The text getters answer a wrong argument with an empty string instead of a null pointer, so a
  // C caller can print the result unchecked.
  EXPECT_STREQ(portio_inventory_note(nullptr, 0), "");
  EXPECT_EQ(portio_diagnose("puerto", PORTIO_BACKEND_SIM, 0), nullptr);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  EXPECT_THAT(portio_error_message(), HasSubstr("'puerto'"));
  EXPECT_EQ(portio_diagnose("0x378", static_cast<enum portio_backend>(7), 0), nullptr);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);

  portio_diagnosis* diagnosis = portio_diagnose(nullptr, PORTIO_BACKEND_SIM, 0);
  ASSERT_NE(diagnosis, nullptr);
  // The call before this one failed with PORTIO_ERROR_INVALID, so PORTIO_OK here shows that a
  // successful call resets the thread's error. A null port is accepted.
  EXPECT_EQ(portio_error_kind(), PORTIO_OK);
  EXPECT_EQ(portio_diagnosis_usable(diagnosis), 1);
  EXPECT_STREQ(portio_diagnosis_way(diagnosis), "sim");
  ASSERT_EQ(portio_diagnosis_count(diagnosis), 1u);
  EXPECT_EQ(portio_diagnosis_result(diagnosis, 0), PORTIO_CHECK_PASSED);
  EXPECT_STREQ(portio_diagnosis_fix(diagnosis, 0), "");
  // With one check the only valid index is 0, so 1 is the first one past the end.
  EXPECT_STREQ(portio_diagnosis_text(diagnosis, 1), "");
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  EXPECT_STREQ(portio_error_message(), "The diagnosis has no check 1: it has 1 check, from 0.");
  // The 0 alone reads like "not usable"; only the error message tells a missing diagnosis from a
  // bad verdict.
  EXPECT_EQ(portio_diagnosis_usable(nullptr), 0);
  EXPECT_STREQ(portio_error_message(), "No diagnosis given (NULL): make it with portio_diagnose.");
  portio_diagnosis_free(diagnosis);
  portio_diagnosis_free(nullptr);
  portio_inventory_free(nullptr);

  // An index past the end is told with the index asked and the count there is.
  portio_inventory* inventory = portio_inventory_new();
  ASSERT_NE(inventory, nullptr);
  // The counts are read from the inventory instead of being written here, so the expected messages
  // fit however many entries and notes it holds.
  const std::string entries = std::to_string(portio_inventory_count(inventory));
  const std::string notes = std::to_string(portio_inventory_note_count(inventory));
  EXPECT_STREQ(portio_inventory_name(inventory, 40), "");
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  // The text stops at "entr" so that it matches both "entry" and "entries".
  EXPECT_THAT(portio_error_message(),
              HasSubstr("there is no entry 40 in an inventory of " + entries + " entr"));
  EXPECT_STREQ(portio_inventory_note(inventory, 41), "");
  EXPECT_THAT(portio_error_message(),
              HasSubstr("there is no note 41 in an inventory of " + notes + " note"));
  portio_inventory_free(inventory);

  // The simulated port has only the conventional addresses.
  diagnosis = portio_diagnose("parport5", PORTIO_BACKEND_SIM, 0);
  // Unlike "puerto", this name is understood, so there is a diagnosis to read: the refusal is a
  // failed check with a fix, not a null pointer.
  ASSERT_NE(diagnosis, nullptr);
  EXPECT_EQ(portio_diagnosis_usable(diagnosis), 0);
  EXPECT_STREQ(portio_diagnosis_way(diagnosis), "");
  EXPECT_THAT(portio_diagnosis_fix(diagnosis, 0),
              HasSubstr("The simulated port has only the addresses 0x378, 0x278 and 0x3bc"));
  portio_diagnosis_free(diagnosis);
}

// doctor's verdict and get's result under the same settings, both through
// the public API: PORTIO_BACKEND=sim and the simulated file as given.
TEST_F(OnTheSimulatedPort, DoctorSaysWhatGetWillFind) {
  ::setenv("PORTIO_BACKEND", "sim", 1);
  const std::string good = files_.File("good");
  portio::SimPortFile::Open(good);
  // The right length with the wrong content gets past a check of the size alone, so the content
  // itself has to be judged.
  lpt_test::WriteFile(files_.File("garbage"), std::string(512, 'x'));
  const struct {
    const char* name;
    std::string file;
    bool works;
  } cases[] = {
      {"a good file", good, true},
      {"a garbage file of the right size", files_.File("garbage"), false},
      {"a missing file", files_.File("new"), true},
      {"a missing folder", files_.File("none/sim"), false},
      {"a folder", files_.Path().string(), false},
  };
  for (const auto& c : cases) {
    ::setenv("PORTIO_SIM_FILE", c.file.c_str(), 1);
    // The diagnosis must come before the open: opening may create the missing file, and the
    // verdict would then be about a file that exists.
    portio_diagnosis* diagnosis = portio_diagnose("0x378", PORTIO_BACKEND_DEFAULT, 0);
    ASSERT_NE(diagnosis, nullptr) << c.name;
    const bool doctor = portio_diagnosis_usable(diagnosis) == 1;
    portio_diagnosis_free(diagnosis);
    portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_DEFAULT);
    // A failed open gives null and a failed read a negative number. The null test comes first so
    // that no read is tried without a port; the close below accepts null as well.
    const bool get = port != nullptr && portio_port_read(port, PORTIO_REGISTER_STATUS) >= 0;
    portio_port_close(port);
    EXPECT_EQ(doctor, c.works) << c.name;
    EXPECT_EQ(get, c.works) << c.name;
  }
}

}  // namespace
