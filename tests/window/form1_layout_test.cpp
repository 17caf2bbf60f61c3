// Form1 as it stands after Load: its controls, texts, geometry against the
// twips table, the fixed window, the font and the fit of every text, the tab
// order and the first focus.
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOption>
#include <QtTest>
#include <algorithm>

#include "form1_fixture.hpp"
#include "test_icon_theme.hpp"
#include "window/application.hpp"

using lpt_test::Form1Fixture;

namespace {

// The twips table the window is drawn from: left, top, width, height, in
// twips; boxes relative to their frame, Form1 on the screen (client area).
struct TwipsRow {
  // The object name, which Find looks up and the data functions reuse as the row's tag.
  const char* name;
  // Object name of the direct parent; empty marks the window itself, which geometry() takes as its
  // cue to test screen position instead.
  const char* inside;
  int left, top, width, height;
};

// Every figure here divides by 15 without remainder, which the integer division in geometry()
// relies on; a row that does not would be rounded down unnoticed. The rows other than Form1 are
// also the full list of controls that eighteenControls() accepts, so a new control needs a row
// here.
constexpr TwipsRow kTwipsTable[] = {
    {"Form1", "", 1140, 1515, 3735, 3900},         {"Combo1", "Form1", 240, 240, 3375, 315},
    {"Frame1", "Form1", 120, 720, 1695, 3135},     {"Check1(0)", "Frame1", 240, 240, 1095, 255},
    {"Check1(1)", "Frame1", 240, 600, 1095, 255},  {"Check1(2)", "Frame1", 240, 960, 1095, 255},
    {"Check1(3)", "Frame1", 240, 1320, 1095, 255}, {"Check1(4)", "Frame1", 240, 1680, 1095, 255},
    {"Check1(5)", "Frame1", 240, 2040, 1095, 255}, {"Check1(6)", "Frame1", 240, 2400, 1095, 255},
    {"Check1(7)", "Frame1", 240, 2760, 1095, 255}, {"Frame2", "Form1", 2040, 720, 1575, 1695},
    {"Command1", "Form1", 2040, 3480, 1575, 375},  {"Check2(0)", "Frame2", 240, 240, 1215, 255},
    {"Check2(1)", "Frame2", 240, 600, 1215, 255},  {"Check2(2)", "Frame2", 240, 960, 1215, 255},
    {"Check2(3)", "Frame2", 240, 1320, 1215, 255}, {"Command2", "Form1", 2040, 2520, 1575, 375},
    {"Command3", "Form1", 2040, 3000, 1575, 375},
};

// Find searches only the form's descendants, so the form itself has to be answered separately. Any
// other unknown name ends in Find's exception, not in a null pointer.
QWidget* Named(Form1Fixture& fixture, const QString& name) {
  return name == QLatin1String("Form1") ? &fixture.form : fixture.Find(name);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data slot once per row.
// Each test builds its own Form1Fixture, so the order of tests does not matter and no clicks,
// focus or recorded port calls carry over.
class Form1LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once, before the first test, so the application is set up before any form
  // is built.
  void initTestCase() { window::SetUpApplication(*qApp); }

  // From the theme, by the name the icon is installed under: a window
  // manager that does not match windows to desktop entries shows it too.
  void iconFromTheDesktopTheme() {
    // Declared ahead of the fixture so that the theme is there when the form is built and goes
    // only after the form has gone.
    const lpt_test::TestIconTheme theme(QStringLiteral("org.lptpanel.lptpanel"));
    Form1Fixture fixture;
    QCOMPARE(fixture.form.windowIcon().name(), QStringLiteral("org.lptpanel.lptpanel"));
    // The name alone does not prove that an image was found; drawing a pixmap from the icon does.
    QVERIFY(!fixture.form.windowIcon().pixmap(48).isNull());
  }

  void eighteenControls() {
    Form1Fixture fixture;
    QStringList names;
    for (QWidget* child : fixture.form.findChildren<QWidget*>()) {
      // Qt's composite widgets, such as the combo box, create helper children of their own. Those
      // without a name or with the "qt_" prefix are not counted as controls of the form.
      if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_"))) {
        names << child->objectName();
      }
    }
    // findChildren follows the object tree, not the table, so both lists are sorted before they
    // are compared. Duplicates stay in, so a name used twice fails just as a missing or extra one
    // does.
    names.sort();
    QStringList expected;
    for (const TwipsRow& row : kTwipsTable) {
      if (QLatin1String(row.name) != QLatin1String("Form1")) {
        expected << QString::fromLatin1(row.name);
      }
    }
    expected.sort();
    QCOMPARE(names, expected);
    QCOMPARE(fixture.form.objectName(), QStringLiteral("Form1"));
  }

  void captions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    // The control's name serves both as the row's tag and as its first column; kind picks the
    // branch that captions() takes.
    const auto row = [](const char* name, const char* kind, const QString& caption) {
      QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << caption;
    };
    row("Form1", "window", QStringLiteral("Form1"));
    row("Frame1", "QGroupBox", QStringLiteral("Salidas"));
    row("Frame2", "QGroupBox", QStringLiteral("Entradas"));
    const char* outputs[] = {"OUT 0 (2)", "OUT 1 (3)", "OUT 2 (4)", "OUT 3 (5)",
                             "OUT 4 (6)", "OUT 5 (7)", "OUT 6 (8)", "OUT 7 (9)"};
    for (int index = 0; index < 8; ++index) {
      QTest::newRow(qPrintable(QStringLiteral("Check1(%1)").arg(index)))
          << QStringLiteral("Check1(%1)").arg(index) << QStringLiteral("QCheckBox")
          << QString::fromLatin1(outputs[index]);
    }
    // Written out because the numbers in brackets follow no fixed step from the index, unlike
    // those of the outputs, which are the index plus 2.
    const char* inputs[] = {"INP 0 (15)", "INP 1 (13)", "INP 2 (12)", "INP 3 (10)"};
    for (int index = 0; index < 4; ++index) {
      QTest::newRow(qPrintable(QStringLiteral("Check2(%1)").arg(index)))
          << QStringLiteral("Check2(%1)").arg(index) << QStringLiteral("QCheckBox")
          << QString::fromLatin1(inputs[index]);
    }
    row("Command1", "QPushButton", QStringLiteral("&Salir"));
    row("Command2", "QPushButton", QStringLiteral("&Leer entradas"));
    row("Command3", "QPushButton", QStringLiteral("&Ejemplo"));
  }

  void captions() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    Form1Fixture fixture;
    // Load is called directly, without showing the window, so the captions are read as Load leaves
    // them.
    fixture.form.Load();
    QWidget* widget = Named(fixture, name);
    if (kind == QLatin1String("window")) {
      QVERIFY(widget->isWindow());
      QCOMPARE(widget->windowTitle(), caption);
    } else if (kind == QLatin1String("QGroupBox")) {
      auto* frame = qobject_cast<QGroupBox*>(widget);
      QVERIFY(frame != nullptr);
      QCOMPARE(frame->title(), caption);
      QVERIFY(!frame->isCheckable());
    } else {
      auto* button = qobject_cast<QAbstractButton*>(widget);
      QVERIFY(button != nullptr);
      // The cast above would also accept a subclass; comparing the class name pins the exact type,
      // and tells a QCheckBox from a QPushButton.
      QCOMPARE(QString::fromLatin1(button->metaObject()->className()), kind);
      QCOMPARE(button->text(), caption);
      QVERIFY(!button->isDown());
      if (auto* box = qobject_cast<QCheckBox*>(button)) {
        QVERIFY(!box->isChecked());
        QVERIFY(!box->isTristate());
      }
    }
  }

  // "&" marks the accelerator and is not shown: Qt takes it as the mnemonic.
  void acceleratorLetters() {
    // The shortcuts come from the captions: QAbstractButton derives Alt+S from "&Salir" when the
    // text is set. Changing a caption's "&" therefore changes the result here.
    Form1Fixture fixture;
    QCOMPARE(fixture.Command(1)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    QCOMPARE(fixture.Command(2)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_L));
    QCOMPARE(fixture.Command(3)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
  }

  // Follows the selector through three states: empty with only its placeholder before Load, filled
  // by the time of the first Show event, and unchanged once the window is active.
  void selectorBeforeAndAfterLoad() {
    Form1Fixture fixture;
    QComboBox* combo = fixture.Combo1();
    QVERIFY(!combo->isEditable());
    QVERIFY(!fixture.form.IsLoaded());
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(combo->placeholderText(), QStringLiteral("Dirección Puerto Paralelo"));

    // What the window holds when it is first shown, read in its Show event,
    // before any other event is taken.
    struct AtShow : QObject {
      QString selector_text;
      int port = -1;
      int shows = 0;
      Form1Fixture* fixture = nullptr;
      bool eventFilter(QObject*, QEvent* event) override {
        // The count goes up only for Show events, because && stops at the type check. Just the
        // first one takes the readings, so a later Show cannot overwrite them.
        if (event->type() == QEvent::Show && shows++ == 0) {
          selector_text = fixture->Combo1()->currentText();
          port = fixture->form.Panel().CurrentPort();
        }
        // False lets the event go on to the form, which must still handle its own Show.
        return false;
      }
    } at_show;
    at_show.fixture = &fixture;
    fixture.form.installEventFilter(&at_show);
    fixture.form.show();  // runs Load first
    QCOMPARE(at_show.shows, 1);
    QCOMPARE(at_show.selector_text, QStringLiteral("0x378"));
    QCOMPARE(at_show.port, 0x378);
    fixture.form.removeEventFilter(&at_show);

    // This calls show() a second time, so the count of 3 below also shows that the addresses were
    // not added twice.
    QVERIFY(fixture.ShowActive());
    QVERIFY(fixture.form.IsLoaded());
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("0x378"));
    QCOMPARE(combo->itemText(1), QStringLiteral("0x278"));
    QCOMPARE(combo->itemText(2), QStringLiteral("0x3BC"));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), QStringLiteral("0x378"));
    QCOMPARE(fixture.form.Panel().CurrentPort(), 0x378);
    // Filling the selector and choosing 0x378 must not touch the port: the recorder has seen no
    // read and no write.
    QVERIFY(fixture.port.calls.empty());
  }

  void geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QRect>("twips");
    for (const TwipsRow& row : kTwipsTable) {
      QTest::newRow(row.name) << QString::fromLatin1(row.name) << QString::fromLatin1(row.inside)
                              << QRect(row.left, row.top, row.width, row.height);
    }
  }

  // 15 twips per pixel; Form1's row is the client area on the screen.
  void geometry() {
    QFETCH(QString, name);
    QFETCH(QString, inside);
    QFETCH(QRect, twips);
    // For example, Check1(7) at 240, 2760 with size 1095 by 255 becomes 16, 184 with size 73 by
    // 17, and Form1 becomes 76, 101 with size 249 by 260.
    const QRect pixels(twips.left() / 15, twips.top() / 15, twips.width() / 15,
                       twips.height() / 15);
    Form1Fixture fixture;
    // The window has to be shown first: windowHandle() is null until the native window has been
    // created.
    QVERIFY(fixture.ShowActive());
    QWidget* widget = Named(fixture, name);
    if (inside.isEmpty()) {
      QVERIFY(widget->isWindow());
      // geometry() leaves out the window manager's frame, so this compares the client area. The
      // next check asks the same of the underlying QWindow.
      QCOMPARE(widget->geometry(), pixels);
      QCOMPARE(widget->windowHandle()->geometry(), pixels);
    } else {
      QCOMPARE(widget->parentWidget()->objectName(), inside);
      QCOMPARE(widget->geometry(), pixels);
      // Boxes sit inside their frames, the rest inside the client area.
      QVERIFY(widget->parentWidget()->rect().contains(widget->geometry()));
    }
  }

  void fixedSize() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    // Equal minimum and maximum sizes are what fix the window: 3735 / 15 = 249 and 3900 / 15 =
    // 260.
    QCOMPARE(fixture.form.minimumSize(), QSize(249, 260));
    QCOMPARE(fixture.form.maximumSize(), QSize(249, 260));
    // Qt clamps the request to the maximum size, so the form keeps its size and the last box its
    // place.
    fixture.form.resize(400, 400);
    QCOMPARE(fixture.form.size(), QSize(249, 260));
    QCOMPARE(fixture.Check1(7)->geometry(), QRect(16, 184, 73, 17));
  }

  void fontIsTheChosenOne() {
    Form1Fixture fixture;
    for (QWidget* widget : fixture.form.findChildren<QWidget*>()) {
      // QFontInfo reports the font really used, where widget->font() only tells what was asked
      // for. A machine without the family thus fails here instead of passing with a substitute.
      // Helper widgets without names are checked too.
      const QFontInfo info(widget->font());
      QCOMPARE(info.family(), QStringLiteral("DejaVu Sans"));
      QCOMPARE(info.pixelSize(), 10);
    }
  }

  void textsFit_data() {
    QTest::addColumn<QString>("name");
    for (const TwipsRow& row : kTwipsTable) {
      if (QLatin1String(row.name) != QLatin1String("Form1")) {
        QTest::newRow(row.name) << QString::fromLatin1(row.name);
      }
    }
  }

  // No caption or text is cut off: each fits, with its indicator, the room the
  // style gives it inside the control's fixed size, in the control's font.
  void textsFit() {
    QFETCH(QString, name);
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    QWidget* widget = fixture.Find(name);
    const QFontMetrics metrics(widget->font());
    QStyle* style = widget->style();
    // TextShowMnemonic leaves the "&" out of the measure, so "&Salir" counts as wide as "Salir".
    const auto text_size = [&metrics](const QString& text) {
      return metrics.boundingRect(QRect(), Qt::TextShowMnemonic, text).size();
    };
    const auto fits = [](QSize text, QRect room) {
      return text.width() <= room.width() && text.height() <= room.height();
    };

    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      QStyleOptionButton option;
      // initFrom copies the widget's state, rectangle and font metrics but not its text, so each
      // branch sets the text or title itself before it asks the style for room.
      option.initFrom(box);
      option.text = box->text();
      const QRect room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
      QVERIFY2(box->rect().contains(indicator), qPrintable(name));
      QVERIFY2(!room.intersects(indicator), qPrintable(name));
      QVERIFY2(box->rect().contains(room), qPrintable(name));
      QVERIFY2(fits(text_size(box->text()), room),
               qPrintable(QStringLiteral("%1: text %2x%3 in %4x%5")
                              .arg(name)
                              .arg(text_size(box->text()).width())
                              .arg(text_size(box->text()).height())
                              .arg(room.width())
                              .arg(room.height())));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      QVERIFY2(fits(text_size(button->text()), room), qPrintable(name));
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
      QStyleOptionGroupBox option;
      option.initFrom(frame);
      option.text = frame->title();
      // initFrom does not set these group box fields either; the style needs to be told that there
      // is a label and a frame to lay out.
      option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      option.lineWidth = 1;
      const QRect label =
          style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
      QVERIFY2(fits(text_size(frame->title()), label), qPrintable(name));
      QVERIFY2(frame->rect().contains(label), qPrintable(name));
      // The caption stays clear of the frame's first box.
      for (QWidget* member : frame->findChildren<QCheckBox*>()) {
        QVERIFY2(!label.intersects(member->geometry()), qPrintable(name));
      }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = combo->isEditable();
      const QRect room =
          style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
      QStringList texts{combo->placeholderText()};
      for (int position = 0; position < combo->count(); ++position) {
        texts << combo->itemText(position);
      }
      // Placeholder plus three addresses. Without this check an unfilled selector would pass with
      // its placeholder alone.
      QCOMPARE(texts.size(), 4);
      for (const QString& text : texts) {
        QVERIFY2(fits(text_size(text), room), qPrintable(text));
      }
    } else {
      // A control of a type without a branch above fails, so that it cannot pass unmeasured.
      QFAIL(qPrintable(QStringLiteral("unexpected control ") + name));
    }
  }

  void tabOrderAndFirstFocus() {
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());
    // Sixteen names, since the two frames take no focus. Command1 comes between the output and the
    // input boxes, so the order is not simply top to bottom.
    const QStringList expected{
        QStringLiteral("Combo1"),    QStringLiteral("Check1(0)"), QStringLiteral("Check1(1)"),
        QStringLiteral("Check1(2)"), QStringLiteral("Check1(3)"), QStringLiteral("Check1(4)"),
        QStringLiteral("Check1(5)"), QStringLiteral("Check1(6)"), QStringLiteral("Check1(7)"),
        QStringLiteral("Command1"),  QStringLiteral("Check2(0)"), QStringLiteral("Check2(1)"),
        QStringLiteral("Check2(2)"), QStringLiteral("Check2(3)"), QStringLiteral("Command2"),
        QStringLiteral("Command3")};
    // Tab goes round the chain back to Combo1; Shift+Tab goes round backwards.
    const auto walk = [](Qt::Key key, qsizetype steps) {
      // The starting control is noted before the first key, so 16 steps give 17 names, with Combo1
      // at both ends. Each key goes to whichever control has the focus by then.
      QStringList names{QApplication::focusWidget()->objectName()};
      for (qsizetype step = 0; step < steps; ++step) {
        QTest::keyClick(QApplication::focusWidget(), key);
        names << QApplication::focusWidget()->objectName();
      }
      return names;
    };
    QCOMPARE(walk(Qt::Key_Tab, expected.size()), expected + QStringList{QStringLiteral("Combo1")});
    // Starts from Combo1, where the forward walk ended. Going back gives Combo1, Command3,
    // Command2 and so on to Combo1; reversed, that must equal the forward list.
    QStringList backward = walk(Qt::Key_Backtab, expected.size());
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(backward, expected + QStringList{QStringLiteral("Combo1")});
    QVERIFY(fixture.port.calls.empty());
  }

  void firstFocusOnCombo1() {
    Form1Fixture fixture;
    // focusWidget() answers for the active window only, so the focus cannot be read before the
    // window is active.
    QVERIFY(fixture.ShowActive());
    QCOMPARE(QApplication::focusWidget(), fixture.Combo1());
  }

  void framesTakeNoFocus() {
    Form1Fixture fixture;
    // NoFocus keeps the frames out of the Tab chain that tabOrderAndFirstFocus() walks.
    QCOMPARE(fixture.Find(QStringLiteral("Frame1"))->focusPolicy(), Qt::NoFocus);
    QCOMPARE(fixture.Find(QStringLiteral("Frame2"))->focusPolicy(), Qt::NoFocus);
  }
};

// Supplies main() with a QApplication. The .moc file has to be included after the class, because a
// Q_OBJECT class defined in a source file has its meta-object code there.
QTEST_MAIN(Form1LayoutTest)
#include "form1_layout_test.moc"
