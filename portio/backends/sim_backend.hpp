#pragma once

#include <cstdint>

#include "port_backend.hpp"
#include "portio_internal/port_addresses.hpp"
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
    const auto address = static_cast<std::uint16_t>(base_ + offset);
    if (offset == kControlOffset) {
      // As ppdev keeps the direction bit of the chip's control register.
      value = static_cast<std::uint8_t>(value | (file_.Read(address) & kReverseBit));
    }
    file_.Write(address, value);
  }
  std::uint8_t Read(std::uint16_t offset) override {
    return file_.Read(static_cast<std::uint16_t>(base_ + offset));
  }
  void Verify() override { file_.CheckPath(); }
  ChangeNews* News() override { return file_.News(); }
  // The simulated port floats its data lines whenever asked; the direction
  // is the file's, which every process sees.
  void SetDataReversed(bool reversed) override {
    const auto control = static_cast<std::uint16_t>(base_ + kControlOffset);
    const std::uint8_t raw = file_.Read(control);
    file_.Write(control,
                static_cast<std::uint8_t>(reversed ? raw | kReverseBit : raw & ~kReverseBit));
  }
  bool DataReversed() override {
    return (file_.Read(static_cast<std::uint16_t>(base_ + kControlOffset)) & kReverseBit) != 0;
  }
  const SimPortFile* SimFile() const override { return &file_; }

 private:
  std::uint16_t base_;
  SimPortFile file_;
};

}  // namespace portio
