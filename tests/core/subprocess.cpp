/*
 * Starts a program, waits for its end and returns its exit status together with what it wrote to
 * stdout and stderr. Both streams go to temporary files instead of pipes, so a child with much
 * output does not block on a full pipe while the parent sits in waitpid. The files are read by
 * name once the child has ended, then removed.
 */
#include "subprocess.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lpt_test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
  char out_template[] = "/tmp/lpt-probe-out-XXXXXX";
  char err_template[] = "/tmp/lpt-probe-err-XXXXXX";
  const int out_fd = ::mkstemp(out_template);
  const int err_fd = ::mkstemp(err_template);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("mkstemp failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);

  std::vector<std::string> environment_text;
  // The search path, and the sanitizers' settings in a sanitized build.
  for (const char* inherited : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(inherited)) {
      environment_text.push_back(std::string(inherited) + "=" + value);
    }
  }
  // The strings must all be in place before envp takes pointers into them, since a growing vector
  // moves its elements.
  for (const auto& [name, value] : environment) environment_text.push_back(name + "=" + value);
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  for (std::string& variable : environment_text) envp.push_back(variable.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t child = 0;
  // posix_spawn does not search PATH, so the first argument must be a path to the program.
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fd);
  ::close(err_fd);
  ProcessResult result;
  if (spawned == 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gets the shell's number: SIGKILL (9) gives 137.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = Slurp(out_template);
  result.err = Slurp(err_template);
  ::unlink(out_template);
  ::unlink(err_template);
  // Thrown this late so that the temporary files are gone in the failing case too.
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
  return result;
}

}  // namespace lpt_test
