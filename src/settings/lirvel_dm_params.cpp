#include "settings/lirvel_dm_params.h"

#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"
#include "util/lirvel_host.h"
#include "util/lirvel_phases.h"
#include "util/lirvel_strtoint.h"
#include "util/lirvel_xml_escape.h"

#include <climits>
#include <string_view>
#include <unistd.h>
#include <utility>

TdmParams* dmParams = nullptr;

namespace {

// A damaged or hand-made file must not stall every start either: our own file puts at most three
// attributes on an element. No node budget: a catalogue of 300,000 books is some 7 million nodes.
constexpr TXmlLimits ConfigLimits{100, 100, 0, 2ull * 1024 * 1024 * 1024};

struct TFormElement
{
    const char* Name;
    TFormValue Value;
};

// The MainForm section, in the order in which it is written.
constexpr TFormElement FormElements[] = {
    {"Left", TFormValue::Left},
    {"Top", TFormValue::Top},
    {"Width", TFormValue::Width},
    {"Height", TFormValue::Height},
    {"CoverHeight", TFormValue::CoverHeight},
    {"PanelWidth", TFormValue::PanelWidth},
    {"NameWidth", TFormValue::NameWidth},
    {"CountWidth", TFormValue::CountWidth},
    {"AuthorWidth", TFormValue::AuthorWidth},
    {"GenreWidth", TFormValue::GenreWidth},
    {"SerieNameWidth", TFormValue::SerieNameWidth},
    {"SerieBookWidth", TFormValue::SerieBookWidth},
};

// The text of an element: the value of its first child node, taken whole.
std::string ElementText(const TXmlOutline::TNode& element)
{
    return std::string(element.FirstChildValue());
}

// The text of an element that must have content.
std::string RequiredText(const TXmlOutline::TNode& element, const char* section)
{
    if (!element.HasChildNodes())
        throw EConvertError("Пустой элемент " + std::string(element.Name()) + " в разделе " + section +
                            " файла настроек");
    return ElementText(element);
}

// The catalogue's file holds three levels below its root: sections, their entries (a book among
// them) and the fields of a book.
constexpr int ConfigLevels = 3;

constexpr const char* Blanks = " \t\r\n";

bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(Blanks) == std::string::npos;
}

// A text quoted in a report, without the line breaks around it, and cut at a character's boundary
// when long.
std::string Quoted(std::string_view value)
{
    const std::string::size_type first = value.find_first_not_of(Blanks);
    const std::string text =
        first == std::string::npos
            ? std::string()
            : std::string(value.substr(first, value.find_last_not_of(Blanks) - first + 1));
    constexpr std::size_t MaxBytes = 80;
    if (text.size() <= MaxBytes)
        return "«" + text + "»";
    std::size_t end = MaxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return "«" + text.substr(0, end) + "…»";
}

// Names of the temporary files of a kept copy ("<file>.damaged" or "<file>.damaged.<n>" and a
// temporary suffix); the kept copies themselves never match, since a temporary suffix has letters.
bool IsKeptCopyTemporaryName(std::string_view name, std::string_view fileName)
{
    const std::string stem = std::string(fileName) + ".damaged";
    if (name.size() < stem.size() + 7 || name.substr(0, stem.size()) != stem)
        return false;
    const std::string_view copyName = name.substr(0, name.size() - 7);
    if (!IsTemporaryNameOf(name, copyName))
        return false;
    if (copyName.size() == stem.size())
        return true;
    const std::string_view number = copyName.substr(stem.size());
    return number.size() >= 2 && number[0] == '.' &&
           number.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

} // namespace

std::string ConfigPathFor(const std::string& exePath)
{
    const std::string::size_type slash = exePath.rfind('/');
    const std::string::size_type dot = exePath.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return exePath.substr(0, dot) + ".xml";
    return exePath + ".xml";
}

namespace {

std::function<std::string()>& PathProvider()
{
    static std::function<std::string()> provider;
    return provider;
}

} // namespace

void SetExecutablePathProvider(std::function<std::string()> provider)
{
    PathProvider() = std::move(provider);
}

std::string ExecutablePath()
{
    if (PathProvider())
        return PathProvider()();
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0)
        throw EFileError("Не удалось определить путь программы");
    path.resize(static_cast<std::size_t>(n));
    return path;
}

void TdmParams::DataModuleCreate()
{
    Folders.clear();
    ConfigFileName = ConfigPathFor(ExecutablePath());
    FLeftAlone = false;
    RemoveStaleTemporaryFiles();
    if (PathExists(ConfigFileName)) {
        try {
            LoadConfig();
        } catch (const std::exception& error) {
            if (FLeftAlone)
                throw ELirvelError(ErrorReportText(error) +
                                   "\n\nФайл настроек не прочитан и не будет перезаписан.");
            // The end-of-run save would replace the file with what little was loaded: keep it.
            KeepFailedFile();
            throw ELirvelError(ErrorReportText(error) +
                               "\n\nФайл настроек не прочитан до конца. Перед "
                               "первой записью он будет сохранён как " +
                               FKeptCopyName);
        }
    }
    if (Folders.empty())
        AppHost().ExecuteConfig();
}

void TdmParams::DataModuleDestroy()
{
    if (!FLeftAlone)
        SaveConfig();
}

void TdmParams::RemoveStaleTemporaryFiles() const
{
    // Best effort: a folder that cannot be listed keeps what it holds, and the load goes on.
    try {
        const std::pair<std::string, std::string> target = SplitPath(WriteTarget(ConfigFileName));
        ::RemoveStaleTemporaryFiles(
            target.first, [&](std::string_view name) { return IsTemporaryNameOf(name, target.second); });
        // The kept copies lie beside the configuration's own path.
        const std::pair<std::string, std::string> own = SplitPath(ConfigFileName);
        ::RemoveStaleTemporaryFiles(
            own.first, [&](std::string_view name) { return IsKeptCopyTemporaryName(name, own.second); });
    } catch (const EFileError&) {
    }
}

// The file's whole text. A file that cannot be read at all (no regular file, larger than any
// catalogue, no access) is marked to be left alone: without its content no copy can be kept, and
// a FIFO or a device in its place is not ours to replace.
std::string TdmParams::ReadConfigText()
{
    std::string text;
    try {
        if (!ReadWholeFileLimited(ConfigFileName, MaxConfigSize, text))
            throw EFileError("Не удалось прочитать файл " + ConfigFileName +
                             ": файл слишком велик для файла настроек (больше 1 ГиБ)");
    } catch (const EFileError&) {
        FLeftAlone = true;
        throw;
    }
    return text;
}

void TdmParams::KeepFailedFile()
{
    FCopyKept = false;
    for (int n = 1;; ++n) {
        FKeptCopyName = ConfigFileName + ".damaged" + (n > 1 ? "." + std::to_string(n) : std::string());
        if (!PathExists(FKeptCopyName))
            return;
    }
}

void TdmParams::LoadConfig()
{
    ReadConfig();
    dmBooks->BuildTree(nullptr);
    MarkPhase("tree");
    AppHost().ShowBookCount(dmBooks->Count());
}

void TdmParams::ReadConfig()
{
    dm_files->Clear();
    dmBooks->Clear();
    {
        // The whole file is parsed before anything of it is applied: a file that is not well-formed
        // applies nothing. Its text goes as soon as the outline holds what is needed of it.
        TXmlOutline outline;
        {
            const std::string text = ReadConfigText();
            MarkPhase("read");
            outline = TXmlOutline::Parse(text, ConfigFileName, ConfigLevels, ConfigLimits);
        }
        MarkPhase("parse");
        for (const TXmlOutline::TNode node : outline.Root().Children()) {
            if (node.HasName("MainForm"))
                ReadMainForm(node);
            else if (node.HasName("Parameters"))
                ReadParameters(node);
            else if (node.HasName("Folders")) {
                ReadFolders(node);
                MarkPhase("scan");
            } else if (node.HasName("BooksList"))
                dmBooks->MergeStoredBooks(node);
        }
    }
    dmBooks->AddNewBooks();
    MarkPhase("merge");
}

void TdmParams::ReadParameters(const TXmlOutline::TNode& section)
{
    for (const TXmlOutline::TNode node : section.Children())
        if (node.HasName("ExeReader") && node.HasChildNodes())
            ExeReader = ElementText(node);
}

void TdmParams::ReadMainForm(const TXmlOutline::TNode& section)
{
    for (const TXmlOutline::TNode node : section.Children()) {
        for (const TFormElement& element : FormElements) {
            if (node.HasName(element.Name)) {
                AppHost().SetFormValue(element.Value, StrToInt(RequiredText(node, "MainForm")));
                break;
            }
        }
    }
}

void TdmParams::ReadFolders(const TXmlOutline::TNode& section)
{
    Folders.clear();
    for (const TXmlOutline::TNode node : section.Children()) {
        // Text beside the folders (a hand-edited file) would otherwise be dropped, and the settings
        // would open as if no folder had been configured.
        if (node.IsText() && !IsBlank(node.Value()))
            throw ELirvelError("Текст " + Quoted(node.Value()) +
                               " вне элемента папки в разделе Folders файла настроек");
        // A comment is no folder; every element is, whatever its name.
        if (!node.IsElement())
            continue;
        const std::string folder = RequiredText(node, "Folders");
        Folders.push_back(folder);
        dm_files->ScanFolder(folder);
    }
    AppHost().SetMax(dm_files->Count());
}

std::string TdmParams::ConfigText() const
{
    // One text from the start: a catalogue of a hundred thousand books is some 60 MB, written as
    // a million lines. Room for more than a book usually takes costs no memory until written, and
    // spares copying the whole text when it grows.
    std::string text;
    text.reserve(4096 + static_cast<std::size_t>(dmBooks->Count()) * 1024);
    text.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    text.append("<RoVezuzur comment=\"Библиотека книг FB2\">\n");
    text.append("  <Parameters>\n");
    text.append("    <ExeReader>");
    AppendEscapedXmlText(text, ExeReader);
    text.append("</ExeReader>\n");
    text.append("  </Parameters>\n");
    text.append("  <MainForm>\n");
    for (const TFormElement& element : FormElements) {
        const std::string_view name = element.Name;
        text.append("    <").append(name).append(">");
        text.append(std::to_string(AppHost().FormValue(element.Value)));
        text.append("</").append(name).append(">\n");
    }
    text.append("  </MainForm>\n");
    text.append("  <Folders>\n");
    for (const std::string& folder : Folders) {
        text.append("    <folder>");
        AppendEscapedXmlText(text, folder);
        text.append("</folder>\n");
    }
    text.append("  </Folders>\n");
    dmBooks->WriteBooksList(text);
    text.append("</RoVezuzur>\n");
    return text;
}

bool TdmParams::ReaderExists() const
{
    return PathExists(ExeReader);
}

void TdmParams::SaveConfig()
{
    if (FLeftAlone)
        throw EFileError("Не удалось записать файл " + ConfigFileName +
                         ": он не был прочитан при запуске и не заменяется");
    const std::string text = ConfigText();
    if (!FKeptCopyName.empty() && !FCopyKept) {
        // No copy of a file that is not going to be replaced.
        CheckReplaceable(ConfigFileName);
        // Never overwrite an earlier copy, even one made since the load.
        if (PathExists(FKeptCopyName))
            KeepFailedFile();
        std::string previous;
        try {
            if (!ReadWholeFileLimited(ConfigFileName, MaxConfigSize, previous))
                throw EFileError("Не удалось прочитать файл " + ConfigFileName + ": файл слишком велик");
            WriteFileAtomically(FKeptCopyName, previous);
        } catch (const EFileError& error) {
            throw EFileError("Не удалось записать файл " + ConfigFileName +
                             ": не сохранена копия файла, прочитанного с ошибкой (" + error.what() + ")");
        }
        FCopyKept = true;
    }
    WriteFileAtomically(ConfigFileName, text);
}
