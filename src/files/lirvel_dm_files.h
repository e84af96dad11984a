#pragma once

#include "files/lirvel_my_list.h"
#include "util/lirvel_datetime.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXmlDocument;
class TXmlOutline;

// One book file found by the folder scan.
class TFilesListItem
{
  public:
    std::string FileName;  // folder text as configured + "/" + entry name as the system returned it
    TDateTime Changed = 0; // modification time, local time to the whole second

    void Assign(const TFilesListItem& other)
    {
        FileName = other.FileName;
        Changed = other.Changed;
    }
};

// Books larger than this are not books: they are rejected without being read into memory.
constexpr std::uint64_t MaxBookSize = 256ull * 1024 * 1024;

// The found book files, from the scan until the catalogue merge has consumed them.
class Tdm_files
{
  public:
    Tdm_files() { DataModuleCreate(); }
    ~Tdm_files() { DataModuleDestroy(); }
    Tdm_files(const Tdm_files&) = delete;
    Tdm_files& operator=(const Tdm_files&) = delete;

    void DataModuleCreate();
    void DataModuleDestroy();

    int Count() const { return FilesList->Count(); }
    TFilesListItem* Items(int index) const { return FilesList->Items(index); }
    // Frees every item and forgets the absent folders.
    void Clear()
    {
        FilesList->Clear();
        AbsentFolders.clear();
    }
    // Index of an item whose FileName equals the path byte for byte; -1 when there is none.
    int IndexOf(const std::string& path) const;
    // Removes the item at the index and frees it.
    void Delete(int index) { FilesList->Delete(index); }

    // Appends an item for every ".fb2" or ".zip" entry directly in the folder; a folder that
    // cannot be listed or holds no such entry is added to AbsentFolders.
    void ScanFolder(const std::string& folder);

    // Reads a book file into a parsed document. True with the document when its root is a
    // FictionBook element; false with the document for another root; false without a document
    // for another extension, empty content, an archive without entries, content the XML reader
    // rejects, a book beyond the reader's bounds (attributes per element, nodes, children of the
    // title-info: see lirvel_book_file.cpp) or a book larger than MaxBookSize. Fails with an EFileError or
    // EArchiveError when the file or the archive cannot be opened or read, or the entry cannot be extracted.
    bool OpenBookFile(const TFilesListItem& item, std::unique_ptr<TXmlDocument>& doc) const;
    // What the catalogue needs of a new book: the outline of its root element with only its
    // "description" children, down to the children of the title-info's children. True and false,
    // and the failures, exactly as OpenBookFile gives them for the same file, and the outline as
    // TXmlOutline::OfChildren gives it from the book's document parsed with TXmlBlanks::Drop (which
    // differs from OpenBookFile's only in blanks between the inline elements of a paragraph). No
    // tree of the whole book is built unless only the tree can tell (see SkimXmlStream).
    bool ReadBookDescription(const TFilesListItem& item, TXmlOutline& description) const;

    std::unique_ptr<TMyList<TFilesListItem>> FilesList;
    // The folders scanned that gave no book file: most likely not there at all this run (an
    // unmounted drive, a share not yet up), so the merge keeps the stored books that lie in them.
    std::vector<std::string> AbsentFolders;
};

extern Tdm_files* dm_files;

// OpenBookFile of dm_files, or of a reader of its own when there is no data module.
bool OpenBook(const TFilesListItem& item, std::unique_ptr<TXmlDocument>& doc);
// ReadBookDescription in the same way.
bool ReadBookDescription(const TFilesListItem& item, TXmlOutline& description);

// Whether the file name's extension (the text from its last ".", which no "/" follows) is the given
// one, written in lower case, with ASCII letters of the name lowered. No copy of the name is made:
// the scan asks it of every entry of a folder.
bool HasExtension(std::string_view name, std::string_view lowerExtension);
