#include "window/form1.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "window/form1_layout.hpp"

namespace window {
namespace {

const QString kErrorTitle = QStringLiteral("Form1 — Error de ejecución");
const QString kErrorEnding = QStringLiteral("El programa se cerrará.");
const QString kErrorButton = QStringLiteral("Aceptar");

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "0x378", "0x3BC": as the selector writes the addresses.
QString AddressText(int address) {
  return QStringLiteral("0x") + QString::number(address, 16).toUpper();
}

QString IndexedName(const char* array_name, int index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(array_name)).arg(index);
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
  combo1_ = new QComboBox(this);
  combo1_->setObjectName(QStringLiteral("Combo1"));
  combo1_->setGeometry(layout::ToPixels(layout::kCombo1));
  // Only a choice from the list changes the port: the text part is not editable.
  combo1_->setEditable(false);
  combo1_->setPlaceholderText(ToQString(panel::kSelectorDesignText));

  frame1_ = new QGroupBox(texts::kFrame1, this);
  frame1_->setObjectName(QStringLiteral("Frame1"));
  frame1_->setGeometry(layout::ToPixels(layout::kFrame1));
  frame1_->setFocusPolicy(Qt::NoFocus);
  for (int index = 0; index < panel::kOutputLineCount; ++index) {
    auto* box = new QCheckBox(texts::kCheck1[static_cast<std::size_t>(index)], frame1_);
    box->setObjectName(IndexedName("Check1", index));
    box->setGeometry(layout::ToPixels(layout::Check1(index)));
    check1_[static_cast<std::size_t>(index)] = box;
  }

  frame2_ = new QGroupBox(texts::kFrame2, this);
  frame2_->setObjectName(QStringLiteral("Frame2"));
  frame2_->setGeometry(layout::ToPixels(layout::kFrame2));
  frame2_->setFocusPolicy(Qt::NoFocus);

  command1_ = new QPushButton(texts::kCommand1, this);
  command1_->setObjectName(QStringLiteral("Command1"));
  command1_->setGeometry(layout::ToPixels(layout::kCommand1));

  for (int index = 0; index < panel::kInputLineCount; ++index) {
    auto* box = new QCheckBox(texts::kCheck2[static_cast<std::size_t>(index)], frame2_);
    box->setObjectName(IndexedName("Check2", index));
    box->setGeometry(layout::ToPixels(layout::Check2(index)));
    check2_[static_cast<std::size_t>(index)] = box;
  }

  command2_ = new QPushButton(texts::kCommand2, this);
  command2_->setObjectName(QStringLiteral("Command2"));
  command2_->setGeometry(layout::ToPixels(layout::kCommand2));

  command3_ = new QPushButton(texts::kCommand3, this);
  command3_->setObjectName(QStringLiteral("Command3"));
  command3_->setGeometry(layout::ToPixels(layout::kCommand3));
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
  connect(combo1_, &QComboBox::activated, this, [this](int position) { Combo1Click(position); });
  // toggled: the user's click (mouse, keyboard or accessibility tool); the
  // window's own changes block it.
  for (int index = 0; index < panel::kOutputLineCount; ++index) {
    connect(check1_[static_cast<std::size_t>(index)], &QCheckBox::toggled, this,
            [this, index] { Check1Click(index); });
  }
  for (int index = 0; index < panel::kInputLineCount; ++index) {
    connect(check2_[static_cast<std::size_t>(index)], &QCheckBox::toggled, this,
            [this, index] { Check2Click(index); });
  }
  connect(command1_, &QPushButton::clicked, this, [this] { Command1Click(); });
  connect(command2_, &QPushButton::clicked, this, [this] { Command2Click(); });
  connect(command3_, &QPushButton::clicked, this, [this] { Command3Click(); });
}

void Form1::Load() {
  if (loaded_) {
    return;
  }
  loaded_ = true;
  RunEvent([this] { panel_.InitPanel(); },
           [] { return QStringLiteral("No se ha podido preparar la ventana Form1."); });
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

void Form1::Combo1Click(int position) {
  RunEvent([this, position] { panel_.SelectListPosition(position); },
           [this, position] {
             return QStringLiteral("No se ha podido cambiar al puerto %1.")
                 .arg(combo1_->itemText(position));
           });
}

void Form1::Check1Click(int index) {
  RunEvent([this, index] { panel_.SetOutputLine(index, Opposite(panel_.OutputLine(index))); },
           [this, index] {
             return QStringLiteral("No se ha podido escribir la salida «%1» en el puerto %2.")
                 .arg(texts::kCheck1[static_cast<std::size_t>(index)], CurrentPortText());
           });
}

void Form1::Check2Click(int index) {
  RunEvent([this, index] { panel_.SetInputLine(index, Opposite(panel_.InputLine(index))); },
           [index] {
             return QStringLiteral("No se ha podido cambiar la entrada «%1».")
                 .arg(texts::kCheck2[static_cast<std::size_t>(index)]);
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
             return QStringLiteral(
                        "No se han podido leer las entradas del puerto %1 (registro de estado %2).")
                 .arg(CurrentPortText(), AddressText(panel_.CurrentPort() + 1));
           });
}

void Form1::Command3Click() {
  RunEvent([this] { panel_.RunCountingDemo(); },
           [this] {
             return QStringLiteral(
                        "El ejemplo se ha detenido: no se ha podido escribir en el puerto %1.")
                 .arg(CurrentPortText());
           });
}

template <typename Operation, typename Describe>
void Form1::RunEvent(Operation&& operation, Describe&& describe) {
  if (ended_) {
    return;
  }
  try {
    std::forward<Operation>(operation)();
  } catch (const std::exception& error) {
    EndWithError(describe(), QString::fromUtf8(error.what()));
  } catch (...) {
    EndWithError(describe(), QStringLiteral("Error desconocido."));
  }
}

void Form1::EndWithError(const QString& what, const QString& reason) {
  QMessageBox box(QMessageBox::Critical, kErrorTitle, what, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("FatalErrorBox"));
  box.setInformativeText(reason + QStringLiteral("\n\n") + kErrorEnding);
  box.button(QMessageBox::Ok)->setText(kErrorButton);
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

void Form1::SelectorSelectionChanged(int position, std::string_view /*text*/) {
  const QSignalBlocker no_click(combo1_);
  combo1_->setCurrentIndex(position);
  combo1_->repaint();
}

void Form1::OutputLineChanged(int index, panel::LineState state) {
  ShowLine(*check1_[static_cast<std::size_t>(index)], state);
}

void Form1::InputLineChanged(int index, panel::LineState state) {
  ShowLine(*check2_[static_cast<std::size_t>(index)], state);
}

QString Form1::CurrentPortText() const {
  return AddressText(panel_.CurrentPort());
}

}  // namespace window
