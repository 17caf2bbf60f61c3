#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "panel/port_access.hpp"

namespace lpt_test {

// One call the panel made on its ways out.
struct PortCall {
  enum class Kind { Out, In, Sleep };
  Kind kind;
  panel::PortAddress address = 0;  // Out, In
  panel::DataByte value = 0;       // Out: written; In: returned
  std::uint32_t milliseconds = 0;  // Sleep

  friend bool operator==(const PortCall&, const PortCall&) = default;
};

inline PortCall Out(panel::PortAddress address, panel::DataByte value) {
  return {PortCall::Kind::Out, address, value, 0};
}
inline PortCall In(panel::PortAddress address, panel::DataByte value) {
  return {PortCall::Kind::In, address, value, 0};
}
inline PortCall Sleep(std::uint32_t milliseconds) {
  return {PortCall::Kind::Sleep, 0, 0, milliseconds};
}

// Records every call in order; status registers read what the test put in
// `status`, 0 otherwise. Sleep returns at once, after running `on_sleep`.
class RecordingPortAccess : public panel::PortAccess {
 public:
  void PortOut(panel::PortAddress address, panel::DataByte value) override {
    FailIfAsked(false);
    calls.push_back(Out(address, value));
    FailIfAsked(true);
  }
  panel::DataByte PortIn(panel::PortAddress address) override {
    FailIfAsked(false);
    const auto found = status.find(address);
    const panel::DataByte value = found != status.end() ? found->second : 0;
    calls.push_back(In(address, value));
    FailIfAsked(true);
    return value;
  }
  void Sleep(std::uint32_t milliseconds) override {
    calls.push_back(lpt_test::Sleep(milliseconds));
    if (on_sleep) {
      on_sleep(milliseconds);
    }
  }

  // The bytes written, in order, with their addresses.
  std::vector<std::pair<panel::PortAddress, panel::DataByte>> Writes() const {
    std::vector<std::pair<panel::PortAddress, panel::DataByte>> writes;
    for (const PortCall& call : calls) {
      if (call.kind == PortCall::Kind::Out) {
        writes.emplace_back(call.address, call.value);
      }
    }
    return writes;
  }

  std::vector<PortCall> calls;
  std::map<panel::PortAddress, panel::DataByte> status;
  std::function<void(std::uint32_t)> on_sleep;
  // When set, the next PortOut or PortIn throws this message instead; with
  // fail_after_access, it is made and recorded first, like a call whose
  // trace line could not be written.
  std::string fail_with;
  bool fail_after_access = false;
  // Why that failure did not reach the port, as the library tells the binding.
  panel::PortAccessError::Unreached fail_unreached = panel::PortAccessError::Unreached::kNotSaid;

 private:
  void FailIfAsked(bool after_access) {
    if (!fail_with.empty() && after_access == fail_after_access) {
      throw panel::PortAccessError(std::exchange(fail_with, {}), after_access, fail_unreached);
    }
  }
};

}  // namespace lpt_test
