/*
 * Checks AnchoredRect, which places a control laid out for a 466 x 455 client in a client of
 * another size. Each row gives the control's design rectangle, its anchor flags, the new client
 * size and the rectangle expected, and the single test function compares them. It runs without an
 * application object.
 */
#include "util/lirvel_anchors.h"

#include <QTest>

class TestAnchors : public QObject
{
    Q_OBJECT
  private slots:
    void anchoredRect_data();
    void anchoredRect();
};

void TestAnchors::anchoredRect_data()
{
    QTest::addColumn<QRect>("design");
    QTest::addColumn<int>("anchors");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("expected");

    // The design client is 466 x 455 throughout, like the settings dialog's.
    const QRect list(12, 32, 417, 288);
    QTest::newRow("design size: unchanged") << list << akAll << QSize(466, 455) << list;
    // Both sides are anchored each way, so the client's extra 100 and 50 go into the size: 417 +
    // 100 = 517 and 288 + 50 = 338.
    QTest::newRow("all sides: stretches both ways")
        << list << akAll << QSize(566, 505) << QRect(12, 32, 517, 338);
    QTest::newRow("all sides: shrinks") << list << akAll << QSize(416, 405) << QRect(12, 32, 367, 238);
    // Only the right edge is held, so the left moves by the full 100 and the width stays: 433 +
    // 100 = 533.
    QTest::newRow("top and right: moves with the right edge")
        << QRect(433, 32, 23, 22) << (akTop | akRight) << QSize(566, 505) << QRect(533, 32, 23, 22);
    QTest::newRow("left and bottom: moves with the bottom edge")
        << QRect(12, 344, 100, 17) << (akLeft | akBottom) << QSize(566, 505) << QRect(12, 394, 100, 17);
    QTest::newRow("left, right, bottom: stretches across, moves down")
        << QRect(12, 364, 419, 23) << (akLeft | akRight | akBottom) << QSize(566, 505)
        << QRect(12, 414, 519, 23);
    QTest::newRow("top left: stays") << QRect(12, 12, 100, 17) << (akLeft | akTop) << QSize(566, 505)
                                     << QRect(12, 12, 100, 17);
    // Centre at 233 of 466 (one half) goes to 283 of 566; a centre at 100 of 466 to 121 of 566.
    QTest::newRow("no anchors: centre keeps its share")
        << QRect(223, 90, 20, 20) << 0 << QSize(566, 455) << QRect(273, 90, 20, 20);
    // Only the width changes in these two rows, so the vertical place stays as designed.
    QTest::newRow("no anchors: off-centre")
        << QRect(90, 0, 20, 10) << 0 << QSize(566, 455) << QRect(111, 0, 20, 10);
}

void TestAnchors::anchoredRect()
{
    QFETCH(QRect, design);
    QFETCH(int, anchors);
    QFETCH(QSize, client);
    QFETCH(QRect, expected);
    QCOMPARE(AnchoredRect(design, QSize(466, 455), client, anchors), expected);
}

QTEST_APPLESS_MAIN(TestAnchors)
#include "test_anchors.moc"
