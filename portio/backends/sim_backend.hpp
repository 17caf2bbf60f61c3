#pragma once

#include <cstdint>

#include "port_backend.hpp"
#include "portio_internal/sim_port_file.hpp"

namespace portio {

// One port of the simulated file: its three registers at base.
class SimBackend final : public PortBackend {
 public:
  // base: one of kConventionalBases. Opens (or makes) the configured file;
  // throws PortError when it cannot.
  explicit SimBackend(std::uint16_t base)
      : base_(base), file_(SimPortFile::Open(SimPortFile::ConfiguredPath())) {}

  Backend Kind() const override { return Backend::kSim; }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    file_.Write(static_cast<std::uint16_t>(base_ + offset), value);
  }
  std::uint8_t Read(std::uint16_t offset) override {
    return file_.Read(static_cast<std::uint16_t>(base_ + offset));
  }
  void Verify() override { file_.CheckPath(); }
  const SimPortFile* SimFile() const override { return &file_; }

 private:
  std::uint16_t base_;
  SimPortFile file_;
};

}  // namespace portio
