#pragma once

#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace lpt_guest {

// Pass and fail counts kept in memory shared with every child process, so a
// check made in a child counts in the closing line the parent prints.
class Tally {
 public:
  Tally() {
    void* memory =
        ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    counts_ = memory == MAP_FAILED ? nullptr : new (memory) Counts{};
  }
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;
  ~Tally() {
    if (counts_ != nullptr) ::munmap(counts_, sizeof(Counts));
  }
  bool IsReady() const { return counts_ != nullptr; }

  // One check: "PASS name" or "FAIL name: detail".
  bool Check(bool passed, const std::string& name, const std::string& detail = "") {
    (passed ? counts_->passed : counts_->failed).fetch_add(1);
    std::printf("%s %s%s%s\n", passed ? "PASS" : "FAIL", name.c_str(),
                passed || detail.empty() ? "" : ": ", passed ? "" : detail.c_str());
    std::fflush(stdout);
    return passed;
  }
  void Fail(const std::string& name, const std::string& detail) { Check(false, name, detail); }

  int Passed() const { return counts_->passed.load(); }
  int Failed() const { return counts_->failed.load(); }

  // The closing line the run's script reads, and the program's exit status:
  // "N passed, M failed", 0 when none failed. A tally that could not be made
  // is one failure.
  int Close() const {
    if (!IsReady()) {
      std::printf("0 passed, 1 failed\n");
      return 1;
    }
    std::printf("%d passed, %d failed\n", Passed(), Failed());
    std::fflush(stdout);
    return Failed() == 0 ? 0 : 1;
  }

 private:
  struct Counts {
    std::atomic<int> passed{0};
    std::atomic<int> failed{0};
  };
  Counts* counts_ = nullptr;
};

}  // namespace lpt_guest
