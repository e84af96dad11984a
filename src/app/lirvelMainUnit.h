#pragma once

#include "app/lirvel_tree_model.h"
#include "util/lirvel_host.h"
#include "viewer/lirvel_card_host.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;
class TBookViewer;
class TSplitter;
class TStatusPanel;

// The main window: tool bar, navigation tree-list, book card on the right, status bar. It is
// also the host through which the load reaches the windows, and the card's host.
class TMainForm : public QMainWindow, public TAppHost, public TCardHost
{
    Q_OBJECT
  public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void FormCreate();

    // The tree-list's events: a row was selected (never none), a double click, a key pressed
    // (a character code; 27 is Esc). The key is not consumed.
    void TLVSelect(TTreeRow* row);
    void TLVDblClick();
    void FormKeyPress(int key);

    QString PanelText(int panel) const;

    // TCardHost
    void HideCard() override;
    void ShowCard() override;
    // Status bar panel texts; each panel is as wide as its text plus 8 pixels.
    void SetPanelText(int panel, const QString& text) override;
    bool HasSelectedRow() const override;
    QCursor TreeCursor() const override;
    void SetTreeCursor(const QCursor& cursor) override;
    // Starts the reader program with the book file as its one argument, when a reader is set and
    // exists; a reader that cannot be started fails with the reason.
    void OpenInReader(const std::string& path) override;
    // Opens a help page in the desktop's web browser.
    void ShowHelp(const QString& page) override;
    QIcon Image(int index) const override { return ImageList1.value(index); }

    // TAppHost
    void ProcessMessages() override;
    void SetMax(int max) override;
    void Step() override;
    void SetFormValue(TFormValue value, int pixels) override;
    int FormValue(TFormValue value) const override;
    void ShowBookCount(int count) override;
    void ExecuteConfig() override;
    TTreeList* TreeList() override { return FTree.get(); }
    QImage PlaceholderCover() const override;
    QSize CoverBox() const override;

    QToolBar* ToolBar1;
    QAction* actHelp;
    QAction* actConfig;
    QAction* actClose;
    // Ctrl+F: the focus into the search field.
    QAction* actSearch;
    // The filter over the tree, at the right end of the tool bar.
    QLineEdit* edSearch;
    QStatusBar* StatusBar1;
    TStatusPanel* StatusPanels[3];
    QLabel* ImageTemp;
    TTreeListView* TLV;
    TSplitter* Splitter1;
    QWidget* Panel1;
    TBookViewer* BookViewer1;
    // The 21 images of the tool bar, the tree rows and the card, by image index; an image that
    // is missing from the resources is a null icon.
    QList<QIcon> ImageList1;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FormClose();
    void actHelpExecute();
    void actConfigExecute();
    void actCloseExecute();
    void actSearchExecute();
    // The field's text changed: the tree shows the books it finds, and the card the first of them.
    void edSearchChange();
    // Esc in the field: the whole tree again, and the focus back in it.
    void edSearchEscape();

    // The rows live as long as the window; the model over them is freed first.
    std::unique_ptr<TTreeList> FTree;
    // Decoded once: every book without a cover shares its pixels.
    QImage FPlaceholder;
    TTreeModel* FModel;
};

extern TMainForm* MainForm;

// Set when the main window has closed: the event loop must not start, or ends at once.
extern bool ApplicationTerminated;
