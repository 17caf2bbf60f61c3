#pragma once

#include "device_origin.hpp"

namespace portio {

// This process's hold on one ppdev device, kept in the one record of the
// devices the process holds, for every opened port of both APIs. A second
// hold of a device already held is refused here, with words that say it is
// this process (the kernel would refuse the claim as if another held it).
class DeviceHold {
 public:
  // Throws PortError (kBusy) when this process holds the device already.
  explicit DeviceHold(const DeviceOrigin& device);
  DeviceHold(const DeviceHold&) = delete;
  DeviceHold& operator=(const DeviceHold&) = delete;
  ~DeviceHold();

 private:
  DeviceOrigin device_;
};

}  // namespace portio
