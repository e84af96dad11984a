/*
 * Helpers shared by the tests: they write and read whole files through Qt, build a one-entry ZIP
 * archive with libzip, expand a numbered text pattern, list a tree row's child captions and print
 * lines to the test log. The file helpers throw std::runtime_error naming the path or entry when a
 * step fails, so a fixture that cannot be set up stops the test at once.
 */
#include "testsupport.h"

#include "books/lirvel_tree_list.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <zip.h>

void WriteTestFile(const std::string& path, const std::string& content)
{
    const QString name = QString::fromStdString(path);
    // mkpath creates every missing folder on the way, so a path deep inside a fresh temporary
    // folder can be written directly.
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path);
    file.write(content.data(), static_cast<qint64>(content.size()));
}

std::string ReadTestFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path);
    const QByteArray data = file.readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void WriteTestZip(const std::string& path, const std::string& entryName, const std::string& data)
{
    int code = 0;
    // ZIP_TRUNCATE empties an archive already at this path, so the result holds only the one entry
    // added below.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + path);
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        throw std::runtime_error("cannot add " + entryName);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write " + path);
}

std::string Repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string one = piece;
        // The search goes on from where the number was put, so it skips nothing: with i 12, "a%%"
        // becomes "a12%" and then "a1212". A count of zero or less gives an empty text.
        for (std::size_t at = one.find('%'); at != std::string::npos; at = one.find('%', at))
            one.replace(at, 1, std::to_string(i));
        text += one;
    }
    return text;
}

QStringList ChildCaptions(const TTreeRow* parent)
{
    QStringList captions;
    for (int i = 0; i < parent->ChildCount(); ++i)
        captions << QString::fromStdString(parent->Child(i)->Caption());
    return captions;
}

void DumpLines(const QStringList& lines)
{
    for (const QString& line : lines)
        qDebug().noquote() << line;
}
