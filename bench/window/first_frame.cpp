// first_frame RUNS PROGRAM...
// Starts each PROGRAM in turn, RUNS times each, on the X display in DISPLAY,
// and measures for every start the time from fork() to the first pixels the
// program puts on the screen (the X server's first Damage report after the
// start), and the program's peak resident set once it has shown its window
// (it is left 300 ms to settle, then ended with SIGTERM). Prints the median
// and the range of each, per program, and each program's ratio to the first.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
  double first_frame_ms;
  long peak_rss_kib;
};

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "first_frame: %s\n", why.c_str());
  std::exit(1);
}

class Display {
 public:
  Display() {
    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection_) != 0) Die("cannot connect to the X display");
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_, &xcb_damage_id);
    if (extension == nullptr || extension->present == 0) Die("the X server has no DAMAGE");
    damage_event_ = static_cast<std::uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
    std::free(xcb_damage_query_version_reply(connection_,
                                             xcb_damage_query_version(connection_, 1, 1), nullptr));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int skip = 0; skip < screen_number; ++skip) xcb_screen_next(&screens);
    // Damage to the root window covers drawing into every window on it.
    damage_ = xcb_generate_id(connection_);
    xcb_damage_create(connection_, damage_, screens.data->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(connection_);
  }
  ~Display() { xcb_disconnect(connection_); }

  // Forgets all damage so far and every event waiting.
  void Clear() {
    xcb_damage_subtract(connection_, damage_, XCB_NONE, XCB_NONE);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }

  // Waits for the first damage report; false after `limit`.
  bool WaitForDamage(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const bool damage = (event->response_type & 0x7F) == damage_event_;
        std::free(event);
        if (damage) return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_damage_damage_t damage_ = 0;
  std::uint8_t damage_event_ = 0;
};

Start StartOnce(Display& display, const char* program) {
  display.Clear();
  const auto started = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) Die("fork failed");
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(program, program, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  const bool shown = display.WaitForDamage(std::chrono::milliseconds(30'000));
  const auto first_frame = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!shown) Die(std::string(program) + " showed nothing within 30 s");
  // Let the server take the window away before the next start.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return {std::chrono::duration<double, std::milli>(first_frame - started).count(),
          usage.ru_maxrss};
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS PROGRAM...\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int programs = argc - 2;
  Display display;
  std::vector<std::vector<Start>> starts(static_cast<std::size_t>(programs));
  // Side by side: one start of each program in turn, so that both see the
  // same machine.
  for (int run = 0; run < runs; ++run) {
    for (int program = 0; program < programs; ++program) {
      starts[static_cast<std::size_t>(program)].push_back(StartOnce(display, argv[program + 2]));
    }
  }
  double base_frame = 0;
  double base_rss = 0;
  std::printf("%-40s %10s %17s %12s %17s %7s %7s\n", "program", "frame ms", "(min..max)",
              "peak RSS KiB", "(min..max)", "frame x", "RSS x");
  for (int program = 0; program < programs; ++program) {
    std::vector<double> frames;
    std::vector<long> rss;
    for (const Start& start : starts[static_cast<std::size_t>(program)]) {
      frames.push_back(start.first_frame_ms);
      rss.push_back(start.peak_rss_kib);
    }
    const double frame = Median(frames);
    const long memory = Median(rss);
    if (program == 0) {
      base_frame = frame;
      base_rss = static_cast<double>(memory);
    }
    std::string name = argv[program + 2];
    if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
    std::printf("%-40s %10.1f %7.1f..%-7.1f %12ld %8ld..%-8ld %7.2f %7.2f\n", name.c_str(), frame,
                *std::min_element(frames.begin(), frames.end()),
                *std::max_element(frames.begin(), frames.end()), memory,
                *std::min_element(rss.begin(), rss.end()),
                *std::max_element(rss.begin(), rss.end()), frame / base_frame,
                static_cast<double>(memory) / base_rss);
  }
  return 0;
}
