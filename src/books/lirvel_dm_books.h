#pragma once

#include "books/lirvel_book_item.h"
#include "files/lirvel_my_list.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class TXmlNode;

// A stored book of a configured folder that could not be listed this run or held no book file at
// all (an unmounted drive, a network share not yet up). Its favourite flag and reading state would
// be lost with it, so it is kept exactly as it was stored, neither shown nor counted, and written
// back after the shown books, so that it returns with its folder.
struct TCarriedBook
{
    std::string Folder; // the configured folder it lies in: written back only while that stays configured
    std::string Name;   // the element's name
    std::string File;   // the attributes as stored
    std::optional<std::string> Changed;
    std::vector<std::pair<std::string, std::string>> Fields; // the child elements in order: name, text

    // Appends its element to the text of the configuration file, as the book writer lays it out.
    void WriteBook(std::string& text) const;
};

// The owner of the catalogue: the book records, in load order.
class TdmBooks
{
  public:
    TdmBooks() { DataModuleCreate(); }
    ~TdmBooks() { DataModuleDestroy(); }
    TdmBooks(const TdmBooks&) = delete;
    TdmBooks& operator=(const TdmBooks&) = delete;

    void DataModuleCreate();
    void DataModuleDestroy();

    // Frees every record, from the last to the first, and forgets the carried books.
    void Clear()
    {
        Books->Clear();
        Carried.clear();
    }
    int Count() const { return Books->Count(); }
    TBookItem* Items(int index) const { return Books->Items(index); }

    // Appends the BooksList section to the text of the configuration file: the catalogue, then
    // the carried books of the folders still configured.
    void WriteBooksList(std::string& text) const;
    // The same as separate lines.
    void WriteBooksList(TStringList& lines) const;

    // The catalogue merge: stored books whose file the scan found, then the new files. Stored books
    // of the folders that the scan found absent are carried.
    void MergeStoredBooks(const TXmlOutline::TNode& booksList);
    void MergeStoredBooks(const TXmlNode& booksList);
    // Reads the files left in the scan list, on BookReaders() threads, and appends those that are
    // books in the order of the list, one step of the splash window per file.
    void AddNewBooks();

    // Builds the navigation tree in the main window's tree-list: for all books, or refreshes
    // the rows of one book.
    void BuildTree(TBookItem* OnlyBook = nullptr);

    std::unique_ptr<TMyList<TBookItem>> Books;
    std::vector<TCarriedBook> Carried;
};

extern TdmBooks* dmBooks;

// How many threads read the new books of a start: one per processor unless set. The catalogue is the
// same whatever the number; with one, the books are read on the calling thread.
int BookReaders();
// 0 restores the default.
void SetBookReaders(int count);
