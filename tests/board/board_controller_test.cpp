// The board on a real simulated-port file, with a second opener of the file
// standing for the program that drives the port.
#include "board/board_controller.hpp"

#include <gtest/gtest.h>

#include "portio_internal/sim_port_file.hpp"
#include "temp_dir.hpp"

namespace {

using board::BoardController;
using board::PortRegisters;
using board::StatusInput;
using portio::SimPortFile;

// Members are made in this order and destroyed in reverse: the directory must exist before the two
// openers of its file, and board_side before the board. What a test writes through program reaches
// the board through the file.
class BoardControllerTest : public ::testing::Test {
 protected:
  lpt_test::TempDir dir;
  SimPortFile program = SimPortFile::Open(dir.File("sim"));
  SimPortFile board_side = SimPortFile::Open(dir.File("sim"));
  BoardController board{board_side};
};

// The three registers lie at the base, base + 1 and base + 2. The count is taken after the test's
// own writes, so a write made by Refresh would show.
TEST_F(BoardControllerTest, AttachingShowsThePortAsItIsAndWritesNothing) {
  program.Write(0x378, 0x5A);
  program.Write(0x379, 0x47);
  program.Write(0x37A, 0x0C);
  const std::uint32_t writes = program.WriteCount();

  EXPECT_TRUE(board.Refresh());
  EXPECT_EQ(board.Registers(), (PortRegisters{0x5A, 0x47, 0x0C}));
  EXPECT_EQ(board.Base(), 0x378);
  EXPECT_EQ(program.WriteCount(), writes);
}

// The first Refresh takes in the starting state, so that the later results speak of the test's
// writes alone.
TEST_F(BoardControllerTest, RefreshReportsOnlyChangesTheBoardCanShow) {
  board.Refresh();
  EXPECT_FALSE(board.Refresh());

  program.Write(0x378, 0x08);
  EXPECT_TRUE(board.Refresh());
  EXPECT_EQ(board.Registers().data, 0x08);

  program.Write(0x378, 0x08);  // the same byte again
  program.Write(0x278, 0xFF);  // another port
  EXPECT_FALSE(board.Refresh());
}

TEST_F(BoardControllerTest, DrivesTheDataLinesOnlyWhileThePortMadeThemInputs) {
  program.Write(0x278, 0x0F);
  board.SelectBase(1);
  board.Refresh();
  EXPECT_FALSE(board.DataLinesAreInputs());
  EXPECT_FALSE(board.SetDataLine(7, true));
  EXPECT_EQ(program.Read(0x278), 0x0F);

  program.Write(0x27A, 0x20);
  board.Refresh();
  EXPECT_TRUE(board.DataLinesAreInputs());
  ASSERT_TRUE(board.SetDataLine(7, true));
  ASSERT_TRUE(board.SetDataLine(0, true));
  EXPECT_EQ(program.Read(0x278), 0x81);
  ASSERT_TRUE(board.SetDataLine(0, false));
  EXPECT_EQ(program.Read(0x278), 0x80);
  EXPECT_FALSE(board.SetDataLine(8, true));

  program.Write(0x27A, 0x00);
  EXPECT_EQ(program.Read(0x278), 0x0F) << "the port's latch is back on the lines";
}

// The file is read before any Refresh, as a switch must not wait for the next look. 0x05 with
// SELECT's 0x10 is 0x15; BUSY is inverted, so taking it low adds 0x80, giving 0x95.
TEST_F(BoardControllerTest, SwitchSetsItsBitOnThePortShownAtOnce) {
  program.Write(0x279, 0x05);  // unwired bits, kept
  board.SelectBase(1);
  EXPECT_EQ(board.Base(), 0x278);

  ASSERT_TRUE(board.SetPin(StatusInput::kSelect, true));
  EXPECT_EQ(program.Read(0x279), 0x15);
  ASSERT_TRUE(board.SetPin(StatusInput::kBusy, false));
  EXPECT_EQ(program.Read(0x279), 0x95);
  EXPECT_EQ(program.Read(0x379), 0x00);

  EXPECT_TRUE(board.Refresh());
  EXPECT_EQ(board.Registers().status, 0x95);
}

// Data 0x05 sets D0 and D2, which arrive as 0x08 and 0x20; D4 is clear and inverted, adding 0x80:
// 0xA8 in all. With 0x1F all five lines are high, so bit 7 falls and 0x78 is left.
TEST_F(BoardControllerTest, TestPlugKeepsTheStatusInStepWithTheData) {
  program.Write(0x378, 0x05);
  board.SetLoopback(true);
  board.Refresh();
  EXPECT_EQ(program.Read(0x379), 0xA8);

  for (const auto& [data, status] :
       {std::pair<std::uint8_t, std::uint8_t>{0x0A, 0xD0}, {0x1F, 0x78}, {0x00, 0x80}}) {
    program.Write(0x378, data);
    board.Refresh();
    EXPECT_EQ(program.Read(0x379), status) << board::HexByte(data);
    EXPECT_EQ(board.Registers().status, status);
  }
}

// The first looks let the plug write its status; only the five after them are counted.
TEST_F(BoardControllerTest, TestPlugWritesOnlyWhenTheStatusMustChange) {
  board.SetLoopback(true);
  board.Refresh();
  board.Refresh();
  const std::uint32_t writes = program.WriteCount();
  for (int look = 0; look < 5; ++look) {
    board.Refresh();
  }
  EXPECT_EQ(program.WriteCount(), writes);
}

// Data 0x01 gives 0x08 + 0x80 = 0x88. Once the plug is out, data 0x00 must not bring the status to
// 0x80; that takes the switch, which works again.
TEST_F(BoardControllerTest, SwitchesAreRefusedWhileThePlugIsInAndItsLevelsStayAfter) {
  program.Write(0x378, 0x01);
  board.SetLoopback(true);
  board.Refresh();

  EXPECT_FALSE(board.SetPin(StatusInput::kError, false));
  EXPECT_EQ(program.Read(0x379), 0x88);

  board.SetLoopback(false);
  program.Write(0x378, 0x00);
  board.Refresh();
  EXPECT_EQ(program.Read(0x379), 0x88);
  EXPECT_TRUE(board.SetPin(StatusInput::kError, false));
  EXPECT_EQ(program.Read(0x379), 0x80);
}

// Index 2 is base 0x3BC, with its status at 0x3BD. A plug on the other ports would show even with
// their data at zero, as 0x80.
TEST_F(BoardControllerTest, TestPlugSitsOnThePortShownOnly) {
  program.Write(0x3BC, 0x02);
  board.SelectBase(2);
  board.SetLoopback(true);
  board.Refresh();
  EXPECT_EQ(program.Read(0x3BD), 0x90);
  EXPECT_EQ(program.Read(0x379), 0x00);
  EXPECT_EQ(program.Read(0x279), 0x00);
}

}  // namespace
