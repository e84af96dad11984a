/*
 * Checks that whatever escapes a call wrapped in Guarded becomes exactly one Russian message sent
 * to the installed error reporter. The data function pairs each kind of throw with the text
 * expected for it, from the program's own errors through standard exceptions to a thrown int. The
 * test installs a reporter that appends to a local vector, throws the chosen kind inside Guarded
 * and compares what was collected. cleanup clears the reporter after every row.
 */
#include "app/lirvel_error_report.h"
#include "util/lirvel_errors.h"

#include <QTest>

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

class TestErrorReport : public QObject
{
    Q_OBJECT
  private slots:
    void cleanup();
    void failuresAreReportedInRussian_data();
    void failuresAreReportedInRussian();
};

void TestErrorReport::cleanup()
{
    // The reporter's lambda holds the row's local vector by reference, so it is cleared here
    // before that vector is gone and a later report cannot reach it.
    SetErrorReporter({});
}

void TestErrorReport::failuresAreReportedInRussian_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("report");
    QTest::newRow("our own failure, shown as it is") << "own"
                                                     << "Не удалось открыть файл /x: нет прав доступа";
    QTest::newRow("memory ran out") << "bad_alloc"
                                    << "Не хватает памяти";
    QTest::newRow("array too large to allocate") << "array"
                                                 << "Не хватает памяти";
    QTest::newRow("standard library, detail kept") << "out_of_range"
                                                   << "Внутренняя ошибка программы (vector::_M_range_check)";
    // The expected detail is taken from std::system_error's own what(), because its wording comes
    // from the standard library and differs between implementations.
    QTest::newRow("system error, detail kept")
        << "system"
        << "Внутренняя ошибка программы (" +
               QString::fromStdString(std::system_error(EIO, std::generic_category(), "lock").what()) + ")";
    QTest::newRow("anything else") << "int"
                                   << "Неизвестная ошибка";
}

// A failure that leaves a handler reaches the user in Russian; a standard exception's English
// text is at most a detail in parentheses.
void TestErrorReport::failuresAreReportedInRussian()
{
    QFETCH(QString, kind);
    QFETCH(QString, report);
    std::vector<std::string> reports;
    SetErrorReporter([&reports](const std::string& message) { reports.push_back(message); });
    Guarded([&] {
        if (kind == "own")
            throw EFileError("Не удалось открыть файл /x: нет прав доступа");
        if (kind == "bad_alloc")
            throw std::bad_alloc();
        if (kind == "array")
            throw std::bad_array_new_length();
        if (kind == "out_of_range")
            throw std::out_of_range("vector::_M_range_check");
        if (kind == "system")
            throw std::system_error(EIO, std::generic_category(), "lock");
        // An int is no exception type at all, which is the case reported as "Неизвестная ошибка".
        throw 42;
    });
    // Exactly one report and no exception out of Guarded: an exception that escaped would fail the
    // row before this check.
    QCOMPARE(reports.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(reports[0]), report);
}

QTEST_APPLESS_MAIN(TestErrorReport)
#include "test_error_report.moc"
