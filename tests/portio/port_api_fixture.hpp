#pragma once
// A world of its own for the public API's tests: no PORTIO_* setting of the
// shell (CleanSettings), a private simulated port for each test, and one trace for the
// process (the library opens PORTIO_TRACE once), read from where each test
// began.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "clean_settings.hpp"
#include "portio/port.h"
#include "portio_internal/sim_port_file.hpp"
#include "temp_dir.hpp"

namespace lpt_test {

class PortApiTest : public ::testing::Test {
 protected:
  static const TempDir& ProcessDir() {
    static const TempDir dir;
    return dir;
  }
  static std::string TracePath() { return ProcessDir().File("trace"); }

  static void SetUpTestSuite() {
    settings_.emplace();
    settings_->Set("PORTIO_TRACE", TracePath().c_str());
  }
  static void TearDownTestSuite() { settings_.reset(); }

  void SetUp() override {
    sim_path_ = dir_.File("sim");
    ::setenv("PORTIO_SIM_FILE", sim_path_.c_str(), 1);
    ::unsetenv("PORTIO_BACKEND");
    sim_.emplace(portio::SimPortFile::Open(sim_path_));
    trace_start_ = ReadFile(TracePath()).size();
  }

  // What the library traced since the test began.
  std::string TraceSince() const { return ReadFile(TracePath()).substr(trace_start_); }

  // The simulated registers, as the devices on the connector see them.
  portio::SimPortFile& Sim() { return *sim_; }

  struct portio_port* OpenSim(const char* name = "0x378") {
    struct portio_port* port = portio_port_open(name, PORTIO_BACKEND_SIM);
    EXPECT_NE(port, nullptr) << portio_error_message();
    return port;
  }

  TempDir dir_;
  std::string sim_path_;
  std::optional<portio::SimPortFile> sim_;
  // For the suite: the library reads some settings once per process.
  inline static std::optional<CleanSettings> settings_;
  std::size_t trace_start_ = 0;
};

// Closes at the end of the scope.
struct PortCloser {
  struct portio_port* port;
  ~PortCloser() { portio_port_close(port); }
};

}  // namespace lpt_test
