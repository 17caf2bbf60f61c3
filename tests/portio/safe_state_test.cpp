// The safe state on the simulated port: a program that sets it and then
// ends in each way there is; the lines at the safe state after, the trace
// as the witness that nothing was written while the program lived.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "portio/port.h"
#include "portio_internal/sim_port_file.hpp"
#include "temp_dir.hpp"

namespace {

constexpr const char* kGuarded = "--guarded";

// The program under test: sets the safe state (data 0x00, control 0x04),
// drives the lines away from it, says "ready" on its standard output, and
// ends as asked once a byte comes on its standard input.
int GuardedProgram(const std::string& ending) {
  portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  if (port == nullptr || portio_port_set_safe_state(port, 0x00, 0x04) != 0 ||
      portio_port_write(port, PORTIO_REGISTER_DATA, 0xFF) != 0 ||
      portio_port_write(port, PORTIO_REGISTER_CONTROL, 0x01) != 0) {
    return 3;
  }
  if (ending == "changed") {
    // The last state asked is the one written.
    portio_port_set_safe_state(port, 0x11, -1);
  }
  if (ending == "fork") {
    // A child that outlives its parent with every descriptor it inherited.
    if (::fork() == 0) {
      ::sleep(3);
      ::_exit(0);
    }
  }
  if (ending == "pulse") {
    portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x5A, 0x00, 10'000'000'000, PORTIO_PULSE_NOWAIT,
                      nullptr);
  }
  if (::write(STDOUT_FILENO, "ready\n", 6) != 6) {
    return 4;
  }
  char byte = 0;
  if (::read(STDIN_FILENO, &byte, 1) != 1) {
    return 5;
  }
  if (ending == "close") {
    portio_port_close(port);
    return 0;
  }
  // Its guardian was killed meanwhile: the lines driven again, then the
  // program killed in turn.
  if (ending == "write after the guardian's death" &&
      portio_port_write(port, PORTIO_REGISTER_DATA, 0x0F) != 0) {
    return 8;
  }
  if (ending == "safe state asked again after the guardian's death" &&
      portio_port_set_safe_state(port, 0x00, 0x04) != 0) {
    return 8;
  }
  if (ending == "pulse after the guardian's death" &&
      portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x3C, 0x0F, 1'000'000, 0, nullptr) != 0) {
    return 8;
  }
  if (ending == "abort") {
    std::abort();
  }
  if (ending == "exit") {
    std::exit(0);
  }
  if (ending == "exec") {
    ::execl("/bin/true", "true", static_cast<char*>(nullptr));
    return 6;
  }
  ::raise(SIGKILL);
  return 7;
}

class SafeStateTest : public ::testing::Test {
 protected:
  std::string Sim() const { return dir_.File("sim"); }
  std::string Trace() const { return dir_.File("trace"); }
  std::uint8_t Register(std::uint16_t address) const {
    return portio::SimPortFile::Open(Sim()).Read(address);
  }
  std::vector<std::string> TraceLines() const {
    std::vector<std::string> lines;
    std::string text = lpt_test::ReadFile(Trace());
    std::size_t begin = 0;
    while (begin < text.size()) {
      const std::size_t end = text.find('\n', begin);
      lines.push_back(text.substr(begin, end - begin));
      begin = end + 1;
    }
    return lines;
  }

  // Runs the program until it is ready; its pid, and pipes to it.
  void Start(const std::string& ending) {
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::dup2(to_child[0], STDIN_FILENO);
      ::dup2(from_child[1], STDOUT_FILENO);
      ::setenv("PORTIO_SIM_FILE", Sim().c_str(), 1);
      ::setenv("PORTIO_TRACE", Trace().c_str(), 1);
      ::execl(self.c_str(), self.c_str(), kGuarded, ending.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    to_child_ = to_child[1];
    from_child_ = from_child[0];
    char ready[6] = {};
    ASSERT_EQ(::read(from_child_, ready, sizeof ready), 6) << "the program did not start";
  }
  // Lets it end; its wait status.
  int End() {
    const char go = 'g';
    EXPECT_EQ(::write(to_child_, &go, 1), 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(to_child_);
    ::close(from_child_);
    return status;
  }
  // Polls for the safe state for up to a few seconds: a guardian on a busy
  // machine may take its time; bench/ measures how long.
  bool ReachesSafeState(std::uint8_t data, std::uint8_t control) const {
    for (int i = 0; i < 5000; ++i) {
      if (Register(0x378) == data && Register(0x37a) == control) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The guardian of this test's port: the process of that name that maps
  // its simulated file.
  pid_t Guardian() const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      std::string command;
      std::string maps;
      try {
        command = lpt_test::ReadFile(entry.path() / "comm");
        maps = lpt_test::ReadFile(entry.path() / "maps");
      } catch (...) {
        continue;  // gone meanwhile, or another user's
      }
      if (command == "portio-guard\n" && maps.find(Sim()) != std::string::npos) {
        return static_cast<pid_t>(std::stol(name));
      }
    }
    return -1;
  }
  // Kills it and waits until it has ended (a zombie of init's at most).
  void KillGuardian() const {
    const pid_t guardian = Guardian();
    ASSERT_GT(guardian, 0) << "no guardian maps " << Sim();
    ASSERT_EQ(::kill(guardian, SIGKILL), 0);
    const std::string stat = "/proc/" + std::to_string(guardian) + "/stat";
    for (int i = 0; i < 5000; ++i) {
      std::string state;
      try {
        state = lpt_test::ReadFile(stat);
      } catch (...) {
        return;
      }
      if (state.find(") Z") != std::string::npos || state.empty()) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the guardian did not end";
  }

  lpt_test::TempDir dir_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

struct Ending {
  const char* name;
  int signal;  // what ends the program, 0 for an exit
};

class EndingTest : public SafeStateTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, LinesGoToTheSafeStateAndNothingIsWrittenBefore) {
  const Ending& ending = GetParam();
  Start(ending.name);
  // While the program lives, the trace holds its own writes alone.
  std::vector<std::string> own = {"out 0x378 0xff", "out 0x37a 0x01"};
  if (std::string(ending.name) == "pulse") {
    own.push_back("out 0x378 0x5a");
  }
  EXPECT_EQ(TraceLines(), own);

  const int status = End();
  if (ending.signal != 0) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal) << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status)) << status;
  }
  ASSERT_TRUE(ReachesSafeState(0x00, 0x04));
  own.insert(own.end(), {"out 0x378 0x00", "out 0x37a 0x04"});
  EXPECT_EQ(TraceLines(), own);
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingTest,
                         ::testing::Values(Ending{"kill", SIGKILL}, Ending{"abort", SIGABRT},
                                           Ending{"exit", 0}, Ending{"exec", 0},
                                           // A child that keeps every inherited descriptor
                                           // does not keep the guardian waiting.
                                           Ending{"fork", SIGKILL},
                                           // Killed mid-pulse: the pulse's value goes too.
                                           Ending{"pulse", SIGKILL}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A guardian someone killed writes nothing as it dies, and the next write,
// pulse or safe state asked starts another before it touches the lines: the
// program's own death later still leaves them safe.
TEST_F(SafeStateTest, AGuardianKilledIsReplacedBeforeTheLinesAreDrivenAgain) {
  const struct {
    const char* ending;
    std::vector<std::string> lines;  // what the program wrote after the guardian's death
  } cases[] = {
      {"write after the guardian's death", {"out 0x378 0x0f"}},
      {"pulse after the guardian's death", {"out 0x378 0x3c", "out 0x378 0x0f"}},
      {"safe state asked again after the guardian's death", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    ::unlink(Trace().c_str());
    Start(c.ending);
    KillGuardian();
    std::vector<std::string> own = {"out 0x378 0xff", "out 0x37a 0x01"};
    EXPECT_EQ(TraceLines(), own);
    EXPECT_EQ(Register(0x378), 0xFF);
    const int status = End();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(ReachesSafeState(0x00, 0x04));
    own.insert(own.end(), c.lines.begin(), c.lines.end());
    own.insert(own.end(), {"out 0x378 0x00", "out 0x37a 0x04"});
    EXPECT_EQ(TraceLines(), own);
  }
}

TEST_F(SafeStateTest, TheLastStateAskedIsTheOneWritten) {
  Start("changed");
  End();
  ASSERT_TRUE(ReachesSafeState(0x11, 0x01));
  EXPECT_EQ(TraceLines(),
            (std::vector<std::string>{"out 0x378 0xff", "out 0x37a 0x01", "out 0x378 0x11"}));
}

TEST_F(SafeStateTest, CloseSendsTheGuardianAwayWithoutAWrite) {
  Start("close");
  EXPECT_TRUE(WIFEXITED(End()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{"out 0x378 0xff", "out 0x37a 0x01"}));
  EXPECT_EQ(Register(0x378), 0xFF);
}

TEST_F(SafeStateTest, WrongStatesAreRefused) {
  ::setenv("PORTIO_SIM_FILE", Sim().c_str(), 1);
  portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  ASSERT_NE(port, nullptr) << portio_error_message();
  for (const auto& [data, control] : {std::pair{256, -1}, std::pair{-2, -1}, std::pair{0, 0x10}}) {
    EXPECT_EQ(portio_port_set_safe_state(port, data, control), -1) << data << " " << control;
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  }
  EXPECT_EQ(portio_port_set_safe_state(nullptr, 0, 0), -1);
  // Both -1: no safe state, and no guardian to make.
  EXPECT_EQ(portio_port_set_safe_state(port, -1, -1), 0);
  portio_port_close(port);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kGuarded) {
    return GuardedProgram(argv[2]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
