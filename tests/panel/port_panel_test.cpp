// The panel's behaviour as seen on its ways out: which bytes reach which
// port, in which order, and what the view is told.
#include "panel/port_panel.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_port_access.hpp"

namespace {

using lpt_test::PortCall;
using lpt_test::RecordingPortAccess;
using panel::DataByte;
using panel::LineState;
using panel::PortAddress;
using Writes = std::vector<std::pair<PortAddress, DataByte>>;

// Remembers what the view was told, and what the panel looked like then.
class RecordingView final : public panel::PanelView {
 public:
  // The panel needs the view at construction, so the view gets its pointer afterwards. It must be
  // set before InitPanel, because the selection callback reads through it.
  const panel::PortPanel* panel = nullptr;
  std::vector<std::string> items;
  std::vector<std::string> selections;  // "position:text"
  std::vector<PortAddress> current_port_at_selection;
  std::vector<std::pair<std::size_t, LineState>> output_changes;
  std::vector<std::pair<std::size_t, LineState>> input_changes;

  // The text is copied, since a string_view owns nothing and its characters may be gone after the
  // callback.
  void SelectorItemAppended(std::string_view text) override { items.emplace_back(text); }
  void SelectorSelectionChanged(std::size_t position, std::string_view text) override {
    selections.push_back(std::to_string(position) + ":" + std::string(text));
    current_port_at_selection.push_back(panel->CurrentPort());
  }
  void OutputLineChanged(std::size_t index, LineState state) override {
    output_changes.emplace_back(index, state);
  }
  void InputLineChanged(std::size_t index, LineState state) override {
    input_changes.emplace_back(index, state);
  }
};

DataByte OutputByte(const panel::PortPanel& panel) {
  unsigned byte = 0;
  for (std::size_t line = 0; line < panel::kOutputLineCount; ++line) {
    byte |= static_cast<unsigned>(panel.OutputLine(line)) << line;
  }
  return static_cast<DataByte>(byte);
}

class PortPanelTest : public ::testing::Test {
 protected:
  PortPanelTest() { view.panel = &panel; }

  // The panel after start, with `byte` on its lines and nothing recorded.
  void StartWithLines(DataByte byte) {
    // InitPanel chooses the first port, 0x378, and ShowOutputByte then writes once for each line
    // that changes. Those records are cleared so that a test sees only its own; the view's items
    // and selections from the start remain.
    panel.InitPanel();
    panel.ShowOutputByte(byte);
    access.calls.clear();
    view.output_changes.clear();
  }

  Writes WritesTo(PortAddress port, std::vector<DataByte> bytes) {
    Writes writes;
    for (DataByte byte : bytes) writes.emplace_back(port, byte);
    return writes;
  }

  RecordingPortAccess access;
  RecordingView view;
  // Declared last because it takes access and view, which have to exist before it is constructed.
  panel::PortPanel panel{access, view};
};

TEST_F(PortPanelTest, BeforeStartEverythingIsZeroAndTheSelectorShowsItsDesignText) {
  EXPECT_EQ(panel.CurrentPort(), 0);
  EXPECT_EQ(panel.SelectorItemCount(), 0U);
  EXPECT_EQ(panel.SelectedPosition(), std::nullopt);
  EXPECT_EQ(panel.SelectorText(), "Dirección Puerto Paralelo");
  for (std::size_t position = 0; position < panel::kPortCount; ++position) {
    EXPECT_EQ(panel.PortTableEntry(position), 0);
  }
}

TEST_F(PortPanelTest, StartFillsTheSelectorChoosesTheFirstPortAndTouchesNoPort) {
  panel.InitPanel();

  EXPECT_EQ(view.items, (std::vector<std::string>{"0x378", "0x278", "0x3BC"}));
  EXPECT_EQ(view.selections, std::vector<std::string>{"0:0x378"});
  EXPECT_EQ(panel.SelectorText(), "0x378");
  EXPECT_EQ(panel.CurrentPort(), 0x378);
  EXPECT_EQ(panel.PortTableEntry(1), 0x278);
  EXPECT_EQ(panel.PortTableEntry(2), 0x3BC);
  EXPECT_TRUE(access.calls.empty());
  EXPECT_TRUE(view.output_changes.empty());
  EXPECT_TRUE(view.input_changes.empty());
  // The first entry is chosen while the table is still empty.
  EXPECT_EQ(view.current_port_at_selection, std::vector<PortAddress>{0});
}

TEST_F(PortPanelTest, ChoosingAnEntrySwitchesThePortWithoutAnyAccess) {
  panel.InitPanel();
  const struct {
    std::size_t position;
    PortAddress port;
    const char* text;
  } choices[] = {
      {1, 0x278, "0x278"}, {2, 0x3BC, "0x3BC"}, {2, 0x3BC, "0x3BC"}, {0, 0x378, "0x378"}};
  // Position 2 comes twice to show that choosing the current entry again leaves the port and the
  // text as they were.
  for (const auto& choice : choices) {
    panel.SelectListPosition(choice.position);
    EXPECT_EQ(panel.CurrentPort(), choice.port);
    EXPECT_EQ(panel.SelectorText(), choice.text);
    EXPECT_EQ(view.selections.back(), std::to_string(choice.position) + ":" + choice.text);
  }
  EXPECT_TRUE(access.calls.empty());
}

TEST_F(PortPanelTest, TheFirstChangeAfterASwitchWritesAllEightLinesToTheNewPort) {
  StartWithLines(0x05);
  panel.SelectListPosition(1);
  EXPECT_TRUE(access.calls.empty()) << "switching must not write the byte to the new port";

  panel.SetOutputLine(7, LineState::Checked);

  EXPECT_EQ(access.Writes(), WritesTo(0x278, {0x85}));
}

struct WriteCase {
  const char* name;
  DataByte lines_before;
  enum { Toggle, Show } action;
  unsigned argument;  // the line toggled, or the byte shown
  // One byte for each line that changes, in order; empty when nothing should be written.
  std::vector<DataByte> expected_writes;
};

// What a failure prints for the case, instead of its bytes.
void PrintTo(const WriteCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class OutputWriteTest : public PortPanelTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(OutputWriteTest, WritesExactlyTheseBytesInThisOrder) {
  const WriteCase& test_case = GetParam();
  StartWithLines(test_case.lines_before);

  if (test_case.action == WriteCase::Toggle) {
    // Taking the opposite of the present state makes this a real change, since setting a line to
    // the state it already has writes nothing.
    panel.SetOutputLine(test_case.argument, panel::Opposite(panel.OutputLine(test_case.argument)));
  } else {
    panel.ShowOutputByte(static_cast<DataByte>(test_case.argument));
  }

  EXPECT_EQ(access.Writes(), WritesTo(0x378, test_case.expected_writes));
  // Each write carries all eight lines, so the last one is also the final state. Without a write
  // the lines must still be as they were.
  const DataByte expected_lines =
      test_case.expected_writes.empty() ? test_case.lines_before : test_case.expected_writes.back();
  EXPECT_EQ(OutputByte(panel), expected_lines);
  EXPECT_EQ(view.output_changes.size(), test_case.expected_writes.size())
      << "the view hears of every changed line, and only of those";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, OutputWriteTest,
    ::testing::Values(WriteCase{"CheckingOut7", 0x00, WriteCase::Toggle, 7, {0x80}},
                      WriteCase{"UncheckingOut0", 0x05, WriteCase::Toggle, 0, {0x04}},
                      WriteCase{"UncheckingTheLastCheckedLine", 0x10, WriteCase::Toggle, 4, {0x00}},
                      WriteCase{"ShowOneBitUp", 0x01, WriteCase::Show, 0x02, {0x00, 0x02}},
                      WriteCase{"ShowAcrossAllBits",
                                0x7F,
                                WriteCase::Show,
                                0x80,
                                {0x7E, 0x7C, 0x78, 0x70, 0x60, 0x40, 0x00, 0x80}},
                      WriteCase{"ShowTheSameByte", 0xA5, WriteCase::Show, 0xA5, {}}),
    [](const ::testing::TestParamInfo<WriteCase>& case_info) {
      return std::string(case_info.param.name);
    });

TEST_F(PortPanelTest, SettingALineToTheStateItHasDoesNothing) {
  StartWithLines(0x08);
  panel.SetOutputLine(3, LineState::Checked);
  panel.SetOutputLine(2, LineState::Unchecked);
  EXPECT_TRUE(access.calls.empty());
  EXPECT_TRUE(view.output_changes.empty());
}

TEST_F(PortPanelTest, TheViewShowsALineBeforeItsByteIsWritten) {
  StartWithLines(0x00);
  std::vector<DataByte> shown_at_write;
  struct Probe final : RecordingPortAccess {
    panel::PortPanel* panel = nullptr;
    std::vector<DataByte>* shown = nullptr;
    void PortOut(PortAddress address, DataByte value) override {
      // Reads the lines at the moment of the write, before the base class records it. Had the
      // panel written first, the list would lag one step behind the bytes.
      shown->push_back(OutputByte(*panel));
      RecordingPortAccess::PortOut(address, value);
    }
  } probe;
  panel::PortPanel probed{probe, view};
  // The probe dereferences both pointers on each write, so they are set before the panel is used.
  probe.panel = &probed;
  probe.shown = &shown_at_write;
  view.panel = &probed;
  probed.InitPanel();

  probed.ShowOutputByte(0x03);

  EXPECT_EQ(shown_at_write, (std::vector<DataByte>{0x01, 0x03}));
  EXPECT_EQ(probe.Writes(), WritesTo(0x378, {0x01, 0x03}));
}

struct StatusCase {
  DataByte status;
  // Entry n belongs to status bit n + 3.
  std::array<LineState, 4> expected;
};

void PrintTo(const StatusCase& test_case, std::ostream* out) {
  char text[24];
  std::snprintf(text, sizeof text, "status 0x%02X", test_case.status);
  *out << text;
}

class ReadInputsTest : public PortPanelTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ReadInputsTest, SetsTheFourLinesFromStatusBitsThreeToSix) {
  panel.InitPanel();
  // The status register lies one above the port's base address: 0x378 + 1 = 0x379.
  access.status[0x379] = GetParam().status;

  panel.ReadInputs();

  for (std::size_t line = 0; line < panel::kInputLineCount; ++line) {
    EXPECT_EQ(panel.InputLine(line), GetParam().expected[line]) << "line " << line;
  }
  // A single read serves all four lines, so they come from the same moment.
  EXPECT_EQ(access.calls, std::vector<PortCall>{lpt_test::In(0x379, GetParam().status)});
  // The view is told even of lines that keep their state: with 0x87 all four stay unchecked and
  // there are still four calls.
  EXPECT_EQ(view.input_changes.size(), 4u) << "all four lines are set at every read";
}

constexpr LineState On = LineState::Checked;
constexpr LineState Off = LineState::Unchecked;

INSTANTIATE_TEST_SUITE_P(Statuses, ReadInputsTest,
                         ::testing::Values(StatusCase{0x78, {On, On, On, On}},
                                           StatusCase{0x87, {Off, Off, Off, Off}},
                                           StatusCase{0x48, {On, Off, Off, On}},
                                           StatusCase{0x10, {Off, On, Off, Off}}),
                         [](const ::testing::TestParamInfo<StatusCase>& case_info) {
                           char name[16];
                           // Test names may hold only letters, digits and underscores, which this
                           // form keeps to; the differing status values keep them unique.
                           std::snprintf(name, sizeof name, "Status0x%02X", case_info.param.status);
                           return std::string(name);
                         });

TEST_F(PortPanelTest, ReadsTheStatusRegisterOfThePortInUse) {
  panel.InitPanel();
  const struct {
    std::size_t position;
    PortAddress status_address;
  } ports[] = {{0, 0x379}, {1, 0x279}, {2, 0x3BD}};
  for (const auto& port : ports) {
    // Each round expects exactly one call, so the read of the round before must go.
    access.calls.clear();
    panel.SelectListPosition(port.position);
    panel.ReadInputs();
    EXPECT_EQ(access.calls, std::vector<PortCall>{lpt_test::In(port.status_address, 0)});
  }
}

TEST_F(PortPanelTest, AClickOnAnInputLineChangesOnlyThatLineUntilTheNextRead) {
  panel.InitPanel();
  panel.SetInputLine(2, LineState::Checked);
  EXPECT_EQ(panel.InputLine(2), LineState::Checked);
  EXPECT_EQ(panel.InputLine(1), LineState::Unchecked);
  EXPECT_TRUE(access.calls.empty());

  access.status[0x379] = 0x08;
  panel.ReadInputs();
  EXPECT_EQ(panel.InputLine(2), LineState::Unchecked);
  EXPECT_EQ(panel.InputLine(0), LineState::Checked);
}

// The demo, cut into its steps: what each step wrote before its pause, and
// what the lines showed during the pause.
struct DemoStep {
  std::vector<DataByte> writes;
  DataByte shown_during_pause = 0;
};

class CountingDemoTest : public PortPanelTest {
 protected:
  // Cuts the record of calls at the pauses. There is always one open step at the back; a pause
  // fills it and opens the next, so the one left after the last pause is empty and is dropped.
  std::vector<DemoStep> RunDemo() {
    std::vector<DemoStep> steps(1);
    std::size_t seen = access.calls.size();
    access.on_sleep = [&](std::uint32_t milliseconds) {
      EXPECT_EQ(milliseconds, 1000u);
      // The pause itself is already recorded when this handler runs, so the loop stops one short
      // of the end to take just the writes before it.
      for (std::size_t call = seen; call + 1 < access.calls.size(); ++call) {
        EXPECT_EQ(access.calls[call].kind, PortCall::Kind::Out);
        steps.back().writes.push_back(access.calls[call].value);
      }
      seen = access.calls.size();
      steps.back().shown_during_pause = OutputByte(panel);
      steps.emplace_back();
    };
    panel.RunCountingDemo();
    // A write after the last pause would leave more calls than were seen.
    EXPECT_EQ(seen, access.calls.size()) << "the demo ends with a pause";
    steps.pop_back();
    return steps;
  }
};

TEST_F(CountingDemoTest, CountsFromZeroToTwoFiftyFiveWithAPauseAfterEachValue) {
  StartWithLines(0x00);

  const std::vector<DemoStep> steps = RunDemo();

  ASSERT_EQ(steps.size(), 256u);
  for (std::size_t n = 0; n < steps.size(); ++n) {
    EXPECT_EQ(steps[n].shown_during_pause, n) << "step " << n;
  }
  // The lines already show 0, so the first value needs no write but still gets its pause.
  EXPECT_EQ(steps[0].writes, std::vector<DataByte>{});
  EXPECT_EQ(steps[1].writes, std::vector<DataByte>{0x01});
  EXPECT_EQ(steps[2].writes, (std::vector<DataByte>{0x00, 0x02}));
  EXPECT_EQ(steps[3].writes, std::vector<DataByte>{0x03});
  EXPECT_EQ(steps[128].writes,
            (std::vector<DataByte>{0x7E, 0x7C, 0x78, 0x70, 0x60, 0x40, 0x00, 0x80}));
  EXPECT_EQ(access.Writes().back(), (std::pair<PortAddress, DataByte>{0x378, 0xFF}));
  EXPECT_EQ(OutputByte(panel), 0xFF);
}

TEST_F(CountingDemoTest, ASecondRunClearsTheLinesAndCountsAgainFromZero) {
  StartWithLines(0x00);
  RunDemo();
  access.calls.clear();

  const std::vector<DemoStep> steps = RunDemo();

  ASSERT_EQ(steps.size(), 256u);
  EXPECT_EQ(steps[0].writes,
            (std::vector<DataByte>{0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00}));
  EXPECT_EQ(steps[0].shown_during_pause, 0x00);
  EXPECT_EQ(steps[255].shown_during_pause, 0xFF);
}

TEST_F(CountingDemoTest, WritesToThePortInUseWhenItStarts) {
  StartWithLines(0x00);
  panel.SelectListPosition(2);
  RunDemo();
  for (const auto& [address, value] : access.Writes()) {
    ASSERT_EQ(address, 0x3BC);
  }
}

// A failing way out leaves the operation at once, where it stands.
TEST_F(PortPanelTest, AFailedWriteStopsShowingTheByteAtTheLineThatFailed) {
  StartWithLines(0x00);
  // Set after the start, so that the preparation succeeds and the first write of the test is the
  // one that throws.
  access.fail_with = "the port is broken";

  EXPECT_THROW(panel.ShowOutputByte(0x03), std::runtime_error);

  EXPECT_EQ(panel.OutputLine(0), LineState::Checked) << "the line was set before its write";
  EXPECT_EQ(panel.OutputLine(1), LineState::Unchecked) << "nothing ran after the failed write";
  // A write that throws is not recorded by the access.
  EXPECT_TRUE(access.calls.empty());
}

TEST_F(PortPanelTest, AFailedReadSetsNoInputLine) {
  panel.InitPanel();
  panel.SetInputLine(1, LineState::Checked);
  view.input_changes.clear();
  access.fail_with = "the port is broken";

  EXPECT_THROW(panel.ReadInputs(), std::runtime_error);

  EXPECT_EQ(panel.InputLine(1), LineState::Checked);
  EXPECT_TRUE(view.input_changes.empty());
}

TEST_F(CountingDemoTest, AFailedWriteEndsTheDemoWithoutAnotherPause) {
  StartWithLines(0x00);
  int pauses = 0;
  access.on_sleep = [&](std::uint32_t) {
    if (++pauses == 2) access.fail_with = "the port is broken";  // step 2's first write fails
  };

  EXPECT_THROW(panel.RunCountingDemo(), std::runtime_error);

  EXPECT_EQ(pauses, 2);
  // Pause 1 follows value 0 and pause 2 follows value 1. The write for value 2 then throws
  // unrecorded, so the second pause is still the last call.
  EXPECT_EQ(access.calls.back().kind, PortCall::Kind::Sleep);
}

// An index past the end is refused in words before anything changes: no
// access, nothing told to the view. The selector has no position before
// the start fills it.
TEST_F(PortPanelTest, AnIndexPastTheEndIsRefusedInWordsAndChangesNothing) {
  // The panel is not started here, so even position 0 is past the end of the selector. The other
  // three indices equal the size of what they index: three ports, eight output lines and four
  // input lines.
  const struct {
    const char* message;
    std::function<void(panel::PortPanel&)> call;
  } cases[] = {
      {"The selector has no position 0.", [](panel::PortPanel& p) { p.SelectListPosition(0); }},
      {"The selector has no position 3.", [](panel::PortPanel& p) { p.SelectPort(3); }},
      {"There is no output line 8.",
       [](panel::PortPanel& p) { p.SetOutputLine(8, LineState::Checked); }},
      {"There is no input line 4.",
       [](panel::PortPanel& p) { p.SetInputLine(4, LineState::Checked); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.call(panel);
      // Reached only when the call returns normally. An exception of another type is not caught
      // here and fails the test as well.
      ADD_FAILURE() << "not refused";
    } catch (const std::out_of_range& refused) {
      EXPECT_STREQ(refused.what(), c.message);
    }
    EXPECT_TRUE(access.calls.empty());
    EXPECT_TRUE(view.selections.empty());
    EXPECT_TRUE(view.output_changes.empty());
    EXPECT_TRUE(view.input_changes.empty());
  }
}

}  // namespace
