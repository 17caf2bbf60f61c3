// Form1's events over a recorder: what each click, key and choice runs, and
// exactly which port accesses follow; the demonstration as the user sees it;
// a port error and the end it leads to.
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QtTest>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

#include "form1_fixture.hpp"
#include "window/application.hpp"

using lpt_test::Form1Fixture;
using lpt_test::In;
using lpt_test::MessageBoxCloser;
using lpt_test::Out;
using lpt_test::PortCall;
using Writes = std::vector<std::pair<panel::PortAddress, panel::DataByte>>;

Q_DECLARE_METATYPE(Writes)
Q_DECLARE_METATYPE(lpt_test::PortCall)
Q_DECLARE_METATYPE(panel::PortAccessError::Unreached)

namespace {

Writes To0x378(std::initializer_list<int> bytes) {
  Writes writes;
  for (int byte : bytes) writes.emplace_back(0x378, static_cast<panel::DataByte>(byte));
  return writes;
}

// The writes of one run of the demo, cut at its pauses: step n is what was
// written between pause n-1 and pause n.
struct DemoSteps {
  std::vector<std::size_t> writes_at_pause;
  Writes writes;
  Writes Step(std::size_t step) const {
    const std::size_t begin = step == 0 ? 0 : writes_at_pause[step - 1];
    return Writes(writes.begin() + static_cast<std::ptrdiff_t>(begin),
                  writes.begin() + static_cast<std::ptrdiff_t>(writes_at_pause[step]));
  }
};

// The two events that reach the port at once: a click on "OUT 3 (5)"
// ("click") or Alt+L, "Leer entradas" ("read").
void ClickOutputOrReadInputs(Form1Fixture& fixture, const QString& event) {
  if (event == QLatin1String("click")) {
    QTest::mouseClick(fixture.Check1(3), Qt::LeftButton);
  } else {
    QTest::keyClick(&fixture.form, Qt::Key_L, Qt::AltModifier);
  }
}

// Records the events Qt delivers to anything, while switched on.
class EventLog : public QObject {
 public:
  EventLog() { qApp->installEventFilter(this); }
  ~EventLog() override { qApp->removeEventFilter(this); }
  bool on = false;
  std::vector<std::pair<QObject*, QEvent::Type>> events;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (on) {
      events.emplace_back(watched, event->type());
    }
    return false;
  }
};

}  // namespace

class Form1EventsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { window::SetUpApplication(*qApp); }

  void outputClicks_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<Writes>("writes");
    QTest::newRow("OUT 3 (5) from all clear") << QList<int>{3} << Writes{{0x378, 0x08}};
    QTest::newRow("OUT 7 (9) from all clear") << QList<int>{7} << Writes{{0x378, 0x80}};
    QTest::newRow("0x05, then OUT 0 (2) off")
        << QList<int>{0, 2, 0} << Writes{{0x378, 0x01}, {0x378, 0x05}, {0x378, 0x04}};
    QTest::newRow("the last checked line off writes 0x00")
        << QList<int>{6, 6} << Writes{{0x378, 0x40}, {0x378, 0x00}};
    QTest::newRow("every line on, then off")
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}
        << Writes{{0x378, 0x01}, {0x378, 0x03}, {0x378, 0x07}, {0x378, 0x0F},
                  {0x378, 0x1F}, {0x378, 0x3F}, {0x378, 0x7F}, {0x378, 0xFF},
                  {0x378, 0xFE}, {0x378, 0xFC}, {0x378, 0xF8}, {0x378, 0xF0},
                  {0x378, 0xE0}, {0x378, 0xC0}, {0x378, 0x80}, {0x378, 0x00}};
  }

  // Every click writes the byte of all eight lines, at once.
  void outputClicks() {
    QFETCH(QList<int>, clicks);
    QFETCH(Writes, writes);
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    int lines = 0;
    for (qsizetype n = 0; n < clicks.size(); ++n) {
      const int index = clicks[n];
      QTest::mouseClick(fixture.Check1(index), Qt::LeftButton);
      lines ^= 1 << index;
      // The write is made inside the click, before it returns.
      QCOMPARE(fixture.port.Writes().size(), static_cast<std::size_t>(n + 1));
      QCOMPARE(fixture.OutputBoxesByte(), lines);
      QCOMPARE(fixture.form.Panel().OutputLine(static_cast<std::size_t>(index)) ==
                   panel::LineState::Checked,
               ((lines >> index) & 1) != 0);
    }
    QCOMPARE(fixture.port.Writes(), writes);
    QCOMPARE(fixture.port.calls.size(), writes.size());
  }

  void outputBoxByKeyboard() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    fixture.Check1(5)->setFocus();
    QTest::keyClick(fixture.Check1(5), Qt::Key_Space);
    QCOMPARE(fixture.port.Writes(), (Writes{{0x378, 0x20}}));
    QVERIFY(fixture.Check1(5)->isChecked());
  }

  void inputBoxClickFlipsItsLineOnly() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    QTest::mouseClick(fixture.Check2(2), Qt::LeftButton);
    QVERIFY(fixture.Check2(2)->isChecked());
    QCOMPARE(fixture.form.Panel().InputLine(2), panel::LineState::Checked);
    QTest::mouseClick(fixture.Check2(2), Qt::LeftButton);
    QTest::mouseClick(fixture.Check2(0), Qt::LeftButton);
    QCOMPARE(fixture.form.Panel().InputLine(2), panel::LineState::Unchecked);
    QCOMPARE(fixture.form.Panel().InputLine(0), panel::LineState::Checked);
    QVERIFY(fixture.port.calls.empty());
    // The next read overwrites it.
    fixture.port.status[0x379] = 0x00;
    QTest::mouseClick(fixture.Command(2), Qt::LeftButton);
    QVERIFY(!fixture.Check2(0)->isChecked());
    QCOMPARE(fixture.port.calls, (std::vector<PortCall>{In(0x379, 0x00)}));
  }

  void readInputs_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("statusAddress");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<bool>>("boxes");
    QTest::newRow("0x78: all four") << 0 << 0x379 << 0x78 << QList<bool>{true, true, true, true};
    QTest::newRow("0x87: none") << 0 << 0x379 << 0x87 << QList<bool>{false, false, false, false};
    QTest::newRow("0x48: INP 0 and INP 3")
        << 0 << 0x379 << 0x48 << QList<bool>{true, false, false, true};
    QTest::newRow("0x3BC reads 0x3BD")
        << 2 << 0x3BD << 0x10 << QList<bool>{false, true, false, false};
    QTest::newRow("0x278 reads 0x279")
        << 1 << 0x279 << 0x20 << QList<bool>{false, false, true, false};
  }

  void readInputs() {
    QFETCH(int, position);
    QFETCH(int, statusAddress);
    QFETCH(int, status);
    QFETCH(QList<bool>, boxes);
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    if (position != 0) {
      fixture.Combo1()->setFocus();
      for (int step = 0; step < position; ++step) {
        QTest::keyClick(fixture.Combo1(), Qt::Key_Down);
      }
    }
    const auto address = static_cast<panel::PortAddress>(statusAddress);
    fixture.port.status[address] = static_cast<panel::DataByte>(status);
    QTest::mouseClick(fixture.Command(2), Qt::LeftButton);
    QCOMPARE(fixture.port.calls,
             (std::vector<PortCall>{In(address, static_cast<panel::DataByte>(status))}));
    for (int index = 0; index < 4; ++index) {
      QCOMPARE(fixture.Check2(index)->isChecked(), boxes[index]);
    }
  }

  // Keyboard on the closed selector: each choice switches the port, nothing
  // is accessed; the next write goes to the new port.
  void selectorByKeyboard() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    QComboBox* combo = fixture.Combo1();
    QCOMPARE(QApplication::focusWidget(), combo);
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("0x278"));
    QCOMPARE(fixture.form.Panel().CurrentPort(), 0x278);
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(fixture.form.Panel().CurrentPort(), 0x3BC);
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(fixture.form.Panel().CurrentPort(), 0x278);
    QVERIFY(fixture.port.calls.empty());
    QTest::mouseClick(fixture.Check1(0), Qt::LeftButton);
    QCOMPARE(fixture.port.Writes(), (Writes{{0x278, 0x01}}));
    // The old port keeps its byte; the new one gets all eight lines.
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(fixture.form.Panel().CurrentPort(), 0x378);
    QCOMPARE(fixture.port.Writes().size(), 1U);
    QTest::mouseClick(fixture.Check1(1), Qt::LeftButton);
    QCOMPARE(fixture.port.Writes(), (Writes{{0x278, 0x01}, {0x378, 0x03}}));
  }

  // The list by mouse and by keyboard, also choosing the entry already chosen.
  void selectorList() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    QComboBox* combo = fixture.Combo1();
    QAbstractItemView* list = combo->view();

    // A list just opened ignores a release for a double-click's time, so that
    // the click that opened it does not also choose.
    const auto open_list = [&] {
      QTest::mouseClick(combo, Qt::LeftButton);
      QTRY_VERIFY(list->isVisible());
      QTest::qWait(QApplication::doubleClickInterval() + 50);
    };
    open_list();
    const QRect third = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("0x3BC"));
    QCOMPARE(fixture.form.Panel().CurrentPort(), 0x3BC);

    // The entry already chosen, by mouse: the port stays, nothing is accessed.
    open_list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(2, 0)).center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(fixture.form.Panel().CurrentPort(), 0x3BC);

    // Keyboard: open the list, go up one, choose.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(list->isVisible());
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("0x278"));
    QCOMPARE(fixture.form.Panel().CurrentPort(), 0x278);
    QCOMPARE(fixture.form.Panel().SelectedPosition(), std::optional<std::size_t>(1));
    QVERIFY(fixture.port.calls.empty());

    // Typing on the selector can only choose an entry: its text part is not editable.
    QVERIFY(!combo->isEditable());
    QVERIFY(combo->lineEdit() == nullptr);
    QTest::keyClicks(combo, QStringLiteral("0x3"));
    QCOMPARE(fixture.form.Panel().CurrentPort(),
             fixture.form.Panel().PortTableEntry(static_cast<std::size_t>(combo->currentIndex())));
    QVERIFY(fixture.port.calls.empty());
  }

  // Alt and a button's letter click it inside the key press, as the mouse
  // does: each press is one click, and nothing taken after it runs first.
  void accelerators() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    fixture.port.status[0x379] = 0x78;
    QTest::keyClick(&fixture.form, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(fixture.port.calls, (std::vector<PortCall>{In(0x379, 0x78)}));
    QVERIFY(fixture.Check2(3)->isChecked());

    int sleeps = 0;
    fixture.port.on_sleep = [&sleeps](std::uint32_t) { ++sleeps; };
    QTest::keyClick(&fixture.form, Qt::Key_E, Qt::AltModifier);
    QCOMPARE(sleeps, 256);
    QCOMPARE(fixture.OutputBoxesByte(), 0xFF);
    QVERIFY(fixture.ends.empty());

    QTest::keyClick(&fixture.form, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(fixture.ends, std::vector<int>{0});
    QVERIFY(fixture.form.HasEnded());
  }

  // Quick presses, as from a held key or a fast typist, and a click right
  // after one: every press reads, in the order the user made them.
  void acceleratorPressedAgainAndAgain() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    for (int press = 0; press < 30; ++press) {
      QTest::keyClick(&fixture.form, Qt::Key_L, Qt::AltModifier);
    }
    QTest::mouseClick(fixture.Check1(0), Qt::LeftButton);
    QTest::qWait(250);  // longer than the press Qt would have shown
    std::vector<PortCall> expected(30, In(0x379, 0x00));
    expected.push_back(Out(0x378, 0x01));
    QCOMPARE(fixture.port.calls, expected);
  }

  void buttonByKeyboard_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Leer entradas, Space") << 2 << int{Qt::Key_Space};
    QTest::newRow("Leer entradas, Return") << 2 << int{Qt::Key_Return};
    QTest::newRow("Leer entradas, Enter") << 2 << int{Qt::Key_Enter};
    QTest::newRow("Ejemplo, Return") << 3 << int{Qt::Key_Return};
    QTest::newRow("Salir, Enter") << 1 << int{Qt::Key_Enter};
  }

  // A key on the focused button clicks it, once, as the mouse does.
  void buttonByKeyboard() {
    QFETCH(int, button);
    QFETCH(int, key);
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    fixture.port.status[0x379] = 0x08;
    int sleeps = 0;
    fixture.port.on_sleep = [&sleeps](std::uint32_t) { ++sleeps; };
    QPushButton* command = fixture.Command(button);
    command->setFocus();
    QTest::keyClick(command, static_cast<Qt::Key>(key));
    QCoreApplication::processEvents();
    switch (button) {
      case 1:
        QCOMPARE(fixture.ends, std::vector<int>{0});
        QVERIFY(fixture.port.calls.empty());
        break;
      case 2:
        QCOMPARE(fixture.port.calls, (std::vector<PortCall>{In(0x379, 0x08)}));
        QVERIFY(fixture.Check2(0)->isChecked());
        break;
      default:
        QCOMPARE(sleeps, 256);
        QCOMPARE(fixture.OutputBoxesByte(), 0xFF);
    }
    if (button != 1) QVERIFY(fixture.ends.empty());
  }

  void salirEndsAtOnceWithoutAccess() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    QTest::mouseClick(fixture.Check1(2), Qt::LeftButton);
    QTest::mouseClick(fixture.Command(1), Qt::LeftButton);
    QCOMPARE(fixture.ends, std::vector<int>{0});
    // After the end no event runs.
    QTest::mouseClick(fixture.Check1(3), Qt::LeftButton);
    QTest::mouseClick(fixture.Command(2), Qt::LeftButton);
    QCOMPARE(fixture.port.calls, (std::vector<PortCall>{Out(0x378, 0x04)}));
    QCOMPARE(fixture.ends, std::vector<int>{0});
  }

  void closingTheWindowEnds() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    // What the title bar's close control sends.
    QCloseEvent close;
    QApplication::sendEvent(&fixture.form, &close);
    QVERIFY(close.isAccepted());
    QCOMPARE(fixture.ends, std::vector<int>{0});
    QVERIFY(fixture.port.calls.empty());
  }

  void nothingTouchesThePortAtStartOrExit() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    QTest::qWait(50);
    fixture.form.close();
    QCOMPARE(fixture.ends, std::vector<int>{0});
    QVERIFY(fixture.port.calls.empty());
  }

  // At each pause the eight boxes show the value just set, each changed box
  // has been painted, and nothing else has run: neither a queued timer, nor a
  // queued call, nor a click waiting in the queue.
  void countingDemoShowsEachValueAndHoldsTheThread() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    QTest::mouseClick(fixture.Check1(1), Qt::LeftButton);
    QTest::mouseClick(fixture.Check1(6), Qt::LeftButton);
    fixture.port.calls.clear();

    std::array<int, 8> paints{};
    struct PaintCounter : QObject {
      std::array<int, 8>* paints = nullptr;
      std::map<QObject*, int> index_of;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
          ++(*paints)[static_cast<std::size_t>(index_of.at(watched))];
        }
        return false;
      }
    } counter;
    counter.paints = &paints;
    for (int index = 0; index < 8; ++index) {
      counter.index_of[fixture.Check1(index)] = index;
      fixture.Check1(index)->installEventFilter(&counter);
    }

    // Queued at the first pause, so surely while the demo holds the thread.
    bool timer_ran = false;
    bool queued_call_ran = false;
    const auto queue_others = [&] {
      QTimer::singleShot(0, [&timer_ran] { timer_ran = true; });
      QMetaObject::invokeMethod(
          qApp, [&queued_call_ran] { queued_call_ran = true; }, Qt::QueuedConnection);
      lpt_test::PostClick(fixture.Check1(7));
    };

    QWidget* frame1 = fixture.Find(QStringLiteral("Frame1"));
    EventLog log;
    QStringList failures;
    DemoSteps demo;
    int step = 0;
    int shown_before = 0x42;
    std::array<int, 8> paints_before{};
    fixture.port.on_sleep = [&](std::uint32_t milliseconds) {
      const auto fail = [&](const QString& what) {
        failures << QStringLiteral("step %1: %2").arg(step).arg(what);
      };
      if (milliseconds != 1000) fail(QStringLiteral("pause of %1 ms").arg(milliseconds));
      if (fixture.OutputBoxesByte() != step) {
        fail(QStringLiteral("boxes show %1").arg(fixture.OutputBoxesByte()));
      }
      for (int index = 0; index < 8; ++index) {
        const int mask = 1 << index;
        const auto at = static_cast<std::size_t>(index);
        if ((shown_before & mask) != (step & mask) && paints[at] <= paints_before[at]) {
          fail(QStringLiteral("Check1(%1) changed but was not painted").arg(index));
        }
      }
      if (timer_ran || queued_call_ran) fail(QStringLiteral("a queued event ran"));
      for (const auto& [receiver, type] : log.events) {
        // Painting is done synchronously, inside the change, by repaint(),
        // and a box paints itself alone, not the frame beneath it.
        if (type == QEvent::Paint && receiver == frame1) {
          fail(QStringLiteral("Frame1 was painted under a box"));
        }
        if (type != QEvent::Paint && type != QEvent::UpdateRequest) {
          fail(QStringLiteral("event %1 delivered to %2")
                   .arg(static_cast<int>(type))
                   .arg(receiver->objectName()));
        }
      }
      log.events.clear();
      demo.writes_at_pause.push_back(fixture.port.Writes().size());
      if (step == 0) {
        queue_others();
        log.on = true;
      }
      shown_before = step;
      paints_before = paints;
      ++step;
    };

    QTest::mouseClick(fixture.Command(3), Qt::LeftButton);
    log.on = false;
    QCOMPARE(step, 256);
    QCOMPARE(failures, QStringList{});
    // Step 0 clears OUT 1 and OUT 6, from line 0 up; each later step writes
    // once for each line that changes.
    demo.writes = fixture.port.Writes();
    QCOMPARE(demo.writes.size(), 504U);
    QCOMPARE(demo.Step(0), To0x378({0x40, 0x00}));
    QCOMPARE(demo.Step(1), To0x378({0x01}));
    QCOMPARE(demo.Step(2), To0x378({0x00, 0x02}));
    QCOMPARE(demo.Step(3), To0x378({0x03}));
    QCOMPARE(demo.Step(4), To0x378({0x02, 0x00, 0x04}));
    QCOMPARE(demo.Step(128), To0x378({0x7E, 0x7C, 0x78, 0x70, 0x60, 0x40, 0x00, 0x80}));
    QCOMPARE(demo.Step(255), To0x378({0xFF}));
    QCOMPARE(fixture.port.calls.back(), lpt_test::Sleep(1000));
    QCOMPARE(fixture.OutputBoxesByte(), 0xFF);

    // What waited in the queue runs now, after the demo: the click on OUT 7 (9).
    QTRY_VERIFY(timer_ran && queued_call_ran);
    QTRY_COMPARE(fixture.port.Writes().back(),
                 (std::pair<panel::PortAddress, panel::DataByte>{0x378, 0x7F}));
  }

  // A second run starts again at 0: step 0 clears the eight lines.
  void countingDemoTwice() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    QTest::mouseClick(fixture.Command(3), Qt::LeftButton);
    const Writes first = fixture.port.Writes();
    QCOMPARE(first.size(), 502U);
    QCOMPARE(first.back(), (std::pair<panel::PortAddress, panel::DataByte>{0x378, 0xFF}));
    fixture.port.calls.clear();

    QTest::mouseClick(fixture.Command(3), Qt::LeftButton);
    const Writes second = fixture.port.Writes();
    QCOMPARE(second.size(), 510U);
    QCOMPARE(Writes(second.begin(), second.begin() + 10),
             To0x378({0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00, 0x01, 0x00}));
    QCOMPARE(second.back(), (std::pair<panel::PortAddress, panel::DataByte>{0x378, 0xFF}));
    QCOMPARE(fixture.OutputBoxesByte(), 0xFF);
  }

  void portErrorEndsTheProgram_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("what");
    QTest::newRow("output click")
        << QStringLiteral("click")
        << QStringLiteral("Could not write the output 'OUT 3 (5)' to the port 0x378.");
    QTest::newRow("read inputs")
        << QStringLiteral("read")
        << QStringLiteral("Could not read the inputs of the port 0x378 (status register 0x379).");
    QTest::newRow("demo, at its fourth write")
        << QStringLiteral("demo")
        << QStringLiteral("The example stopped: could not write to the port 0x378.");
  }

  // One message box, in the C locale's English, says what failed and what the library says;
  // closing it ends the program with status 1 and nothing else runs.
  void portErrorEndsTheProgram() {
    QFETCH(QString, event);
    QFETCH(QString, what);
    const std::string library_says =
        "PortOut failed: this user may not open /dev/parport0. Add the user to the group lp: "
        "sudo usermod -aG lp $USER, then log in again.";
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    MessageBoxCloser closer;
    int sleeps = 0;
    if (event != QLatin1String("demo")) {
      fixture.port.fail_with = library_says;
      ClickOutputOrReadInputs(fixture, event);
    } else {
      fixture.port.on_sleep = [&](std::uint32_t) {
        if (++sleeps == 3) fixture.port.fail_with = library_says;  // step 3 writes 0x03
      };
      QTest::mouseClick(fixture.Command(3), Qt::LeftButton);
    }
    QTRY_COMPARE(fixture.ends, std::vector<int>{1});
    QCOMPARE(closer.Shown(), 1);
    QCOMPARE(closer.title, QStringLiteral("Form1 — Run-time error"));
    QCOMPARE(closer.icon, QMessageBox::Critical);
    QCOMPARE(closer.text, what);
    QCOMPARE(closer.informative_text,
             QString::fromStdString(library_says) + QStringLiteral("\n\nThe program will close."));
    QCOMPARE(closer.button_text, QStringLiteral("OK"));

    // Nothing ran after the failure, and nothing runs any more.
    const std::size_t calls = fixture.port.calls.size();
    if (event == QLatin1String("demo")) {
      QCOMPARE(sleeps, 3);
      QCOMPARE(fixture.port.calls.back(), lpt_test::Sleep(1000));
      QCOMPARE(fixture.port.Writes(), (Writes{{0x378, 0x01}, {0x378, 0x00}, {0x378, 0x02}}));
    } else {
      QCOMPARE(calls, 0U);
    }
    QTest::mouseClick(fixture.Check1(0), Qt::LeftButton);
    QTest::mouseClick(fixture.Command(2), Qt::LeftButton);
    QTest::qWait(20);
    QCOMPARE(fixture.port.calls.size(), calls);
    QCOMPARE(fixture.ends, std::vector<int>{1});
    QCOMPARE(closer.Shown(), 1);
  }

  void aPortNoWayReachedNamesTheSimulatedPortsEntry_data() {
    using Unreached = panel::PortAccessError::Unreached;
    QTest::addColumn<Unreached>("unreached");
    QTest::newRow("no port") << Unreached::kNoPort;
    QTest::newRow("not allowed") << Unreached::kNotAllowed;
    QTest::newRow("held by another") << Unreached::kHeld;
  }

  // What the library names (PORTIO_BACKEND) the panel reaches through its
  // menu entry: the box says so after the library's words.
  void aPortNoWayReachedNamesTheSimulatedPortsEntry() {
    QFETCH(panel::PortAccessError::Unreached, unreached);
    const std::string library_says =
        "PortOut failed: no parallel port at 0x378. Without hardware, the programs work on the "
        "simulated port: PORTIO_BACKEND=sim.";
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    MessageBoxCloser closer;
    fixture.port.fail_with = library_says;
    fixture.port.fail_unreached = unreached;
    ClickOutputOrReadInputs(fixture, QStringLiteral("click"));
    QTRY_COMPARE(fixture.ends, std::vector<int>{1});
    QCOMPARE(closer.text,
             QStringLiteral("Could not write the output 'OUT 3 (5)' to the port 0x378."));
    QCOMPARE(closer.informative_text,
             QString::fromStdString(library_says) +
                 QStringLiteral("\n\nWithout a port, the panel works on the simulated one: start "
                                "it from the entry \"On the simulated port\" of its icon's menu "
                                "(a right click on the icon).\n\nThe program will close."));
  }

  void failureAfterTheAccessSaysThePortHasIt_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<lpt_test::PortCall>("made");
    QTest::newRow("output click") << QStringLiteral("click") << lpt_test::Out(0x378, 0x08);
    QTest::newRow("read inputs") << QStringLiteral("read") << lpt_test::In(0x379, 0x00);
  }

  // The access was made and only a step after it failed (the trace line):
  // the box never says the write or the read failed.
  void failureAfterTheAccessSaysThePortHasIt() {
    QFETCH(QString, event);
    QFETCH(lpt_test::PortCall, made);
    const std::string library_says =
        "PortOut reached the port: the byte 0x08 was written to the port 0x378, but its line "
        "could not be added to the trace file '/tmp/t' (PORTIO_TRACE): the disk is full.";
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    MessageBoxCloser closer;
    fixture.port.fail_with = library_says;
    fixture.port.fail_after_access = true;
    ClickOutputOrReadInputs(fixture, event);
    QTRY_COMPARE(fixture.ends, std::vector<int>{1});
    QCOMPARE(fixture.port.calls, std::vector<lpt_test::PortCall>{made});
    QCOMPARE(closer.text,
             QStringLiteral("The port 0x378 was accessed, but an error came after it."));
    QCOMPARE(closer.informative_text,
             QString::fromStdString(library_says) + QStringLiteral("\n\nThe program will close."));
  }
};

QTEST_MAIN(Form1EventsTest)
#include "form1_events_test.moc"
