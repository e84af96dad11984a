#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class TBookItem;
class TCardHost;
class TCoverView;
class TSplitter;

// The book card: cover, title, series, authors, genres, publisher line and annotation of the book
// selected in the tree-list, with its own tool bar for the reading state and the favourite flag.
// It reaches the main window only through its host.
class TBookViewer : public QWidget
{
    Q_OBJECT
  public:
    explicit TBookViewer(QWidget* parent = nullptr);

    // The window the card belongs to; none until the main window exists (the card then does
    // nothing when asked to show a book).
    void SetHost(TCardHost* host) { FHost = host; }

    void InitViewer();
    // Shows the book on the card, or hides the card for none. A book file that cannot be read
    // leaves the card hidden and fails with the reader's failure.
    void ShowBook(TBookItem* book);

    // The tool bar's handlers.
    void FrameResize();
    void tbStatesClick();
    void tbOpenToReadClick();
    void tbHelpClick();

    TBookItem* CurrentBook = nullptr;

    QWidget* ToolBar1;
    QToolButton* tbUnread;
    QToolButton* tbReading;
    QToolButton* tbReaded;
    QToolButton* tbEditing;
    QWidget* ToolButton5;
    QToolButton* tbFavorite;
    QWidget* Panel1;
    QToolButton* tbOpenToRead;
    QWidget* ToolButton1;
    QToolButton* tbHelp;
    QLabel* LabelPublish;
    QLabel* LabelGenre;
    QLabel* LabelAuthor;
    QLabel* LabelSerie;
    QLabel* LabelTitle;
    TCoverView* Cover;
    TSplitter* Splitter1;
    QPlainTextEdit* Memo1;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QButtonGroup* FStates;
    TCardHost* FHost = nullptr;
};
