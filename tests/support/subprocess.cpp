/*
 * Starts a program with posix_spawn, polls for its end up to a limit, and reads back what it
 * printed once it is gone. The output goes to files rather than pipes, so nobody has to drain it
 * during the wait and a child that prints a lot cannot block on a full pipe.
 */
#include "subprocess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>

#include "portio_internal/unique_fd.hpp"
#include "temp_dir.hpp"

namespace lpt_test {

namespace {

// The child's wait status, or nothing when it is still running at the limit.
std::optional<int> WaitFor(pid_t child, int time_limit_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
  int status = 0;
  // WNOHANG returns 0 while the child runs. The poll comes before the deadline check, so even with
  // a limit of 0 a child that has already ended gives its status.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, int time_limit_ms) {
  // What the child prints goes to files of a private directory, removed
  // with it.
  const TempDir output;
  const std::string out_path = output.File("out");
  const std::string err_path = output.File("err");
  portio::UniqueFd out_fd(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  portio::UniqueFd err_fd(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!out_fd.IsOpen() || !err_fd.IsOpen()) throw std::runtime_error("cannot create output files");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies, so the child keeps descriptors 1 and 2 but not the
  // originals.
  posix_spawn_file_actions_adddup2(&actions, out_fd.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd.Get(), STDERR_FILENO);

  std::vector<std::string> environment_text;
  // The search path, and the sanitizers' settings in a sanitized build.
  for (const char* inherited : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(inherited)) {
      environment_text.push_back(std::string(inherited) + "=" + value);
    }
  }
  for (const auto& [name, value] : environment) environment_text.push_back(name + "=" + value);
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // envp points into these strings, so environment_text must be complete before this loop.
  for (std::string& variable : environment_text) envp.push_back(variable.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t child = 0;
  // argv[0] is taken as a path: posix_spawn, unlike posix_spawnp, does not search PATH.
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  if (spawned == 0) {
    std::optional<int> status = WaitFor(child, time_limit_ms);
    if (!status) {
      result.timed_out = true;
      ::kill(child, SIGKILL);
      // Gives the empty optional an int for waitpid to fill; this wait then reaps the child. Ended
      // by SIGKILL, it reports signal 9 and exit_status 128 + 9 = 137.
      status = 0;
      ::waitpid(child, &*status, 0);
    }
    result.signal = WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
    result.exit_status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + result.signal;
  }
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
  return result;
}

}  // namespace lpt_test
