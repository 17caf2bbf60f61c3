/*
 * Shows the port's registers as LEDs, check boxes and text, and turns the user's clicks into
 * changes to the port. A fast timer redraws when the registers have changed, and a slow one checks
 * the file at the port's path. Register reads and writes go through the controller inside Guarded,
 * where a failure stops both timers and emits PortFailed. From then on the stopped refresh timer
 * is the mark of a failed board, and later actions are skipped.
 */
#include "board_window.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "board/board_layout.hpp"
#include "board/translation.hpp"
#include "led_widget.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "window/desktop_icon.hpp"

namespace board {
namespace {

void Place(QWidget* widget, const layout::Rect& rect) {
  widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
}

// A translated message, its %s marks filled.
QString Filled(const char* translated, std::initializer_list<std::string_view> values = {}) {
  return QString::fromStdString(Format(translated, values));
}

// The data lines' frame, as the port drives them or takes them in.
QString DataLinesTitle(bool inputs) {
  return inputs ? Filled(Tr("Data lines (the port's inputs: a click on an LED moves its line)"))
                : Filled(Tr("Data lines (the port's outputs)"));
}

// For BUSY the untranslated caption is "pin 11 · BUSY (bit 7, read inverted)".
QString SwitchCaption(const StatusInputWiring& wiring) {
  const std::string pin = std::to_string(wiring.pin);
  const std::string bit = std::to_string(wiring.bit);
  // TRANSLATORS: a status input's switch: its pin, its signal and its bit.
  return wiring.inverted
             ? Filled(Tr("pin %s · %s (bit %s, read inverted)"), {pin, wiring.name, bit})
             : Filled(Tr("pin %s · %s (bit %s)"), {pin, wiring.name, bit});
}

}  // namespace

// The window and its controller refer to the caller's one port object, which must outlive them
// both.
BoardWindow::BoardWindow(portio::SimPortFile& port, QWidget* parent)
    : QWidget(parent), port_(port), controller_(port) {
  setWindowTitle(Filled(Tr("Virtual board (simulated port)")));
  setWindowIcon(window::DesktopIcon());
  setFixedSize(layout::kWindowWidth, layout::kWindowHeight);

  // The frames first, so the controls placed over them stay on top.
  auto* data_frame = new QGroupBox(DataLinesTitle(false), this);
  data_frame_ = data_frame;
  Place(data_frame, layout::kDataFrame);
  auto* status_frame = new QGroupBox(Filled(Tr("Status inputs (checked: pin high)")), this);
  Place(status_frame, layout::kStatusFrame);

  BuildBaseChooser();
  BuildDataLines();
  BuildStatusInputs(QString::fromStdString(port.Path()));

  refresh_timer_.setInterval(kRefreshIntervalMs);
  connect(&refresh_timer_, &QTimer::timeout, this, &BoardWindow::ShowOutsideChanges);
  // Has to start before ReadAndShow below: Guarded skips its action while this timer is inactive,
  // and the first reading would be lost.
  refresh_timer_.start();
  file_check_timer_.setInterval(kFileCheckIntervalMs);
  connect(&file_check_timer_, &QTimer::timeout, this, &BoardWindow::CheckFile);
  file_check_timer_.start();
  ReadAndShow();
}

// Every look at the port and every change the user makes goes through here:
// a port that fails stops the board and is reported, no exception reaches Qt.
template <typename Action>
void BoardWindow::Guarded(Action&& action) {
  if (!refresh_timer_.isActive()) {
    return;  // already failed
  }
  try {
    action();
  } catch (const std::exception& error) {
    // The timers stop before the signal goes out, because a slot that opens a message box runs an
    // event loop of its own, in which they would go on firing and report the failure again.
    refresh_timer_.stop();
    file_check_timer_.stop();
    emit PortFailed(QString::fromUtf8(error.what()));
  }
}

void BoardWindow::CheckFile() {
  Guarded([this] {
    const auto state = port_.StateOfPath();
    using State = portio::SimPortFile::PathState;
    if (state == State::kShrunk) {
      // Thrown inside Guarded, so a file cut short ends the board the same way as a failed read.
      throw portio::PortError(port_.ShrunkMessage());
    }
    // Only a change of state counts. A file that stays deleted is offered once, not at every
    // check; if the path names the board's file again, offered_ goes back to kSame and a later
    // deletion is offered anew.
    if (state != offered_) {
      offered_ = state;
      if (state != State::kSame) {
        OfferToFollow(state);
      }
    }
  });
}

void BoardWindow::OfferToFollow(portio::SimPortFile::PathState state) {
  const std::string path = port_.Path();
  const QString what =
      state == portio::SimPortFile::PathState::kDeleted
          ? Filled(Tr("The simulated port's file '%s' was deleted. The board stays on the "
                      "deleted one, which no program started now will see: those will make "
                      "another."),
                   {path})
          : Filled(Tr("The simulated port's file '%s' was replaced by another. The board "
                      "stays on the old one, which programs started now will not see."),
                   {path});
  // The pointer turns null once the closed box has been deleted. The visibility test covers the
  // moment between closing and deletion, when a new text would go unseen.
  if (file_changed_box_ != nullptr && file_changed_box_->isVisible()) {
    file_changed_box_->setText(what);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, Filled(Tr("Virtual board: file changed")), what,
                              QMessageBox::NoButton, this);
  box->setObjectName("fileChangedBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setInformativeText(Filled(
      Tr("Move the board to the file that is now at '%s' (making it if there is none)?"), {path}));
  QPushButton* follow = box->addButton(Filled(Tr("&Use the new file")), QMessageBox::AcceptRole);
  // Needs no handler: the board simply keeps its file, and offered_ still holds this state, so the
  // same question is not repeated.
  box->addButton(Filled(Tr("&Stay on the old one")), QMessageBox::RejectRole);
  box->setDefaultButton(follow);
  connect(follow, &QPushButton::clicked, this, &BoardWindow::FollowNewFile);
  file_changed_box_ = box;
  // Not modal: the board goes on showing the old file until the user answers.
  box->show();
}

void BoardWindow::FollowNewFile() {
  Guarded([this] {
    // Assigning through the reference moves the controller to the new file too. If Open throws,
    // nothing is assigned and Guarded ends the board.
    port_ = portio::SimPortFile::Open(port_.Path());
    // Reset at once, so that losing the new file before the next check still counts as a change.
    offered_ = portio::SimPortFile::PathState::kSame;
    // The new file's write count may happen to equal the last one seen, and Refresh would then
    // skip the read.
    controller_.PortReopened();
    ReadAndShow();
  });
}

void BoardWindow::BuildBaseChooser() {
  auto* label = new QLabel(Filled(Tr("&Port:")), this);
  Place(label, layout::kBaseLabel);
  base_chooser_ = new QComboBox(this);
  base_chooser_->setObjectName("baseChooser");
  Place(base_chooser_, layout::kBaseChooser);
  // The items follow kConventionalBases one for one, so an item's row is also the index that
  // SelectBase expects.
  for (std::uint16_t base : portio::kConventionalBases) {
    base_chooser_->addItem(QString::fromStdString(HexAddress(base)));
  }
  label->setBuddy(base_chooser_);
  connect(base_chooser_, &QComboBox::activated, this, [this](int index) {
    Guarded([&] { controller_.SelectBase(static_cast<std::size_t>(index)); });
    ReadAndShow();
  });
}

void BoardWindow::BuildDataLines() {
  for (int line = 0; line < static_cast<int>(leds_.size()); ++line) {
    auto* name = new QLabel(QString("D%1").arg(line), this);
    name->setAlignment(Qt::AlignCenter);
    Place(name, layout::DataLineName(line));

    auto* led = new LedWidget(this);
    led->setObjectName(QString("led%1").arg(line));
    led->setToolTip(QString("D%1, pin %2").arg(line).arg(DataLinePin(line)));
    Place(led, layout::Led(line));
    leds_[static_cast<std::size_t>(line)] = led;
    // While the port's data lines are inputs, a click drives the line.
    connect(led, &LedWidget::Clicked, this, [this, line] {
      Guarded([&] {
        const auto index = static_cast<std::size_t>(line);
        // Asks for the opposite of what the LED shows. While the port drives its data lines
        // SetDataLine returns false, and the click changes nothing.
        if (controller_.SetDataLine(static_cast<unsigned>(line), !leds_[index]->IsLit())) {
          ReadAndShow();
        }
      });
    });

    auto* pin = new QLabel(QString("pin %1").arg(DataLinePin(line)), this);
    pin->setAlignment(Qt::AlignCenter);
    Place(pin, layout::DataLinePinLabel(line));
  }
}

void BoardWindow::BuildStatusInputs(const QString& file_path) {
  for (const StatusInputWiring& wiring : kStatusInputs) {
    auto* input_switch = new QCheckBox(SwitchCaption(wiring), this);
    input_switch->setObjectName(QString("pin%1").arg(wiring.pin));
    Place(input_switch, layout::Switch(wiring.input));
    // clicked, not toggled: only the user's flips go to the port, not the
    // board's own showing of what the port holds.
    connect(input_switch, &QCheckBox::clicked, this, [this, input = wiring.input](bool high) {
      Guarded([&] {
        // The result can be ignored, since ReadAndShow sets the box to what the port holds whether
        // or not the pin was set.
        controller_.SetPin(input, high);
        ReadAndShow();
      });
    });
    switches_[static_cast<std::size_t>(wiring.input)] = input_switch;
  }

  loopback_ = new QCheckBox(Filled(Tr("&Test plug: 2→15, 3→13, 4→12, 5→10, 6→11")), this);
  loopback_->setObjectName("loopback");
  loopback_->setToolTip(
      Filled(Tr("Joins the data lines D0 to D4 to the inputs ERROR, SELECT, PAPER-OUT, ACK and "
                "BUSY, as the parallel port's usual test plug does.")));
  Place(loopback_, layout::kLoopback);
  connect(loopback_, &QCheckBox::clicked, this, &BoardWindow::SetLoopback);

  // In the order of the register offsets, which ShowRegisters also follows when it fills these
  // labels.
  const std::array<const char*, 3> names{"dataRegister", "statusRegister", "controlRegister"};
  for (std::size_t offset = 0; offset < register_values_.size(); ++offset) {
    auto* value = new QLabel(this);
    value->setObjectName(names[offset]);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Place(value, layout::RegisterValue(static_cast<int>(offset)));
    register_values_[offset] = value;
  }

  auto* file = new QLabel(this);
  Place(file, layout::kFileLabel);
  const QString file_text = Filled(Tr("File: %s"), {file_path.toStdString()});
  // A long path loses its middle, so its start and its file name stay readable; the tooltip keeps
  // the whole text.
  file->setText(
      QFontMetrics(file->font()).elidedText(file_text, Qt::ElideMiddle, layout::kFileLabel.width));
  file->setToolTip(file_text);
}

void BoardWindow::SetLoopback(bool on) {
  // Matters when the call does not come from the check box itself. setChecked does not emit
  // clicked, so this cannot call SetLoopback again.
  loopback_->setChecked(on);
  controller_.SetLoopback(on);
  for (QCheckBox* input_switch : switches_) {
    // With the plug in, the inputs follow D0 to D4 and SetPin refuses, so the switches only
    // display.
    input_switch->setEnabled(!on);
  }
  ReadAndShow();
}

// Redraws whatever Refresh answers: a clicked check box has already flipped itself and must be set
// back if the port did not follow.
void BoardWindow::ReadAndShow() {
  Guarded([this] {
    controller_.Refresh();
    ShowRegisters();
  });
}

void BoardWindow::ShowOutsideChanges() {
  Guarded([this] {
    // Most useful when idle: with no new write Refresh returns false without reading the
    // registers, and the widgets are left alone.
    if (controller_.Refresh()) {
      ShowRegisters();
    }
  });
}

// Draws from the registers the controller last read and does not touch the port, so a Refresh must
// come first.
void BoardWindow::ShowRegisters() {
  const PortRegisters& registers = controller_.Registers();
  data_frame_->setTitle(DataLinesTitle(controller_.DataLinesAreInputs()));
  for (std::size_t line = 0; line < leds_.size(); ++line) {
    leds_[line]->SetLit(DataLineHigh(registers.data, static_cast<int>(line)));
  }
  for (const StatusInputWiring& wiring : kStatusInputs) {
    switches_[static_cast<std::size_t>(wiring.input)]->setChecked(
        PinHigh(registers.status, wiring.input));
  }
  const std::uint16_t base = controller_.Base();
  const std::array<std::pair<const char*, std::uint8_t>, 3> shown{{
      {"Datos", registers.data},
      {"Estado", registers.status},
      {"Control", registers.control},
  }};
  for (std::size_t offset = 0; offset < shown.size(); ++offset) {
    // The array index is the register's offset: from base 0x378 the labels show 0x378, 0x379 and
    // 0x37A.
    const auto address = static_cast<std::uint16_t>(base + offset);
    register_values_[offset]->setText(
        QString("%1 %2: %3")
            .arg(shown[offset].first)
            .arg(QString::fromStdString(HexAddress(address)))
            .arg(QString::fromStdString(HexByte(shown[offset].second))));
  }
}

}  // namespace board
