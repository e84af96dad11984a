#include "app/lirvel_event_pump.h"
#include "app/lirvel_splash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace {

struct TState
{
    bool Bar;
    int Value;
};

} // namespace

class TestSplash : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void windowAndFirstLook();
    void progress_data();
    void progress();
    void stepsLetTheWindowRepaintAtScreenRate();
    void longLoadEndsAtTheMaximum();

  private:
    TSplashForm* FSplash = nullptr;
};

void TestSplash::init()
{
    FSplash = new TSplashForm();
    FSplash->show();
}

void TestSplash::cleanup()
{
    EventPump().SetClock({});
    delete FSplash;
    FSplash = nullptr;
}

void TestSplash::windowAndFirstLook()
{
    QCOMPARE(FSplash->size(), QSize(320, 320));
    QCOMPARE(FSplash->minimumSize(), FSplash->maximumSize());
    const Qt::WindowFlags flags = FSplash->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::SplashScreen);
    QVERIFY(flags & Qt::FramelessWindowHint);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        QCOMPARE(FSplash->geometry().center(), screen->availableGeometry().center());

    QCOMPARE(FSplash->Image1->geometry(), QRect(0, 0, 320, 320));
    QCOMPARE(FSplash->Image1->pixmap().size(), QSize(320, 320));
    // The version, the caption and no bar from the first paint on.
    QCOMPARE(FSplash->Label2->text(), QString("1.0.1"));
    QCOMPARE(FSplash->Label2->geometry(), QRect(152, 240, 150, 32));
    QVERIFY(FSplash->Label2->alignment() & Qt::AlignRight);
    QCOMPARE(FSplash->Label2->font().pixelSize(), 16);
    QCOMPARE(FSplash->Label1->text(), QString("Загрузка книг..."));
    QCOMPARE(FSplash->Label1->pos(), QPoint(25, 260));
    QVERIFY(FSplash->Label1->font().italic());
    QVERIFY(FSplash->Label1->isVisible());
    QCOMPARE(FSplash->ProgressBar1->geometry(), QRect(25, 280, 272, 16));
    QCOMPARE(FSplash->ProgressBar1->minimum(), 0);
    QVERIFY(!FSplash->ProgressBar1->isVisible());
}

void TestSplash::progress_data()
{
    // SetMax, then the steps (a negative one stands for SetPosition with its absolute value);
    // after each call, whether the bar (and with it the caption) shows and the bar's value.
    QTest::addColumn<int>("max");
    QTest::addColumn<QList<int>>("calls");
    QTest::addColumn<QList<bool>>("bar");
    QTest::addColumn<QList<int>>("values");

    QTest::newRow("SetMax 0") << 0 << QList<int>{} << QList<bool>{false} << QList<int>{0};
    QTest::newRow("SetMax 0, then steps stay hidden")
        << 0 << QList<int>{1, 1} << QList<bool>{false, false, false} << QList<int>{0, 0, 0};
    QTest::newRow("SetMax 1 and one step: never shown")
        << 1 << QList<int>{1} << QList<bool>{false, false} << QList<int>{0, 1};
    QTest::newRow("SetMax 3 and three steps")
        << 3 << QList<int>{1, 1, 1} << QList<bool>{false, true, true, false} << QList<int>{0, 1, 2, 3};
    QTest::newRow("SetPosition beyond the maximum hides")
        << 3 << QList<int>{1, -7} << QList<bool>{false, true, false} << QList<int>{0, 1, 3};
    QTest::newRow("SetPosition back inside shows again")
        << 5 << QList<int>{-9, -4} << QList<bool>{false, false, true} << QList<int>{0, 5, 4};
}

void TestSplash::progress()
{
    QFETCH(int, max);
    QFETCH(QList<int>, calls);
    QFETCH(QList<bool>, bar);
    QFETCH(QList<int>, values);

    // Each call comes a frame after the one before, so that each one is shown.
    std::chrono::milliseconds now{0};
    EventPump().SetClock([&now] { return now += TEventPump::Interval; });
    const auto check = [&](int i) {
        const QByteArray where = QByteArray("after call ") + QByteArray::number(i);
        QVERIFY2(FSplash->ProgressBar1->isVisible() == bar[i], where);
        QVERIFY2(FSplash->Label1->isVisible() == bar[i], where);
        QVERIFY2(FSplash->ProgressBar1->maximum() == max, where);
        QVERIFY2(FSplash->ProgressBar1->value() == values[i], where);
    };
    FSplash->SetMax(max);
    QCOMPARE(FSplash->GetPosition(), 0);
    check(0);
    int position = 0;
    for (int i = 0; i < calls.size(); ++i) {
        if (calls[i] > 0) {
            FSplash->Step();
            ++position;
        } else {
            position = -calls[i];
            FSplash->SetPosition(position);
        }
        QCOMPARE(FSplash->GetPosition(), position);
        check(i + 1);
    }
}

void TestSplash::stepsLetTheWindowRepaintAtScreenRate()
{
    // The load runs before the event loop: only the steps let pending events through, at most once
    // per frame, and always at SetMax and at the step that reaches the maximum.
    using namespace std::chrono_literals;
    std::chrono::milliseconds now = 1000ms;
    EventPump().SetClock([&now] { return now; });
    int delivered = 0;
    const auto post = [this, &delivered] { QTimer::singleShot(0, FSplash, [&delivered] { ++delivered; }); };

    post();
    FSplash->SetMax(4);
    QCOMPARE(delivered, 1);
    post();
    now += 15ms;
    FSplash->Step();
    QCOMPARE(delivered, 1); // under a frame since the last pass
    QCOMPARE(FSplash->GetPosition(), 1);
    QCOMPARE(FSplash->ProgressBar1->value(), 0); // the bar is set for the next repaint only
    now += 1ms;
    FSplash->Step();
    QCOMPARE(delivered, 2);                      // a frame has passed
    QCOMPARE(FSplash->ProgressBar1->value(), 2); // and the bar shows where the load is
    QVERIFY(FSplash->ProgressBar1->isVisible());
    post();
    FSplash->Step();
    QCOMPARE(delivered, 2);
    QCOMPARE(FSplash->GetPosition(), 3);
    FSplash->Step();
    QCOMPARE(delivered, 3); // the maximum is shown at once
    QVERIFY(!FSplash->ProgressBar1->isVisible());
    post();
    FSplash->SetMax(10);
    QCOMPARE(delivered, 4); // SetMax too, however soon
}

void TestSplash::longLoadEndsAtTheMaximum()
{
    // A hundred thousand books with the real clock: the bar ends at the maximum, and the passes
    // keep to the screen's rate instead of one per book (SetMax and the last step pass besides).
    constexpr int books = 100000;
    int passes = 0;
    QTimer everyPass;
    everyPass.setInterval(0);
    connect(&everyPass, &QTimer::timeout, this, [&passes] { ++passes; });
    everyPass.start();
    QElapsedTimer elapsed;
    elapsed.start();
    FSplash->SetMax(books);
    for (int i = 0; i < books; ++i)
        FSplash->Step();
    const qint64 frames = elapsed.elapsed() / 16;
    QCOMPARE(FSplash->GetPosition(), books);
    QCOMPARE(FSplash->ProgressBar1->value(), FSplash->ProgressBar1->maximum());
    QVERIFY(!FSplash->ProgressBar1->isVisible());
    QVERIFY2(passes <= frames + 3, qPrintable(QString("%1 passes in %2 frames").arg(passes).arg(frames)));
}

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
