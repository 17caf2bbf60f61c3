// The public diagnosis (portio/port.h): why a port can be driven or not, as
// data: each check, its result and its fix.
#include <memory>
#include <string>

#include "arguments.hpp"
#include "call_refusals.hpp"
#include "inventory_and_diagnosis.hpp"
#include "port_backend.hpp"
#include "port_checks.hpp"
#include "port_name.hpp"
#include "portio/port.h"
#include "portio_internal/port_error.hpp"
#include "ppdev_backend.hpp"
#include "public_call.hpp"
#include "system_view.hpp"

// The strings handed out by the getters live in here, so their pointers end with
// portio_diagnosis_free.
struct portio_diagnosis {
  portio::diagnostics::Diagnosis data;
};

namespace portio::api {
namespace {

constexpr const char* kBackendSetting = "PORTIO_BACKEND";

// The way an open would take: the one asked for, else PORTIO_BACKEND as the
// view's environment has it, else auto. Nothing for a wrong PORTIO_BACKEND,
// with its words in why.
std::optional<Backend> WayOf(int backend, const SystemView& view, std::string& why) {
  // An explicit choice wins: PORTIO_BACKEND is then not read, and a wrong name in it does not
  // matter.
  if (const auto asked = CheckedBackend(backend)) {
    return asked;
  }
  const char* setting = view.environment(kBackendSetting);
  // A variable that is set but empty counts as unset.
  if (setting == nullptr || *setting == 0) {
    return Backend::kAuto;
  }
  if (const auto named = BackendOfName(setting)) {
    return named;
  }
  // Called for its exception alone: BackendOfName has already found no such way, and the refusal
  // carries the words that a user of the setting should see.
  try {
    BackendOfSetting(setting);  // a wrong name: its words
  } catch (const PortError& wrong) {
    why = wrong.what();
  }
  return std::nullopt;
}

}  // namespace

portio_diagnosis* NewDiagnosis(const char* name, int backend, unsigned flags,
                               const SystemView& view) {
  // The shown name and the parsed one differ on purpose: null and "" are both shown as 0x378,
  // while the parser gets "" for both.
  const std::string text = name == nullptr || *name == 0 ? "0x378" : name;
  // Parsed ahead of the setting, so a wrong name throws even when PORTIO_BACKEND is wrong too.
  const PortRequest request = ParsePortName(name == nullptr ? "" : name);
  std::string why;
  const std::optional<Backend> way = WayOf(backend, view, why);
  // Held by the unique_ptr until release(), so an exception while the checks run frees it.
  auto diagnosis = std::make_unique<portio_diagnosis>();
  // A wrong PORTIO_BACKEND is a finding and becomes a diagnosis of its own; a wrong backend
  // argument has already thrown in WayOf.
  if (!way) {
    diagnosis->data = diagnostics::RefusedSetting(text, kBackendSetting, why);
  } else {
    diagnosis->data = diagnostics::Diagnose({request.base, request.device, text}, BackendName(*way),
                                            (flags & PORTIO_DIAGNOSE_CLAIM) != 0, view);
  }
  return diagnosis.release();
}

// The claim lasts as long as the local backend object, which goes when the lambda returns. The
// result is "" for a device that could be claimed, else the words of the refusal. Exceptions other
// than PortError pass through to the caller.
std::function<std::string(const DeviceOrigin& device)> MachineClaim() {
  return [](const DeviceOrigin& device) {
    try {
      const PpdevBackend claimed(SystemTree(), device);
      return std::string();
    } catch (const PortError& refused) {
      return std::string(refused.what());
    }
  };
}

}  // namespace portio::api

namespace {

const portio::diagnostics::Diagnosis& Checked(const portio_diagnosis* diagnosis) {
  if (diagnosis == nullptr) {
    portio::api::Refuse(portio::diagnostics::NoDiagnosisGiven());
  }
  return diagnosis->data;
}

// Checked comes first, since the list is inside the object. With 3 checks, 0 to 2 are taken and 3
// is refused.
const portio::diagnostics::Check& CheckAt(const portio_diagnosis* diagnosis, std::size_t i) {
  const auto& checks = Checked(diagnosis).checks;
  if (i >= checks.size()) {
    portio::api::Refuse(portio::diagnostics::NoSuchDiagnosisCheck(i, checks.size()));
  }
  return checks[i];
}

}  // namespace

extern "C" {

portio_diagnosis* portio_diagnose(const char* name, portio_backend backend, unsigned flags) {
  return portio::api::Returning(static_cast<portio_diagnosis*>(nullptr), [&] {
    return portio::api::NewDiagnosis(name, portio::api::RawEnum(backend), flags,
                                     portio::MachineView(portio::api::MachineClaim()));
  });
}

// Null is fine, as delete ignores it. The thread's error is left as it was.
void portio_diagnosis_free(portio_diagnosis* diagnosis) {
  delete diagnosis;
}

// 0 stands for a port that is not usable and also for a null diagnosis; the thread's error tells
// them apart.
int portio_diagnosis_usable(const portio_diagnosis* diagnosis) {
  return portio::api::Returning(0, [&] { return Checked(diagnosis).usable ? 1 : 0; });
}

const char* portio_diagnosis_way(const portio_diagnosis* diagnosis) {
  return portio::api::Returning("", [&] { return Checked(diagnosis).way.c_str(); });
}

const char* portio_diagnosis_summary(const portio_diagnosis* diagnosis) {
  return portio::api::Returning("", [&] { return Checked(diagnosis).summary.c_str(); });
}

size_t portio_diagnosis_count(const portio_diagnosis* diagnosis) {
  return portio::api::Returning(std::size_t{0}, [&] { return Checked(diagnosis).checks.size(); });
}

portio_check_result portio_diagnosis_result(const portio_diagnosis* diagnosis, size_t i) {
  // A refused index gives the same value as a check that failed, so a caller who is unsure of the
  // index has to look at the thread's error.
  return portio::api::Returning(PORTIO_CHECK_FAILED, [&] {
    switch (CheckAt(diagnosis, i).result) {
      case portio::diagnostics::CheckResult::kPassed:
        return PORTIO_CHECK_PASSED;
      case portio::diagnostics::CheckResult::kSkipped:
        return PORTIO_CHECK_SKIPPED;
      case portio::diagnostics::CheckResult::kFailed:
        // kFailed leaves the switch for the return below, which also catches a value outside the
        // enum: what is not known to have passed counts as failed.
        break;
    }
    return PORTIO_CHECK_FAILED;
  });
}

const char* portio_diagnosis_text(const portio_diagnosis* diagnosis, size_t i) {
  return portio::api::Returning("", [&] { return CheckAt(diagnosis, i).text.c_str(); });
}

const char* portio_diagnosis_fix(const portio_diagnosis* diagnosis, size_t i) {
  return portio::api::Returning("", [&] { return CheckAt(diagnosis, i).fix.c_str(); });
}

}  // extern "C"
