// 10 000 clicks on the output boxes, all put in Qt's event queue at once and
// taken as fast as it takes them: exactly 10 000 writes, in order, each the
// byte of the eight lines after its click.
#include <QtTest>
#include <random>

#include "form1_fixture.hpp"
#include "window/application.hpp"

using lpt_test::Form1Fixture;

class Form1LoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { window::SetUpApplication(*qApp); }

  void tenThousandQueuedClicks() {
    constexpr int kClicks = 10'000;
    Form1Fixture fixture;
    QVERIFY(fixture.ShowActive());

    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> any_line(0, 7);
    std::vector<panel::DataByte> expected;
    expected.reserve(kClicks);
    int lines = 0;
    for (int click = 0; click < kClicks; ++click) {
      const int index = any_line(random);
      lpt_test::PostClick(fixture.Check1(index));
      lines ^= 1 << index;
      expected.push_back(static_cast<panel::DataByte>(lines));
    }
    QVERIFY(fixture.port.calls.empty());  // all of them wait in the queue

    QElapsedTimer elapsed;
    elapsed.start();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.port.calls.size(), static_cast<std::size_t>(kClicks),
                              120'000);
    qInfo("%d clicks taken in %lld ms", kClicks, static_cast<long long>(elapsed.elapsed()));
    QCoreApplication::processEvents();
    QCOMPARE(fixture.port.calls.size(), static_cast<std::size_t>(kClicks));

    int mismatches = 0;
    for (int n = 0; n < kClicks; ++n) {
      if (fixture.port.calls[static_cast<std::size_t>(n)] !=
          lpt_test::Out(0x378, expected[static_cast<std::size_t>(n)])) {
        if (++mismatches <= 5) {
          qWarning("write %d: expected 0x%02x", n, expected[static_cast<std::size_t>(n)]);
        }
      }
    }
    QCOMPARE(mismatches, 0);
    QCOMPARE(fixture.OutputBoxesByte(), lines);
  }
};

QTEST_MAIN(Form1LoadTest)
#include "form1_load_test.moc"
