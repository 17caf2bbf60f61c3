#pragma once

#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>

#include "board/board_controller.hpp"
#include "portio_internal/sim_port_file.hpp"

class QCheckBox;
class QComboBox;
class QLabel;

namespace board {

class LedWidget;

// The virtual board's window: a port chooser, eight LEDs on the data lines,
// five switches on the status inputs, the test plug and the three register
// bytes. It looks at the port on a timer, since the program driving the
// port is another process.
class BoardWindow : public QWidget {
  Q_OBJECT

 public:
  // 50 looks a second: smooth to the eye, and a sleeping process in between.
  static constexpr int kRefreshIntervalMs = 20;

  // How often the board looks whether its file is still the one at its path.
  static constexpr int kFileCheckIntervalMs = 1000;

  explicit BoardWindow(portio::SimPortFile& port, QWidget* parent = nullptr);

  // Plugs the test plug in or out, as its check box does.
  void SetLoopback(bool on);

  // Whether the path still names the board's file. A file cut short ends the
  // board (PortFailed); a file deleted or replaced is said in a box that
  // offers to follow the new one.
  void CheckFile();

 signals:
  // The port cannot be used any more; the board has stopped looking at it.
  void PortFailed(const QString& message);

 private:
  template <typename Action>
  void Guarded(Action&& action);
  void OfferToFollow(portio::SimPortFile::PathState state);
  void FollowNewFile();
  void BuildBaseChooser();
  void BuildDataLines();
  void BuildStatusInputs(const QString& file_path);
  void ShowRegisters();
  // Reads the port and shows it: after a change made on the board.
  void ReadAndShow();
  // Reads the port and shows it if another program has changed it: the timer's.
  void ShowOutsideChanges();

  portio::SimPortFile& port_;
  BoardController controller_;
  QTimer refresh_timer_;
  QTimer file_check_timer_;
  // The change of the file last offered, so the board asks once a change.
  portio::SimPortFile::PathState offered_ = portio::SimPortFile::PathState::kSame;
  // The offer still open, if any: a further change updates it, so a file
  // deleted and then made again is one question, not two stacked boxes.
  QPointer<QMessageBox> file_changed_box_;

  QGroupBox* data_frame_ = nullptr;
  QComboBox* base_chooser_ = nullptr;
  std::array<LedWidget*, 8> leds_{};
  std::array<QCheckBox*, kStatusInputs.size()> switches_{};
  QCheckBox* loopback_ = nullptr;
  std::array<QLabel*, 3> register_values_{};
};

}  // namespace board
