// What a user's click and the demo cost in Form1, against a bare QCheckBox.
//   ClickToPortOut/Form1       a QTest click on Check1(3) until PortOut is called
//   ClickToHandler/BareCheckBox  the same click on a bare QCheckBox until its
//                              click handler, which does nothing, is entered
//   WholeClick/...             the whole QTest click, for both; Form1's box
//                              repaints alone, so the two should be within
//                              1.2x of each other
//   DemoRun                    the counting demo with Sleep replaced: its
//                              writes and repaints, and their time a step
// Run it on a real X server (bench/window/run.sh does, under Xvfb) or with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdint>

#include "panel/port_access.hpp"
#include "window/application.hpp"
#include "window/form1.hpp"
#include "window/form1_layout.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the last byte was written; Sleep returns at once.
class TimedPortAccess final : public panel::PortAccess {
 public:
  void PortOut(panel::PortAddress, panel::DataByte) override {
    written_at = Clock::now();
    ++writes;
  }
  panel::DataByte PortIn(panel::PortAddress) override { return 0; }
  void Sleep(std::uint32_t) override { ++sleeps; }

  Clock::time_point written_at;
  std::int64_t writes = 0;
  std::int64_t sleeps = 0;
};

void Show(QWidget& widget) {
  widget.show();
  widget.activateWindow();
  if (!QTest::qWaitForWindowExposed(&widget)) std::abort();
}

QCheckBox* Check1(window::Form1& form, int index) {
  return form.findChild<QCheckBox*>(QStringLiteral("Check1(%1)").arg(index));
}

// Form1 as the program has it, over a port that notes the time of each write.
struct ShownForm1 {
  TimedPortAccess port;
  window::Form1 form{port, [](int) {}};
  ShownForm1() { Show(form); }
};

// A bare window of Form1's size holding one QCheckBox where Check1(3) is.
struct BareCheckBox {
  QWidget window;
  QCheckBox box{QStringLiteral("OUT 3 (5)"), &window};
  Clock::time_point handled_at;
  BareCheckBox() {
    window.setGeometry(window::layout::ToPixels(window::layout::kForm1));
    window.setFont(window::layout::Font());
    const QRect frame = window::layout::ToPixels(window::layout::kFrame1);
    box.setGeometry(
        window::layout::ToPixels(window::layout::Check1(3)).translated(frame.topLeft()));
    QObject::connect(&box, &QCheckBox::clicked, [this] { handled_at = Clock::now(); });
    Show(window);
  }
};

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

void ClickToPortOut_Form1(benchmark::State& state) {
  ShownForm1 shown;
  QCheckBox* box = Check1(shown.form, 3);
  for (auto _ : state) {
    const auto start = Clock::now();
    QTest::mouseClick(box, Qt::LeftButton);
    state.SetIterationTime(Seconds(shown.port.written_at - start));
  }
  if (shown.port.writes != state.iterations()) state.SkipWithError("not one write a click");
}

void ClickToHandler_BareCheckBox(benchmark::State& state) {
  BareCheckBox bare;
  for (auto _ : state) {
    const auto start = Clock::now();
    QTest::mouseClick(&bare.box, Qt::LeftButton);
    state.SetIterationTime(Seconds(bare.handled_at - start));
  }
}

void WholeClick_Form1(benchmark::State& state) {
  ShownForm1 shown;
  QCheckBox* box = Check1(shown.form, 3);
  for (auto _ : state) {
    QTest::mouseClick(box, Qt::LeftButton);
  }
}

void WholeClick_BareCheckBox(benchmark::State& state) {
  BareCheckBox bare;
  for (auto _ : state) {
    QTest::mouseClick(&bare.box, Qt::LeftButton);
  }
}

// One iteration is a whole run of the demo, 256 steps, from the click on
// Command3 to its return; "step" is the time of one step.
void DemoRun(benchmark::State& state) {
  ShownForm1 shown;
  auto* command3 = shown.form.findChild<QPushButton*>(QStringLiteral("Command3"));
  for (auto _ : state) {
    QTest::mouseClick(command3, Qt::LeftButton);
  }
  if (shown.port.sleeps != 256 * state.iterations()) state.SkipWithError("not 256 steps a run");
  state.counters["step"] =
      benchmark::Counter(static_cast<double>(shown.port.sleeps),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["writes_per_step"] =
      static_cast<double>(shown.port.writes) / static_cast<double>(shown.port.sleeps);
}

BENCHMARK(ClickToPortOut_Form1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(ClickToHandler_BareCheckBox)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(WholeClick_Form1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(WholeClick_BareCheckBox)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(DemoRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication(application);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
