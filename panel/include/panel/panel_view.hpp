#pragma once

#include <cstddef>
#include <string_view>

#include "panel/types.hpp"

namespace panel {

// What shows the panel's state. Every change is reported synchronously, at the
// moment it is made, so a window can show it at once, also while an operation
// holds the thread.
class PanelView {
 public:
  virtual ~PanelView() = default;
  virtual void SelectorItemAppended(std::string_view text) = 0;
  virtual void SelectorSelectionChanged(std::size_t position, std::string_view text) = 0;
  virtual void OutputLineChanged(std::size_t index, LineState state) = 0;
  virtual void InputLineChanged(std::size_t index, LineState state) = 0;
};

// A view that shows nothing, for a panel nobody looks at.
class NullPanelView final : public PanelView {
 public:
  void SelectorItemAppended(std::string_view) override {}
  void SelectorSelectionChanged(std::size_t, std::string_view) override {}
  void OutputLineChanged(std::size_t, LineState) override {}
  void InputLineChanged(std::size_t, LineState) override {}
};

}  // namespace panel
