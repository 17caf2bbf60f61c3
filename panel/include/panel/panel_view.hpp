#pragma once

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
  virtual void SelectorSelectionChanged(int position, std::string_view text) = 0;
  virtual void OutputLineChanged(int index, LineState state) = 0;
  virtual void InputLineChanged(int index, LineState state) = 0;
};

// A view that shows nothing, for a panel nobody looks at.
class NullPanelView final : public PanelView {
 public:
  void SelectorItemAppended(std::string_view) override {}
  void SelectorSelectionChanged(int, std::string_view) override {}
  void OutputLineChanged(int, LineState) override {}
  void InputLineChanged(int, LineState) override {}
};

}  // namespace panel
