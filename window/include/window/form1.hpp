#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <string_view>

#include "panel/panel_view.hpp"
#include "panel/port_access.hpp"
#include "panel/port_panel.hpp"
#include "window/program_end.hpp"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace window {

// The program's one window. It shows the panel's state and passes the user's
// actions to it, one event at a time; it holds no logic of its own. Every
// event that runs a panel operation runs it through RunEvent, the one place
// where a failure is caught: it is shown in a message box and the program
// ends with status 1. "Salir" and closing the window end it with status 0.
class Form1 final : public QWidget, private panel::PanelView {
 public:
  Form1(panel::PortAccess& access, ProgramEnd end, QWidget* parent = nullptr);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;
  ~Form1() override;

  // The Load event: runs InitPanel, once. Showing the window runs it first
  // if it has not run yet.
  void Load();
  bool IsLoaded() const { return loaded_; }
  // Whether the program has been ended; only a test's ProgramEnd returns, and
  // after it the window handles no event any more.
  bool HasEnded() const { return ended_; }

  const panel::PortPanel& Panel() const { return panel_; }

  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Takes the buttons' accelerators (Alt and a letter).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  void ConnectEvents();

  // The events.
  void Combo1Click(int position);
  void Check1Click(std::size_t index);
  void Check2Click(std::size_t index);
  void Command1Click();
  void Command2Click();
  void Command3Click();

  // Runs one event's operation; the one place that catches. On a failure,
  // `describe` says in the user's words what the event was doing.
  template <typename Operation, typename Describe>
  void RunEvent(Operation&& operation, Describe&& describe);
  void EndWithError(const QString& what, const QString& reason);
  void End(int status);

  // panel::PanelView: the window mirrors the panel, at once.
  void SelectorItemAppended(std::string_view text) override;
  void SelectorSelectionChanged(std::size_t position, std::string_view text) override;
  void OutputLineChanged(std::size_t index, panel::LineState state) override;
  void InputLineChanged(std::size_t index, panel::LineState state) override;

  QString CurrentPortText() const;

  panel::PortPanel panel_;
  ProgramEnd end_;
  bool loaded_ = false;
  bool ended_ = false;

  QComboBox* combo1_ = nullptr;
  QGroupBox* frame1_ = nullptr;
  QGroupBox* frame2_ = nullptr;
  std::array<QCheckBox*, panel::kOutputLineCount> check1_{};
  std::array<QCheckBox*, panel::kInputLineCount> check2_{};
  QPushButton* command1_ = nullptr;
  QPushButton* command2_ = nullptr;
  QPushButton* command3_ = nullptr;
};

}  // namespace window
