// The shared file behind the simulated port: made safely, shared between
// processes, and refused, never reset, when it is not what it should be.
#include "portio/sim_port_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "portio/port_addresses.hpp"
#include "portio/port_error.hpp"
#include "temp_dir.hpp"

namespace {

using portio::PortError;
using portio::SimPortFile;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

auto Opening(const std::string& path) {
  return [path] { SimPortFile::Open(path); };
}

class SimPortFileTest : public ::testing::Test {
 protected:
  lpt_test::TempDir dir;
  std::string path = dir.File("sim");
};

TEST_F(SimPortFileTest, IsCreatedPrivateWithAllRegistersZero) {
  SimPortFile file = SimPortFile::Open(path);

  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_size, 64);
  for (std::uint16_t base : portio::kConventionalBases) {
    for (std::uint16_t offset = 0; offset < 3; ++offset) {
      EXPECT_EQ(file.Read(static_cast<std::uint16_t>(base + offset)), 0);
    }
  }
}

TEST_F(SimPortFileTest, EveryRegisterKeepsItsOwnValueAndAllOpenersSeeIt) {
  SimPortFile writer = SimPortFile::Open(path);
  SimPortFile watcher = SimPortFile::Open(path);
  const std::uint32_t writes_before = watcher.WriteCount();

  std::uint8_t value = 1;
  for (std::uint16_t base : portio::kConventionalBases) {
    for (std::uint16_t offset = 0; offset < 3; ++offset) {
      writer.Write(static_cast<std::uint16_t>(base + offset), value++);
    }
  }

  value = 1;
  for (std::uint16_t base : portio::kConventionalBases) {
    for (std::uint16_t offset = 0; offset < 3; ++offset) {
      EXPECT_EQ(watcher.Read(static_cast<std::uint16_t>(base + offset)), value++);
    }
  }
  EXPECT_EQ(watcher.WriteCount() - writes_before, 9u);
}

TEST_F(SimPortFileTest, AddressesOutsideTheNineRegistersHaveNoPort) {
  SimPortFile file = SimPortFile::Open(path);
  for (std::uint16_t address :
       std::array<std::uint16_t, 8>{0x377, 0x37B, 0x277, 0x27B, 0x3BB, 0x3BF, 0x0, 0xD100}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(SimPortFile::HasRegister(address));
    EXPECT_THAT([&] { file.Write(address, 1); },
                ThrowsMessage<PortError>(AllOf(HasSubstr("No hay ningún puerto"),
                                               HasSubstr("0x378 (registros 0x378 a 0x37a)"),
                                               HasSubstr("0x3bc"))));
  }
}

TEST_F(SimPortFileTest, ABadFileIsRefusedWithItsReasonAndNeverReset) {
  std::string valid;
  {
    SimPortFile file = SimPortFile::Open(path);
    file.Write(0x378, 0x5A);
  }
  valid = lpt_test::ReadFile(path);
  ASSERT_EQ(valid.size(), 64u);

  auto with_byte = [&](std::size_t offset, char byte) {
    std::string bytes = valid;
    bytes[offset] = byte;
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "mide 0 bytes y debe medir 64"},
      {"truncated", valid.substr(0, 20), "mide 20 bytes"},
      {"too long", valid + "x", "mide 65 bytes"},
      {"foreign", with_byte(0, 'M'), "firma desconocida"},
      {"other version", with_byte(4, 9), "es de la versión 9"},
      {"damaged layout", with_byte(16, 0x79), "está dañado"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    lpt_test::WriteFile(path, test_case.bytes);

    EXPECT_THAT(Opening(path),
                ThrowsMessage<PortError>(AllOf(HasSubstr(test_case.reason), HasSubstr(path),
                                               HasSubstr("PORTIO_SIM_FILE"))));
    EXPECT_EQ(lpt_test::ReadFile(path), test_case.bytes) << "the file must be left as it was";
  }
}

TEST_F(SimPortFileTest, SomethingOtherThanOneOfTheUsersOwnFilesIsRefused) {
  const std::string target = dir.File("target");
  SimPortFile::Open(target);
  const std::string link = dir.File("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_THAT(Opening(link), ThrowsMessage<PortError>(HasSubstr("enlace simbólico")));

  const std::string directory = dir.File("directory");
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  EXPECT_THAT(Opening(directory), ThrowsMessage<PortError>(HasSubstr(directory)));

  EXPECT_THAT(Opening(dir.File("missing/sim")),
              ThrowsMessage<PortError>(HasSubstr("No se puede crear")));

  if (::geteuid() == 0) {  // only root can give a file away
    ASSERT_EQ(::chown(target.c_str(), 4242, 4242), 0);
    EXPECT_THAT(Opening(target), ThrowsMessage<PortError>(HasSubstr("pertenece a otro usuario")));
  }
}

TEST_F(SimPortFileTest, ProcessesCreatingItAtOnceAllGetTheSameValidFile) {
  constexpr int kProcesses = 16;
  std::vector<pid_t> children;
  for (int child = 0; child < kProcesses; ++child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      try {
        SimPortFile file = SimPortFile::Open(path);
        file.Write(0x278, 0x42);
        ::_exit(file.Read(0x278) == 0x42 ? 0 : 1);
      } catch (...) {
        ::_exit(2);
      }
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(SimPortFile::Open(path).WriteCount(), static_cast<std::uint32_t>(kProcesses));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST(SimPortFilePath, FollowsTheSettingThenTheRuntimeDirectoryThenTheTemporaryOne) {
  const auto restore = [](const char* name, const char* old_value) {
    if (old_value)
      ::setenv(name, old_value, 1);
    else
      ::unsetenv(name);
  };
  const char* sim = std::getenv("PORTIO_SIM_FILE");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* temporary = std::getenv("TMPDIR");
  const std::string saved[] = {sim ? sim : "", runtime ? runtime : "", temporary ? temporary : ""};

  ::setenv("PORTIO_SIM_FILE", "/somewhere/sim", 1);
  EXPECT_EQ(SimPortFile::ConfiguredPath(), "/somewhere/sim");
  ::unsetenv("PORTIO_SIM_FILE");
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(SimPortFile::ConfiguredPath(), "/run/user/1000/portio-sim");
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(SimPortFile::ConfiguredPath(), "/var/tmp/portio-sim-" + std::to_string(::geteuid()));

  restore("PORTIO_SIM_FILE", sim ? saved[0].c_str() : nullptr);
  restore("XDG_RUNTIME_DIR", runtime ? saved[1].c_str() : nullptr);
  restore("TMPDIR", temporary ? saved[2].c_str() : nullptr);
}

}  // namespace
