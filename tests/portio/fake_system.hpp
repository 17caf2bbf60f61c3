#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clean_settings.hpp"  // the tests of a fake system clear the real one's settings
#include "port_settings.hpp"
#include "system_tree.hpp"
#include "temp_dir.hpp"

namespace lpt_test {

// A directory laid out like the parts of / that the port library reads:
// /proc/sys/dev/parport, /sys/bus/pnp/devices, /proc/ioports, /dev.
class FakeSystem {
 public:
  // Writes a file at a system path ("/proc/ioports"), making its directories.
  FakeSystem& File(const std::string& path, const std::string& text) {
    const std::filesystem::path file = root_.Path().string() + path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return *this;
  }
  FakeSystem& Directory(const std::string& path) {
    std::filesystem::create_directories(root_.Path().string() + path);
    return *this;
  }

  // A parport the kernel lists, as /proc/sys/dev/parport shows it.
  FakeSystem& Parport(const std::string& name, unsigned base, const std::string& active = "none") {
    File("/proc/sys/dev/parport/" + name + "/base-addr", std::to_string(base) + "\t0\n");
    return File("/proc/sys/dev/parport/" + name + "/devices/active", active + "\n");
  }
  // A PnP device of the firmware.
  FakeSystem& PnpDevice(const std::string& name, const std::string& id,
                        const std::string& resources) {
    File("/sys/bus/pnp/devices/" + name + "/id", id + "\n");
    return File("/sys/bus/pnp/devices/" + name + "/resources", resources);
  }

  // A PCI device on the bus: its class ("0x070100"), vendor and device ids,
  // and the driver bound to it ("" for none).
  FakeSystem& PciDevice(const std::string& address, const std::string& device_class,
                        const std::string& vendor, const std::string& device,
                        const std::string& driver = "") {
    const std::string path = "/sys/bus/pci/devices/" + address;
    File(path + "/class", device_class + "\n");
    File(path + "/vendor", vendor + "\n");
    File(path + "/device", device + "\n");
    if (!driver.empty()) {
      Directory("/sys/bus/pci/drivers/" + driver);
      std::filesystem::create_directory_symlink(
          root_.Path().string() + "/sys/bus/pci/drivers/" + driver,
          root_.Path().string() + path + "/driver");
    }
    return *this;
  }

  portio::SystemTree Tree() const { return portio::SystemTree(root_.Path().string()); }

 private:
  TempDir root_;
};

using Variables = std::map<std::string, std::string>;

// An environment of its own for the settings, instead of the process's.
class FakeEnvironment {
 public:
  FakeEnvironment() = default;
  explicit FakeEnvironment(Variables variables) : variables_(std::move(variables)) {}
  portio::EnvironmentLookup Lookup() const {
    return [this](const char* name) -> const char* {
      const auto found = variables_.find(name);
      return found == variables_.end() ? nullptr : found->second.c_str();
    };
  }

 private:
  Variables variables_;
};

}  // namespace lpt_test
