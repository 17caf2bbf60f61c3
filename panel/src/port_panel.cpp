/*
 * Keeps the selector, the port in use and the line states in memory, and turns their changes into
 * calls on the view and the port. Output changes run from SetOutputLine through WriteOutputs to
 * PortOut, and ShowOutputByte and the counting demo feed the same path; ReadInputs goes the other
 * way, from the status register to the input lines. InitPanel has to run first, because until then
 * the port table holds zeros and the selector has no entries.
 */
#include "panel/port_panel.hpp"

#include <stdexcept>
#include <string>

#include "panel/translation.hpp"

namespace panel {
namespace {

struct PortEntry {
  std::string_view text;
  PortAddress base;
};

// The selector's entries, in list order.
constexpr std::array<PortEntry, kPortCount> kPorts{{
    {"0x378", 0x378},
    {"0x278", 0x278},
    {"0x3BC", 0x3BC},
}};

// Status register bit of each input line: pins 15, 13, 12 and 10.
constexpr std::array<DataByte, kInputLineCount> kInputMasks{0x08, 0x10, 0x20, 0x40};

constexpr std::uint32_t kDemoPauseMilliseconds = 1000;
constexpr int kDemoLastValue = 255;

// What an index past the end names, each a whole sentence for the catalogue.
constexpr const char* kNoSelectorPosition = TrMark("The selector has no position %s.");
constexpr const char* kNoOutputLine = TrMark("There is no output line %s.");
constexpr const char* kNoInputLine = TrMark("There is no input line %s.");

// The message is translated only when the check fails, so no_such has to be a marked English text
// with one %s, which takes the index as counted from 0.
void CheckIndex(std::size_t index, std::size_t count, const char* no_such) {
  if (index >= count) {
    throw std::out_of_range(Format(Tr(no_such), {std::to_string(index)}));
  }
}

// Expects a value already masked with weight, which must not be 0: 0x50 & 0x40 gives 0x40, and
// 0x40 / 0x40 is 1, so Checked.
LineState StateOfBit(unsigned masked, unsigned weight) {
  return masked / weight != 0 ? LineState::Checked : LineState::Unchecked;
}

}  // namespace

// Meant to run once per panel: each call appends kPortCount items, and the selector array has room
// for exactly that many.
void PortPanel::InitPanel() {
  for (const PortEntry& entry : kPorts) {
    AppendSelectorItem(entry.text);
  }
  // The first entry is chosen while the table is still empty, so the port in
  // use is 0 for a moment; the table and the port follow.
  SelectListPosition(0);
  for (std::size_t position = 0; position < kPortCount; ++position) {
    port_table_[position] = kPorts[position].base;
  }
  // Without this the port in use would stay the 0 that SelectListPosition copied from the empty
  // table.
  current_port_ = port_table_[0];
}

void PortPanel::AppendSelectorItem(std::string_view text) {
  // Stores only a view of the text; the entries of kPorts are literals, which live as long as the
  // program.
  selector_items_[selector_item_count_] = text;
  ++selector_item_count_;
  view_.SelectorItemAppended(text);
}

void PortPanel::SelectListPosition(std::size_t position) {
  CheckIndex(position, selector_item_count_, kNoSelectorPosition);
  // Set before the view is told, because SelectorText reads it. The port in use changes only after
  // that report.
  selected_position_ = position;
  view_.SelectorSelectionChanged(position, SelectorText());
  SelectPort(position);
}

void PortPanel::SelectPort(std::size_t position) {
  CheckIndex(position, kPortCount, kNoSelectorPosition);
  current_port_ = port_table_[position];
}

void PortPanel::SetOutputLine(std::size_t index, LineState state) {
  CheckIndex(index, kOutputLineCount, kNoOutputLine);
  LineState& line = output_lines_[index];
  // An unchanged line causes no write, so after a switch of port the new port gets the byte only
  // once some line changes.
  if (line == state) {
    return;
  }
  line = state;
  view_.OutputLineChanged(index, state);
  // If PortOut throws, the line keeps its new state and the view has already shown it.
  WriteOutputs(index);
}

void PortPanel::WriteOutputs(std::size_t /*index*/) {
  // The byte is composed afresh from all eight lines at every write.
  DataByte sum = 0;
  unsigned weight = 1;
  for (LineState line : output_lines_) {
    sum = static_cast<DataByte>(sum + static_cast<unsigned>(line) * weight);
    weight *= 2;
  }
  access_.PortOut(current_port_, sum);
}

void PortPanel::ShowOutputByte(DataByte value) {
  unsigned weight = 1;
  for (std::size_t index = 0; index < kOutputLineCount; ++index) {
    // Lines change one at a time, so the port sees values in between: going from 7 to 8 writes 6,
    // 4, 0 and then 8.
    SetOutputLine(index, StateOfBit(value & weight, weight));
    weight *= 2;
  }
}

void PortPanel::ReadInputs() {
  const auto status_address = static_cast<PortAddress>(current_port_ + 1);
  // Read before any line is touched, so a failing read leaves all input lines as they were.
  const DataByte status = access_.PortIn(status_address);
  for (std::size_t index = 0; index < kInputLineCount; ++index) {
    const unsigned mask = kInputMasks[index];
    const LineState state = StateOfBit(status & mask, mask);
    input_lines_[index] = state;
    view_.InputLineChanged(index, state);
  }
}

void PortPanel::SetInputLine(std::size_t index, LineState state) {
  CheckIndex(index, kInputLineCount, kNoInputLine);
  input_lines_[index] = state;
  view_.InputLineChanged(index, state);
}

void PortPanel::RunCountingDemo() {
  // The counter is an int because a DataByte would wrap from 255 to 0 and the loop would never
  // end.
  for (int count = 0; count <= kDemoLastValue; ++count) {
    ShowOutputByte(static_cast<DataByte>(count));
    access_.Sleep(kDemoPauseMilliseconds);
  }
}

PortAddress PortPanel::PortTableEntry(std::size_t position) const {
  CheckIndex(position, kPortCount, kNoSelectorPosition);
  return port_table_[position];
}

LineState PortPanel::OutputLine(std::size_t index) const {
  CheckIndex(index, kOutputLineCount, kNoOutputLine);
  return output_lines_[index];
}

LineState PortPanel::InputLine(std::size_t index) const {
  CheckIndex(index, kInputLineCount, kNoInputLine);
  return input_lines_[index];
}

std::string_view PortPanel::SelectorItem(std::size_t position) const {
  CheckIndex(position, selector_item_count_, kNoSelectorPosition);
  return selector_items_[position];
}

std::string_view PortPanel::SelectorText() const {
  if (!selected_position_) {
    return kSelectorDesignText;
  }
  return selector_items_[*selected_position_];
}

}  // namespace panel
