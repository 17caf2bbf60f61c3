#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "panel/panel_view.hpp"
#include "panel/port_access.hpp"
#include "panel/types.hpp"

namespace panel {

// The selector's text before any entry has been chosen.
inline constexpr std::string_view kSelectorDesignText = "Dirección Puerto Paralelo";

// The logic behind the window: the port in use, the eight output lines that
// make up the data byte, the four input lines read from the status register,
// and the counting demonstration. One exists per run.
class PortPanel {
 public:
  PortPanel(PortAccess& access, PanelView& view) : access_(access), view_(view) {}
  PortPanel(const PortPanel&) = delete;
  PortPanel& operator=(const PortPanel&) = delete;

  // Fills the selector and the port table and chooses 0x378. Touches no port.
  void InitPanel();

  // Makes a list position the selected one, shows its text and switches the
  // port in use to it; how the user's choice in the selector arrives.
  void SelectListPosition(std::size_t position);
  // Switches the port in use; writes and reads nothing.
  void SelectPort(std::size_t position);

  // Stores a line state; a change writes all eight lines at once.
  void SetOutputLine(std::size_t index, LineState state);
  // Composes the byte from the eight lines and writes it to the port in use.
  // `index` is the line whose change caused the write.
  void WriteOutputs(std::size_t index);
  // Puts a byte on the lines from bit 0 up; each changed line writes.
  void ShowOutputByte(DataByte value);

  // Reads the status register and sets the four input lines from bits 3..6.
  void ReadInputs();
  // Stores an input line state; nothing further (the user's click on a box).
  void SetInputLine(std::size_t index, LineState state);

  // Counts 0..255 on the output lines, pausing 1000 ms after each value.
  void RunCountingDemo();

  PortAddress CurrentPort() const { return current_port_; }
  PortAddress PortTableEntry(std::size_t position) const;
  LineState OutputLine(std::size_t index) const;
  LineState InputLine(std::size_t index) const;
  std::size_t SelectorItemCount() const { return selector_item_count_; }
  std::string_view SelectorItem(std::size_t position) const;
  // None until an entry has been chosen.
  std::optional<std::size_t> SelectedPosition() const { return selected_position_; }
  std::string_view SelectorText() const;

 private:
  void AppendSelectorItem(std::string_view text);

  PortAccess& access_;
  PanelView& view_;

  std::array<PortAddress, kPortCount> port_table_{};
  PortAddress current_port_ = 0;
  std::array<std::string_view, kPortCount> selector_items_{};
  std::size_t selector_item_count_ = 0;
  std::optional<std::size_t> selected_position_;
  std::array<LineState, kOutputLineCount> output_lines_{};
  std::array<LineState, kInputLineCount> input_lines_{};
};

}  // namespace panel
