// The board's window on a simulated-port file that the test drives as the
// port's program would, from another opener of the file.
#include "board_window.hpp"

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "board/board_layout.hpp"
#include "board/port_lines.hpp"
#include "led_widget.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "temp_dir.hpp"
#include "test_icon_theme.hpp"

using portio::SimPortFile;

namespace {

// The byte the LEDs show, D0 as bit 0.
int ShownByte(const QWidget& window) {
  int value = 0;
  for (int line = 0; line < 8; ++line) {
    const auto* led = window.findChild<QWidget*>(QString("led%1").arg(line));
    if (led != nullptr && led->property("lit").toBool()) {
      value |= 1 << line;
    }
  }
  return value;
}

QCheckBox* SwitchOfPin(const QWidget& window, int pin) {
  return window.findChild<QCheckBox*>(QString("pin%1").arg(pin));
}

// A click on a check box's indicator, where it reacts whatever its caption.
void ClickCheckBox(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

QString LabelText(const QWidget& window, const char* name) {
  const auto* label = window.findChild<QLabel*>(name);
  return label != nullptr ? label->text() : QString();
}

}  // namespace

class BoardWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<lpt_test::TempDir>();
    program_.emplace(SimPortFile::Open(dir_->File("sim")));
    board_side_.emplace(SimPortFile::Open(dir_->File("sim")));
    window_ = std::make_unique<board::BoardWindow>(*board_side_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    window_.reset();
    board_side_.reset();
    program_.reset();
    dir_.reset();
  }

  // The panel's icon, from the theme, as in the board's desktop entry.
  void IconFromTheDesktopTheme() {
    const lpt_test::TestIconTheme theme(QStringLiteral("org.lptpanel.lptpanel"));
    const board::BoardWindow window(*board_side_);
    QCOMPARE(window.windowIcon().name(), QStringLiteral("org.lptpanel.lptpanel"));
    QVERIFY(!window.windowIcon().pixmap(48).isNull());
  }

  void LedsFollowTheDataLines() {
    for (int value : {0x08, 0x80, 0x5A, 0x00, 0xFF}) {
      program_->Write(0x378, static_cast<std::uint8_t>(value));
      QTRY_COMPARE(ShownByte(*window_), value);
    }
    QTRY_COMPARE(LabelText(*window_, "dataRegister"), QString("Datos 0x378: 0xFF"));
  }

  void SwitchSetsItsStatusBitAtOnce_data() {
    QTest::addColumn<int>("pin");
    QTest::addColumn<int>("status_after_click");
    // From an empty status register: BUSY's switch starts on (pin high reads
    // 0), so its click takes the pin low and sets bit 7.
    QTest::newRow("ERROR") << 15 << 0x08;
    QTest::newRow("SELECT") << 13 << 0x10;
    QTest::newRow("PAPER-OUT") << 12 << 0x20;
    QTest::newRow("ACK") << 10 << 0x40;
    QTest::newRow("BUSY") << 11 << 0x80;
  }

  void SwitchSetsItsStatusBitAtOnce() {
    QFETCH(int, pin);
    QFETCH(int, status_after_click);
    QCheckBox* input_switch = SwitchOfPin(*window_, pin);
    QVERIFY(input_switch != nullptr);
    const bool was_high = input_switch->isChecked();

    ClickCheckBox(input_switch);
    QCOMPARE(program_->Read(0x379), status_after_click);
    QCOMPARE(input_switch->isChecked(), !was_high);

    ClickCheckBox(input_switch);
    QCOMPARE(program_->Read(0x379), 0x00);
  }

  void LedsDriveTheDataLinesWhileTheyAreInputs() {
    auto* d1 = window_->findChild<board::LedWidget*>("led1");
    QVERIFY(d1 != nullptr);
    program_->Write(0x378, 0x0F);
    QTRY_VERIFY(d1->IsLit());
    QTest::mouseClick(d1, Qt::LeftButton);
    QCOMPARE(program_->Read(0x378), 0x0F);  // the port drives them: a click does nothing

    program_->Write(0x37A, 0x24);  // the program makes inputs of them
    QTRY_VERIFY(!d1->IsLit());
    auto* frame = window_->findChild<QGroupBox*>();
    QVERIFY(frame->title().contains("inputs"));
    QTest::mouseClick(d1, Qt::LeftButton);
    QCOMPARE(program_->Read(0x378), 0x02);
    QVERIFY(d1->IsLit());

    program_->Write(0x37A, 0x04);  // outputs again: the latch is back on the lines
    QTRY_VERIFY(frame->title().contains("outputs"));
    QCOMPARE(program_->Read(0x378), 0x0F);
  }

  void SwitchesShowStatusWrittenByOthers() {
    program_->Write(0x379, 0x48);  // ERROR and ACK high, BUSY high (bit 7 clear)
    QTRY_VERIFY(SwitchOfPin(*window_, 15)->isChecked());
    QVERIFY(SwitchOfPin(*window_, 10)->isChecked());
    QVERIFY(SwitchOfPin(*window_, 11)->isChecked());
    QVERIFY(!SwitchOfPin(*window_, 13)->isChecked());
    QCOMPARE(LabelText(*window_, "statusRegister"), QString("Estado 0x379: 0x48"));
  }

  void TestPlugLoopsDataToStatusAndLocksTheSwitches() {
    auto* loopback = window_->findChild<QCheckBox*>("loopback");
    QVERIFY(loopback != nullptr);
    program_->Write(0x378, 0x05);
    ClickCheckBox(loopback);
    QCOMPARE(program_->Read(0x379), 0xA8);
    QVERIFY(!SwitchOfPin(*window_, 15)->isEnabled());

    program_->Write(0x378, 0x1A);
    QTRY_COMPARE(program_->Read(0x379), 0x50);
    QTRY_VERIFY(SwitchOfPin(*window_, 13)->isChecked());
    QVERIFY(SwitchOfPin(*window_, 11)->isChecked());

    ClickCheckBox(loopback);
    QVERIFY(SwitchOfPin(*window_, 15)->isEnabled());
    program_->Write(0x378, 0x00);
    QTest::qWait(3 * board::BoardWindow::kRefreshIntervalMs);
    QCOMPARE(program_->Read(0x379), 0x50);
  }

  void ChooserMovesTheBoardToAnotherPort() {
    program_->Write(0x378, 0x01);
    program_->Write(0x278, 0x80);
    QTRY_COMPARE(ShownByte(*window_), 0x01);

    auto* chooser = window_->findChild<QComboBox*>("baseChooser");
    QVERIFY(chooser != nullptr);
    QCOMPARE(chooser->currentText(), QString("0x378"));
    chooser->setFocus();
    QTest::keyClick(chooser, Qt::Key_Down);
    QCOMPARE(chooser->currentText(), QString("0x278"));
    QCOMPARE(ShownByte(*window_), 0x80);
    QCOMPARE(LabelText(*window_, "controlRegister"), QString("Control 0x27A: 0x00"));

    ClickCheckBox(SwitchOfPin(*window_, 12));
    QCOMPARE(program_->Read(0x279), 0x20);
    QCOMPARE(program_->Read(0x379), 0x00);
  }

  // Emptied under the board: it stops looking and reports the port as lost,
  // once, instead of dying by SIGBUS at its next look.
  void AFileCutShortStopsTheBoardWithItsReason() {
    QSignalSpy failed(window_.get(), &board::BoardWindow::PortFailed);
    QVERIFY(::truncate(dir_->File("sim").c_str(), 0) == 0);
    QTRY_COMPARE(failed.count(), 1);
    const QString message = failed.front().front().toString();
    QVERIFY2(message.contains("was cut short while in use"), qPrintable(message));
    QVERIFY2(message.contains(QString::fromStdString(dir_->File("sim"))), qPrintable(message));
    QTest::qWait(3 * board::BoardWindow::kRefreshIntervalMs);
    window_->CheckFile();
    QCOMPARE(failed.count(), 1);
  }

  // The file deleted under the board: a new program makes a new one, and the
  // board, once told to, follows it.
  void ADeletedFileIsSaidAndTheBoardFollowsTheNewOne() {
    program_->Write(0x378, 0x5A);
    QTRY_COMPARE(ShownByte(*window_), 0x5A);
    QVERIFY(::unlink(dir_->File("sim").c_str()) == 0);
    window_->CheckFile();
    QMessageBox* box = FileChangedBox();
    QVERIFY(box != nullptr);
    QVERIFY2(box->text().contains("was deleted"), qPrintable(box->text()));

    SimPortFile new_program = SimPortFile::Open(dir_->File("sim"));
    new_program.Write(0x378, 0x01);
    // Made again before the answer: the same box now says so, no second one.
    window_->CheckFile();
    QCOMPARE(VisibleFileChangedBoxes(), 1);
    QCOMPARE(FileChangedBox(), box);
    QVERIFY2(box->text().contains("was replaced by another"), qPrintable(box->text()));
    QTest::qWait(3 * board::BoardWindow::kRefreshIntervalMs);
    QCOMPARE(ShownByte(*window_), 0x5A);  // still the old file until told
    QTest::mouseClick(Button(box, "&Use the new file"), Qt::LeftButton);
    QTRY_COMPARE(ShownByte(*window_), 0x01);
    window_->CheckFile();
    QTRY_VERIFY(FileChangedBox() == nullptr);
  }

  // Replaced by another file: told to stay, the board keeps the old one and
  // asks no more about the same change.
  void AReplacedFileIsSaidOnceAndTheBoardMayStay() {
    program_->Write(0x378, 0x5A);
    QTRY_COMPARE(ShownByte(*window_), 0x5A);
    SimPortFile::Open(dir_->File("other")).Write(0x378, 0x01);
    QVERIFY(::rename(dir_->File("other").c_str(), dir_->File("sim").c_str()) == 0);
    window_->CheckFile();
    QMessageBox* box = FileChangedBox();
    QVERIFY(box != nullptr);
    QVERIFY2(box->text().contains("was replaced by another"), qPrintable(box->text()));
    QTest::mouseClick(Button(box, "&Stay on the old one"), Qt::LeftButton);
    QTRY_VERIFY(FileChangedBox() == nullptr);
    window_->CheckFile();
    QTest::qWait(20);
    QVERIFY(FileChangedBox() == nullptr);
    program_->Write(0x378, 0x33);
    QTRY_COMPARE(ShownByte(*window_), 0x33);  // still on the old file
  }

 private:
  QMessageBox* FileChangedBox() const {
    auto* box = window_->findChild<QMessageBox*>("fileChangedBox");
    return box != nullptr && box->isVisible() ? box : nullptr;
  }
  int VisibleFileChangedBoxes() const {
    int visible = 0;
    for (QMessageBox* box : window_->findChildren<QMessageBox*>("fileChangedBox")) {
      visible += box->isVisible() ? 1 : 0;
    }
    return visible;
  }
  static QAbstractButton* Button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == text) return button;
    }
    return nullptr;
  }

  std::unique_ptr<lpt_test::TempDir> dir_;
  std::optional<SimPortFile> program_;
  std::optional<SimPortFile> board_side_;
  std::unique_ptr<board::BoardWindow> window_;
};

QTEST_MAIN(BoardWindowTest)
#include "board_window_test.moc"
