#include "window/form1.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/desktop_icon.hpp"
#include "window/form1_layout.hpp"
#include "window/translation.hpp"

namespace window {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The run-time error report is no text of the window's: it speaks the
// user's language, as Qt's own texts and the library's reason in it do.
// A translated sentence of it, its %s marks filled with the values in order.
QString Report(const char* translated, std::initializer_list<std::string_view> values = {}) {
  return QString::fromStdString(Format(translated, values));
}

// "0x378", "0x3BC": as the selector writes the addresses.
QString AddressText(int address) {
  return QStringLiteral("0x") + QString::number(address, 16).toUpper();
}

QString IndexedName(const char* array_name, std::size_t index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(array_name)).arg(index);
}

// Names a new control and puts it at its place in its parent.
template <typename Widget>
Widget* Place(Widget* widget, const QString& name, layout::Twips twips) {
  widget->setObjectName(name);
  widget->setGeometry(layout::ToPixels(twips));
  return widget;
}

// Shows a line's state in its box at once, also while an operation holds the
// thread. A user's click has already put the box in that state.
void ShowLine(QCheckBox& box, panel::LineState state) {
  const bool checked = state == panel::LineState::Checked;
  if (box.isChecked() == checked) {
    return;
  }
  const QSignalBlocker no_click(box);
  box.setChecked(checked);
  box.repaint();
}

}  // namespace

Form1::Form1(panel::PortAccess& access, ProgramEnd end, QWidget* parent)
    : QWidget(parent, Qt::Window), panel_(access, *this), end_(std::move(end)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(texts::kWindowTitle);
  setWindowIcon(DesktopIcon());
  setFont(layout::Font());
  // The client area's place on the screen and its fixed size.
  const QRect client_area = layout::ToPixels(layout::kForm1);
  setGeometry(client_area);
  setFixedSize(client_area.size());

  CreateControls();
  SetTabOrder();
  ConnectEvents();
  combo1_->setFocus();
}

Form1::~Form1() = default;

void Form1::CreateControls() {
  combo1_ = Place(new QComboBox(this), QStringLiteral("Combo1"), layout::kCombo1);
  // Only a choice from the list changes the port: the text part is not editable.
  combo1_->setEditable(false);
  combo1_->setPlaceholderText(ToQString(panel::kSelectorDesignText));

  frame1_ = Place(new QGroupBox(texts::kFrame1, this), QStringLiteral("Frame1"), layout::kFrame1);
  for (std::size_t index = 0; index < check1_.size(); ++index) {
    check1_[index] = Place(new QCheckBox(texts::kCheck1[index], frame1_),
                           IndexedName("Check1", index), layout::Check1(index));
  }
  frame2_ = Place(new QGroupBox(texts::kFrame2, this), QStringLiteral("Frame2"), layout::kFrame2);
  command1_ =
      Place(new QPushButton(texts::kCommand1, this), QStringLiteral("Command1"), layout::kCommand1);
  for (std::size_t index = 0; index < check2_.size(); ++index) {
    check2_[index] = Place(new QCheckBox(texts::kCheck2[index], frame2_),
                           IndexedName("Check2", index), layout::Check2(index));
  }
  command2_ =
      Place(new QPushButton(texts::kCommand2, this), QStringLiteral("Command2"), layout::kCommand2);
  command3_ =
      Place(new QPushButton(texts::kCommand3, this), QStringLiteral("Command3"), layout::kCommand3);

  for (QGroupBox* frame : {frame1_, frame2_}) {
    frame->setFocusPolicy(Qt::NoFocus);
  }
  // Space, Enter and Return on the focused button click it; Qt's buttons take
  // Enter and Return only in dialogs, unless they are auto-default.
  for (QPushButton* button : {command1_, command2_, command3_}) {
    button->setAutoDefault(true);
    button->installEventFilter(this);
  }
}

void Form1::SetTabOrder() {
  // By tab index; the frames (1 and 10) take no focus.
  std::vector<QWidget*> order{combo1_};
  order.insert(order.end(), check1_.begin(), check1_.end());
  order.push_back(command1_);
  order.insert(order.end(), check2_.begin(), check2_.end());
  order.push_back(command2_);
  order.push_back(command3_);
  for (std::size_t next = 1; next < order.size(); ++next) {
    QWidget::setTabOrder(order[next - 1], order[next]);
  }
}

void Form1::ConnectEvents() {
  // activated: a choice from the list by mouse or keyboard, also of the
  // entry already chosen; never a change the program makes.
  connect(combo1_, &QComboBox::activated, this, &Form1::Combo1Click);
  // toggled: the user's click (mouse, keyboard or accessibility tool); the
  // window's own changes block it. The members of each array share one
  // handler, which gets the member's index.
  for (std::size_t index = 0; index < check1_.size(); ++index) {
    connect(check1_[index], &QCheckBox::toggled, this, [this, index] { Check1Click(index); });
  }
  for (std::size_t index = 0; index < check2_.size(); ++index) {
    connect(check2_[index], &QCheckBox::toggled, this, [this, index] { Check2Click(index); });
  }
  connect(command1_, &QPushButton::clicked, this, &Form1::Command1Click);
  connect(command2_, &QPushButton::clicked, this, &Form1::Command2Click);
  connect(command3_, &QPushButton::clicked, this, &Form1::Command3Click);
}

void Form1::Load() {
  if (loaded_) {
    return;
  }
  loaded_ = true;
  RunEvent([this] { panel_.InitPanel(); },
           [] { return Report(Tr("The window Form1 could not be set up.")); });
}

void Form1::setVisible(bool visible) {
  if (visible) {
    Load();
  }
  QWidget::setVisible(visible);
}

void Form1::closeEvent(QCloseEvent* event) {
  // The title bar's close control, like "Salir", ends the program.
  if (!ended_) {
    End(0);
  }
  event->accept();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // Alt and a button's letter click it at once, as the mouse does. Qt's own
  // handling shows the button pressed and clicks it 100 ms later from a
  // timer: events taken meanwhile ran before the click, and the same
  // accelerator pressed again meanwhile was dropped.
  if (event->type() == QEvent::Shortcut) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button != nullptr && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::Combo1Click(int position) {
  // Qt's list positions are ints; a chosen entry's is never negative.
  RunEvent([this, position] { panel_.SelectListPosition(static_cast<std::size_t>(position)); },
           [this, position] {
             return Report(Tr("Could not change to the port %s."),
                           {combo1_->itemText(position).toStdString()});
           });
}

void Form1::Check1Click(std::size_t index) {
  RunEvent([this, index] { panel_.SetOutputLine(index, Opposite(panel_.OutputLine(index))); },
           [this, index] {
             return Report(Tr("Could not write the output '%s' to the port %s."),
                           {texts::kCheck1[index].toStdString(), CurrentPortText().toStdString()});
           });
}

void Form1::Check2Click(std::size_t index) {
  RunEvent([this, index] { panel_.SetInputLine(index, Opposite(panel_.InputLine(index))); },
           [index] {
             return Report(Tr("Could not change the input '%s'."),
                           {texts::kCheck2[index].toStdString()});
           });
}

void Form1::Command1Click() {
  if (!ended_) {
    End(0);
  }
}

void Form1::Command2Click() {
  RunEvent([this] { panel_.ReadInputs(); },
           [this] {
             return Report(Tr("Could not read the inputs of the port %s (status register %s)."),
                           {CurrentPortText().toStdString(),
                            AddressText(panel_.CurrentPort() + 1).toStdString()});
           });
}

void Form1::Command3Click() {
  RunEvent([this] { panel_.RunCountingDemo(); },
           [this] {
             return Report(Tr("The example stopped: could not write to the port %s."),
                           {CurrentPortText().toStdString()});
           });
}

template <typename Operation, typename Describe>
void Form1::RunEvent(Operation&& operation, Describe&& describe) {
  if (ended_) {
    return;
  }
  try {
    std::forward<Operation>(operation)();
  } catch (const panel::PortAccessError& error) {
    // A failure after the access never reads as a failed one: the port has it.
    QString reason = QString::fromUtf8(error.what());
    if (error.WhyUnreached() != panel::PortAccessError::Unreached::kNotSaid) {
      // The library names PORTIO_BACKEND; the panel's way to it is its menu entry.
      reason += QStringLiteral("\n\n") +
                Report(Tr("Without a port, the panel works on the simulated one: start it from "
                          "the entry \"On the simulated port\" of its icon's menu (a right click "
                          "on the icon)."));
    }
    EndWithError(error.ReachedPort()
                     ? Report(Tr("The port %s was accessed, but an error came after it."),
                              {CurrentPortText().toStdString()})
                     : describe(),
                 reason);
  } catch (const std::exception& error) {
    EndWithError(describe(), QString::fromUtf8(error.what()));
  } catch (...) {
    EndWithError(describe(), Report(Tr("Unknown error.")));
  }
}

void Form1::EndWithError(const QString& what, const QString& reason) {
  QMessageBox box(QMessageBox::Critical, Report(Tr("Form1 — Run-time error")), what,
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("FatalErrorBox"));
  box.setInformativeText(reason + QStringLiteral("\n\n") + Report(Tr("The program will close.")));
  box.button(QMessageBox::Ok)->setText(Report(Tr("OK")));
  box.exec();
  End(1);
}

void Form1::End(int status) {
  ended_ = true;
  end_(status);
}

void Form1::SelectorItemAppended(std::string_view text) {
  const QSignalBlocker no_click(combo1_);
  combo1_->addItem(ToQString(text));
}

void Form1::SelectorSelectionChanged(std::size_t position, std::string_view /*text*/) {
  const QSignalBlocker no_click(combo1_);
  combo1_->setCurrentIndex(static_cast<int>(position));
  combo1_->repaint();
}

void Form1::OutputLineChanged(std::size_t index, panel::LineState state) {
  ShowLine(*check1_[index], state);
}

void Form1::InputLineChanged(std::size_t index, panel::LineState state) {
  ShowLine(*check2_[index], state);
}

QString Form1::CurrentPortText() const {
  return AddressText(panel_.CurrentPort());
}

}  // namespace window
