#pragma once

#include <memory>

#include "port_backend.hpp"
#include "portio_internal/sim_port_file.hpp"

namespace portio {

// The simulated port: the registers of the shared file.
class SimBackend final : public PortBackend {
 public:
  SimBackend() : file_(SimPortFile::Open(SimPortFile::ConfiguredPath())) {}

  void Write(std::uint16_t address, std::uint8_t value) override { file_.Write(address, value); }
  std::uint8_t Read(std::uint16_t address) override { return file_.Read(address); }
  Backend WayTo(std::uint16_t) const override { return Backend::kSim; }
  // The shared mapping, which fork shares too; a store takes no lock.
  std::unique_ptr<ChildWriter> WriterForChild(std::uint16_t) override {
    class Writer final : public ChildWriter {
     public:
      explicit Writer(SimPortFile& file) : file_(file) {}
      void Write(std::uint16_t address, std::uint8_t value) override {
        file_.Write(address, value);
      }

     private:
      SimPortFile& file_;
    };
    return std::make_unique<Writer>(file_);
  }

 private:
  SimPortFile file_;
};

}  // namespace portio
