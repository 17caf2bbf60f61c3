// The shared file behind the simulated port: made safely, shared between
// processes, and refused, never reset, when it is not what it should be.
#include "portio_internal/sim_port_file.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clean_settings.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "temp_dir.hpp"

namespace {

using portio::PortError;
using portio::SimPortFile;
using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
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
  EXPECT_EQ(status.st_size, 512);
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

TEST_F(SimPortFileTest, ControlBit5MakesTheDataLinesInputsThatShowWhatIsDrivenOnThem) {
  SimPortFile program = SimPortFile::Open(path);
  SimPortFile board = SimPortFile::Open(path);
  program.Write(0x278, 0x5A);
  board.DriveDataLines(0x278, 0xC3);
  EXPECT_EQ(program.Read(0x278), 0x5A) << "forward: the latch is on the lines";

  program.Write(0x27A, 0x20 | 0x04);
  EXPECT_EQ(program.Read(0x278), 0xC3);
  program.Write(0x278, 0x11);  // latched, not on the lines
  EXPECT_EQ(board.Read(0x278), 0xC3);
  EXPECT_EQ(program.Read(0x378), 0x00) << "the other ports stay forward";

  program.Write(0x27A, 0x04);
  EXPECT_EQ(board.Read(0x278), 0x11);
  EXPECT_THAT([&] { board.DriveDataLines(0x279, 1); },
              ThrowsMessage<PortError>(HasSubstr("There is no port")));
}

TEST_F(SimPortFileTest, EachLineCountsItsChangesWhoeverWritesThem) {
  SimPortFile board = SimPortFile::Open(path);
  SimPortFile host = SimPortFile::Open(path);
  // 0x00 -> 0x40 -> 0x00 -> 0xC0 -> 0xC0 (unchanged) -> 0x08 on 0x379.
  for (const int value : {0x40, 0x00, 0xC0, 0xC0, 0x08}) {
    board.Write(0x379, static_cast<std::uint8_t>(value));
  }
  host.Write(0x278, 0x01);
  // The data lines as inputs: their counts are those of the driven levels.
  board.DriveDataLines(0x3BC, 0x81);
  host.Write(0x3BE, 0x20);

  EXPECT_THAT(host.EdgeCounts(0x379), ElementsAre(0u, 0u, 0u, 1u, 0u, 0u, 4u, 2u));
  EXPECT_THAT(host.EdgeCounts(0x278), ElementsAre(1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u));
  EXPECT_THAT(host.EdgeCounts(0x3BC), ElementsAre(1u, 0u, 0u, 0u, 0u, 0u, 0u, 1u));
  EXPECT_THAT(host.EdgeCounts(0x378), Each(0u));
  EXPECT_THAT([&] { host.EdgeCounts(0x37B); },
              ThrowsMessage<PortError>(HasSubstr("There is no port")));
}

TEST_F(SimPortFileTest, AddressesOutsideTheNineRegistersHaveNoPort) {
  SimPortFile file = SimPortFile::Open(path);
  for (std::uint16_t address :
       std::array<std::uint16_t, 8>{0x377, 0x37B, 0x277, 0x27B, 0x3BB, 0x3BF, 0x0, 0xD100}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(SimPortFile::HasRegister(address));
    EXPECT_THAT([&] { file.Write(address, 1); },
                ThrowsMessage<PortError>(AllOf(HasSubstr("There is no port"),
                                               HasSubstr("0x378 (registers 0x378 to 0x37a)"),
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
  ASSERT_EQ(valid.size(), 512u);

  auto with_byte = [&](std::size_t offset, char byte) {
    std::string bytes = valid;
    bytes[offset] = byte;
    return bytes;
  };
  // Deletion is offered only for a file of this program (its magic number),
  // never for a newer version's, which a newer program may be using.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
    bool ours;
  } cases[] = {
      // What another program's emptying leaves: nothing to lose in deleting it.
      {"empty", "", "it is 0 bytes long and must be 512", true},
      {"zeroed", std::string(512, '\0'), "holds nothing but zeros", true},
      {"cut, then grown back with zeros", valid.substr(0, 40) + std::string(472, '\0'),
       "is damaged", true},
      {"truncated", valid.substr(0, 20), "it is 20 bytes long", true},
      {"too long", valid + "x", "it is 513 bytes long", true},
      {"another program's of the same size", with_byte(0, 'M'), "unknown signature", false},
      {"another program's of another size", std::string(100, 'M'), "it is 100 bytes long", false},
      {"older version", with_byte(4, 0), "is of the version 0 and this program uses the version 4",
       true},
      {"newer version", with_byte(4, 9), "is of the version 9, newer", false},
      {"the first version's, of 64 bytes", with_byte(4, 1).substr(0, 64),
       "is of the version 1 and this program uses the version 4", true},
      {"damaged layout", with_byte(16, 0x79), "is damaged", true},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    lpt_test::WriteFile(path, test_case.bytes);

    const auto deletion = HasSubstr("delete it");
    EXPECT_THAT(Opening(path),
                ThrowsMessage<PortError>(AllOf(
                    HasSubstr(test_case.reason), HasSubstr(path), HasSubstr("PORTIO_SIM_FILE"),
                    test_case.ours ? ::testing::Matcher<std::string>(deletion) : Not(deletion))));
    EXPECT_EQ(lpt_test::ReadFile(path), test_case.bytes) << "the file must be left as it was";
    try {
      Opening(path)();
    } catch (const PortError& error) {
      EXPECT_EQ(error.Facts().path, path);
      EXPECT_EQ(error.Facts().setting, "PORTIO_SIM_FILE");
    }
  }
}

TEST_F(SimPortFileTest, SomethingOtherThanOneOfTheUsersOwnFilesIsRefused) {
  const std::string target = dir.File("target");
  SimPortFile::Open(target);
  const std::string link = dir.File("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_THAT(Opening(link), ThrowsMessage<PortError>(HasSubstr("symbolic link")));

  const std::string directory = dir.File("directory");
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  EXPECT_THAT(Opening(directory), ThrowsMessage<PortError>(HasSubstr(directory)));

  EXPECT_THAT(Opening(dir.File("missing/sim")), ThrowsMessage<PortError>(HasSubstr("Cannot make")));

  if (::geteuid() == 0) {  // only root can give a file away
    ASSERT_EQ(::chown(target.c_str(), 4242, 4242), 0);
    EXPECT_THAT(Opening(target), ThrowsMessage<PortError>(HasSubstr("belongs to another user")));
  }
}

// Another process emptying the file takes its page from every mapping; the
// next access is an error that says so, not the SIGBUS that would end the
// process. The file stays as it was cut.
TEST_F(SimPortFileTest, AFileEmptiedWhileOpenGivesAnErrorForEveryAccess) {
  SimPortFile file = SimPortFile::Open(path);
  file.Write(0x378, 0x5A);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);

  const auto shrunk = AllOf(HasSubstr(path), HasSubstr("was cut short while in use"),
                            HasSubstr("it is 0 bytes long now"));
  EXPECT_THAT([&] { file.Read(0x378); }, ThrowsMessage<PortError>(shrunk));
  EXPECT_THAT([&] { file.Write(0x378, 1); }, ThrowsMessage<PortError>(shrunk));
  EXPECT_THAT([&] { file.WriteCount(); }, ThrowsMessage<PortError>(shrunk));
  EXPECT_EQ(file.StateOfPath(), SimPortFile::PathState::kShrunk);
  EXPECT_EQ(lpt_test::ReadFile(path), "");
}

// A file changed under an open port in a way that keeps its page mapped:
// each access finds a cut or a blanked header, and the look before a pulse
// finds a file that is no longer the one under the name. Writes never
// report success on a file no other program sees.
TEST_F(SimPortFileTest, AChangeUnderAnOpenFileIsFoundInsteadOfWrittenPast) {
  const std::string other = dir.File("other");
  const struct {
    const char* name;
    std::function<void()> change;
    bool each_access;  // found by every access, not only by the look before a pulse
    const char* reason;
  } cases[] = {
      {"cut to 1 byte", [&] { ASSERT_EQ(::truncate(path.c_str(), 1), 0); }, true,
       "it is 1 byte long now"},
      {"cut to 63 bytes", [&] { ASSERT_EQ(::truncate(path.c_str(), 63), 0); }, true,
       "it is 63 bytes long now"},
      {"cut by its last byte", [&] { ASSERT_EQ(::truncate(path.c_str(), 511), 0); }, true,
       "it is 511 bytes long now"},
      {"zeroed and grown back",
       [&] {
         ASSERT_EQ(::truncate(path.c_str(), 0), 0);
         ASSERT_EQ(::truncate(path.c_str(), 512), 0);
       },
       true, "was overwritten"},
      {"deleted", [&] { ASSERT_EQ(::unlink(path.c_str()), 0); }, false, "was deleted"},
      {"replaced by mv",
       [&] {
         SimPortFile::Open(other);
         ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
       },
       false, "was replaced by another"},
      {"replaced by a FIFO",
       [&] {
         ASSERT_EQ(::unlink(path.c_str()), 0);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       false, "was replaced by another"},
      {"replaced by a link to itself",
       [&] {
         ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
         ASSERT_EQ(::unlink(path.c_str()), 0);
         ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
       },
       false, "was replaced by another"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    ::unlink(other.c_str());
    SimPortFile file = SimPortFile::Open(path);
    file.Write(0x378, 0x5A);
    // A look before the change: the next one must not trust what it saw.
    EXPECT_NO_THROW(file.CheckPath());
    c.change();
    const auto reason = AllOf(HasSubstr(path), HasSubstr(c.reason));
    if (c.each_access) {
      EXPECT_THAT([&] { file.Write(0x378, 1); }, ThrowsMessage<PortError>(reason));
      EXPECT_THAT([&] { file.Read(0x378); }, ThrowsMessage<PortError>(reason));
    }
    EXPECT_THAT([&] { file.CheckPath(); }, ThrowsMessage<PortError>(reason));
  }
  ::unlink(path.c_str());
}

// The look before a pulse after changes around the file: one of a folder on
// its path is found, those of other names beside it change nothing.
TEST_F(SimPortFileTest, TheLookBeforeAPulseSeesAFolderOnThePathReplaced) {
  const std::string folder = dir.File("ports");
  const std::string inner = folder + "/sim";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  SimPortFile file = SimPortFile::Open(inner);
  EXPECT_NO_THROW(file.CheckPath());
  for (const std::string& beside : {dir.File("other"), folder + "/other"}) {
    SimPortFile::Open(beside);
    ASSERT_EQ(::rename(beside.c_str(), (beside + ".moved").c_str()), 0);
    ASSERT_EQ(::unlink((beside + ".moved").c_str()), 0);
    EXPECT_NO_THROW(file.CheckPath());
    EXPECT_NO_THROW(file.CheckPath());
  }
  ASSERT_EQ(::rename(folder.c_str(), (folder + ".old").c_str()), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  SimPortFile::Open(inner);
  EXPECT_THAT([&] { file.CheckPath(); },
              ThrowsMessage<PortError>(HasSubstr("was replaced by another")));
  EXPECT_THAT([&] { file.CheckPath(); },
              ThrowsMessage<PortError>(HasSubstr("was replaced by another")));
}

// What the path names now, for a watcher that must not go on with a file
// the others have left.
TEST_F(SimPortFileTest, SaysWhetherItsPathStillNamesIt) {
  SimPortFile file = SimPortFile::Open(path);
  EXPECT_EQ(file.StateOfPath(), SimPortFile::PathState::kSame);
  ASSERT_EQ(::truncate(path.c_str(), 20), 0);  // within its page: no fault, but cut
  EXPECT_EQ(file.StateOfPath(), SimPortFile::PathState::kShrunk);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(file.StateOfPath(), SimPortFile::PathState::kDeleted);
  SimPortFile::Open(dir.File("new"));
  ASSERT_EQ(::rename(dir.File("new").c_str(), path.c_str()), 0);
  EXPECT_EQ(file.StateOfPath(), SimPortFile::PathState::kReplaced);
}

// Only faults in the simulated port's mapping are taken: any other SIGBUS,
// a fault elsewhere or one sent by another process, ends the process as before.
TEST_F(SimPortFileTest, ASigbusElsewhereStillEndsTheProcess) {
  SimPortFile file = SimPortFile::Open(path);  // the handler is in place
  const std::string other = dir.File("other");
  lpt_test::WriteFile(other, std::string(4096, 'x'));
  const struct {
    const char* name;
    std::function<void()> bus_error;
  } cases[] = {
      {"a fault in another file's mapping",
       [&] {
         const int fd = ::open(other.c_str(), O_RDWR);
         auto* bytes = static_cast<volatile char*>(
             ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
         if (::ftruncate(fd, 0) != 0) std::_Exit(3);
         bytes[0] = 1;
       }},
      {"sent with kill", [] { ::kill(::getpid(), SIGBUS); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          c.bus_error();
          std::_Exit(0);
        },
        // Killed by SIGBUS, or under a sanitizer, whose handler was there first,
        // ended by it; never going on as if nothing had happened.
        [](int status) {
          return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS : WEXITSTATUS(status) != 0;
        },
        "");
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

TEST_F(SimPortFileTest, FollowsTheSettingThenTheRuntimeDirectoryThenAPrivateTemporaryOne) {
  lpt_test::CleanSettings environment;
  environment.Set("PORTIO_SIM_FILE", "/somewhere/sim");
  EXPECT_EQ(SimPortFile::ConfiguredPath(), "/somewhere/sim");
  environment.Set("PORTIO_SIM_FILE", nullptr).Set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(SimPortFile::ConfiguredPath(), "/run/user/1000/portio-sim");
  environment.Set("XDG_RUNTIME_DIR", nullptr).Set("TMPDIR", dir.Path().c_str());
  const std::string folder = dir.File("portio-" + std::to_string(::geteuid()));
  EXPECT_EQ(SimPortFile::ConfiguredPath(), folder + "/sim");

  struct stat status {};
  ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // A folder of ours that others may enter is closed to them.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  SimPortFile::ConfiguredPath();
  ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Without XDG_RUNTIME_DIR anyone may create names in the temporary
// directory first, and no one but their owner can remove them there. A taken
// name is never used, and the message gives a way past it that works.
TEST_F(SimPortFileTest, ATakenPrivateFolderIsRefusedWithAWayPastIt) {
  const std::string folder = dir.File("portio-" + std::to_string(::geteuid()));
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  const struct {
    const char* name;
    std::function<bool()> take;
    const char* reason;
  } cases[] = {
      {"a file", [&] { return ::mknod(folder.c_str(), S_IFREG | 0644, 0) == 0; },
       "it is a regular file"},
      {"a FIFO", [&] { return ::mkfifo(folder.c_str(), 0666) == 0; }, "named pipe"},
      {"a link to another folder",
       [&] { return ::symlink(elsewhere.c_str(), folder.c_str()) == 0; }, "symbolic link"},
      {"another user's folder",
       [&] {
         // Only root can give a folder away; elsewhere this case is the file's.
         return ::mkdir(folder.c_str(), 0777) == 0 &&
                (::geteuid() != 0 || ::chown(folder.c_str(), 4242, 4242) == 0);
       },
       ::geteuid() == 0 ? "belongs to another user" : ""},
  };
  lpt_test::CleanSettings environment;
  environment.Set("PORTIO_SIM_FILE", nullptr)
      .Set("XDG_RUNTIME_DIR", nullptr)
      .Set("TMPDIR", dir.Path().c_str())
      .Set("HOME", "/home/ana");
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    ASSERT_TRUE(test_case.take());
    if (::geteuid() == 0 || *test_case.reason != 0) {
      EXPECT_THAT(
          [] { SimPortFile::ConfiguredPath(); },
          ThrowsMessage<PortError>(AllOf(HasSubstr(folder), HasSubstr(test_case.reason),
                                         HasSubstr("PORTIO_SIM_FILE=/home/ana/.portio-sim"))));
    }
    std::filesystem::remove(folder);
  }
  struct stat status {};
  ASSERT_EQ(::stat(elsewhere.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0755u) << "the folder behind the link was left alone";
}

}  // namespace
