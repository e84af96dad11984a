#pragma once

#include <QCursor>
#include <QIcon>
#include <QString>
#include <string>

// What the book card needs of the main window, and nothing more: the window implements it, a test
// replaces it to watch the card without starting the whole application.
class TCardHost
{
  public:
    virtual ~TCardHost() = default;

    // Hide or show the card's panel together with its splitter.
    virtual void HideCard() = 0;
    virtual void ShowCard() = 0;
    // A status bar panel's text; the panel becomes as wide as the text plus 8 pixels.
    virtual void SetPanelText(int panel, const QString& text) = 0;
    // Whether a row of the tree-list is selected.
    virtual bool HasSelectedRow() const = 0;
    // The tree-list's mouse cursor, which shows that a book file is being read.
    virtual QCursor TreeCursor() const = 0;
    virtual void SetTreeCursor(const QCursor& cursor) = 0;
    // Starts the reader program with the book file; reports a failure to start by throwing.
    virtual void OpenInReader(const std::string& path) = 0;
    // Shows a help page, named by its path in the help folder ("help/readbook.html").
    virtual void ShowHelp(const QString& page) = 0;
    // An image of the main window's image list; a null icon for an index it does not have.
    virtual QIcon Image(int index) const = 0;
};
