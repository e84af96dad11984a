/*
 * Builds the main window and routes its events: the tool bar's help, settings and exit actions
 * with a search field, the tree-list view over a model of the rows held in FTree, the card in a
 * fixed-width panel beside a splitter, and three status panels. Every handler is wrapped in
 * Guarded, so a failure in it goes to the error report instead of into Qt's event loop. Selecting
 * a row puts its book on the card, a double click opens that book in the reader, and Esc clears
 * both. As host, the window maps each TFormValue onto its own geometry, the cover height, the
 * panel width or a column width.
 */
#include "app/lirvelMainUnit.h"

#include "app/lirvel_error_report.h"
#include "app/lirvel_event_pump.h"
#include "app/lirvel_help.h"
#include "app/lirvel_splash.h"
#include "app/lirvel_splitter.h"
#include "app/lirvel_status_panel.h"
#include "app/lirvel_tree_model.h"
#include "books/lirvel_book_item.h"
#include "books/lirvel_dm_books.h"
#include "books/lirvel_tree_list.h"
#include "settings/lirvel_dlg_params.h"
#include "settings/lirvel_dm_params.h"
#include "util/lirvel_process.h"
#include "util/lirvel_version.h"
#include "viewer/lirvel_cover_view.h"
#include "viewer/lirvel_viewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

TMainForm* MainForm = nullptr;
bool ApplicationTerminated = false;

namespace {

// Starting widths of the three status panels. Each is replaced by its text's width once
// SetPanelText writes to it, and only the last one stretches.
constexpr int PanelWidths[] = {100, 150, 5000};
const char* const PanelNames[] = {"Количество книг", "Дата файла книги", "Файл книги"};
constexpr int ImageCount = 21;

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("MainForm");
    // System menu and minimise only: no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The window starts at its design position and size; the host's SetFormValue may move or
    // resize it later.
    move(DesignFormValue(TFormValue::Left), DesignFormValue(TFormValue::Top));
    resize(DesignFormValue(TFormValue::Width), DesignFormValue(TFormValue::Height));

    // Resource names are zero-padded to two digits: index 7 loads ":/images/list/07.png", so the
    // 21 images are 00 to 20.
    for (int i = 0; i < ImageCount; ++i)
        ImageList1.append(QIcon(QString(":/images/list/%1.png").arg(i, 2, 10, QChar('0'))));

    actHelp = new QAction("Справка", this);
    actHelp->setObjectName("actHelp");
    actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    actHelp->setIcon(ImageList1[0]);
    connect(actHelp, &QAction::triggered, this, [this] { Guarded([this] { actHelpExecute(); }); });
    actConfig = new QAction("Настройка", this);
    actConfig->setObjectName("actConfig");
    actConfig->setIcon(ImageList1[2]);
    connect(actConfig, &QAction::triggered, this, [this] { Guarded([this] { actConfigExecute(); }); });
    actClose = new QAction("Выход", this);
    actClose->setObjectName("actClose");
    actClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    actClose->setIcon(ImageList1[1]);
    connect(actClose, &QAction::triggered, this, [this] { Guarded([this] { actCloseExecute(); }); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addAction(actHelp);
    ToolBar1->addAction(actConfig);
    ToolBar1->addAction(actClose);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // The search field sits at the right end, after a stretch.
    auto* stretch = new QWidget(ToolBar1);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar1->addWidget(stretch);
    edSearch = new QLineEdit(ToolBar1);
    edSearch->setObjectName("edSearch");
    edSearch->setPlaceholderText("Поиск");
    edSearch->setAccessibleName("Поиск");
    edSearch->setToolTip(
        "Книги, в названии, авторах, серии или жанрах которых есть все набранные слова (Ctrl+F)");
    edSearch->setClearButtonEnabled(true);
    edSearch->setFixedWidth(240);
    ToolBar1->addWidget(edSearch);
    auto* margin = new QWidget(ToolBar1);
    margin->setFixedWidth(6);
    ToolBar1->addWidget(margin);
    connect(edSearch, &QLineEdit::textChanged, this, [this] { Guarded([this] { edSearchChange(); }); });
    // A widget shortcut fires only while the field has the focus, so Esc there clears the search
    // and never reaches the tree's Esc handling.
    auto* escape =
        new QShortcut(QKeySequence(Qt::Key_Escape), edSearch, nullptr, nullptr, Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, [this] { Guarded([this] { edSearchEscape(); }); });
    actSearch = new QAction("Поиск", this);
    actSearch->setObjectName("actSearch");
    // The action is added to the window itself, so Ctrl+F works wherever the focus is inside it,
    // not only from the tool bar.
    actSearch->setShortcut(QKeySequence::Find);
    addAction(actSearch);
    connect(actSearch, &QAction::triggered, this, [this] { Guarded([this] { actSearchExecute(); }); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new TStatusPanel(StatusBar1);
        StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusPanels[i]->setTextFormat(Qt::PlainText);
        // The panel's text is what a screen reader reads as its name; this says what it is.
        StatusPanels[i]->setAccessibleDescription(PanelNames[i]);
        StatusPanels[i]->SetPanelWidth(PanelWidths[i]);
        StatusBar1->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    setStatusBar(StatusBar1);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ImageTemp = new QLabel(central);
    ImageTemp->setObjectName("ImageTemp");
    FPlaceholder = QImage(":/images/nocover.png");
    ImageTemp->setPixmap(QPixmap::fromImage(FPlaceholder));
    ImageTemp->setVisible(false);

    FTree = std::make_unique<TTreeList>();
    TLV = new TTreeListView(central);
    TLV->setObjectName("TLV");
    TLV->setAccessibleName("Книги");
    FModel = new TTreeModel(FTree.get(), &ImageList1, this);
    TLV->SetTreeModel(FModel);
    // Only the first of the newly selected indexes is looked at, and an index without a row is
    // ignored.
    connect(TLV->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // Only a newly selected row counts: clearing the selection is no selection.
                if (selected.isEmpty())
                    return;
                if (TTreeRow* row = FModel->RowOf(selected.indexes().first()))
                    Guarded([this, row] { TLVSelect(row); });
            });
    connect(TLV, &TTreeListView::DblClick, this, [this] { Guarded([this] { TLVDblClick(); }); });
    // The six column widths sit in TFormValue right after NameWidth, in column order; SetFormValue
    // and FormValue use the same offset.
    for (int i = 0; i < 6; ++i)
        TLV->header()->resizeSection(
            i, DesignFormValue(static_cast<TFormValue>(static_cast<int>(TFormValue::NameWidth) + i)));
    layout->addWidget(TLV, 1);

    Panel1 = new QWidget(central);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(DesignFormValue(TFormValue::PanelWidth));
    Splitter1 = new TSplitter(Qt::Horizontal, Panel1, 7, central);
    Splitter1->setObjectName("Splitter1");
    layout->addWidget(Splitter1);
    layout->addWidget(Panel1);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    BookViewer1 = new TBookViewer(Panel1);
    BookViewer1->SetHost(this);
    panelLayout->addWidget(BookViewer1);

    setCentralWidget(central);
}

// Members are destroyed after this body, and the Qt children only in the base destructor. Without
// these deletes, FTree would free the rows while the view and the model still point at them.
TMainForm::~TMainForm()
{
    // The view and the model go before the rows they show.
    delete TLV;
    TLV = nullptr;
    delete FModel;
    FModel = nullptr;
}

void TMainForm::FormCreate()
{
    setWindowTitle(QString("%1 %2").arg(AppName, AppVersion));
    BookViewer1->InitViewer();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // FormClose runs first and frees the splash. The flag then keeps RunApplication from starting
    // the event loop after a close during start-up, and quit ends a loop that is running.
    Guarded([this] { FormClose(); });
    ApplicationTerminated = true;
    QApplication::quit();
    event->accept();
}

void TMainForm::FormClose()
{
    delete SplashForm;
    SplashForm = nullptr;
}

void TMainForm::HideCard()
{
    Panel1->setVisible(false);
    Splitter1->setVisible(false);
}

void TMainForm::ShowCard()
{
    Panel1->setVisible(true);
    Splitter1->setVisible(true);
}

void TMainForm::OpenInReader(const std::string& path)
{
    // Without a reader there is nothing to open with; that is no error.
    if (!dmParams->ReaderExists())
        return;
    StartProgram(dmParams->ExeReader, {path});
}

bool TMainForm::HasSelectedRow() const
{
    return TLV->SelectedRow() != nullptr;
}

QCursor TMainForm::TreeCursor() const
{
    return TLV->cursor();
}

void TMainForm::SetTreeCursor(const QCursor& cursor)
{
    TLV->setCursor(cursor);
}

void TMainForm::ShowHelp(const QString& page)
{
    ShowHelpPage(page);
}

QImage TMainForm::PlaceholderCover() const
{
    return FPlaceholder;
}

QSize TMainForm::CoverBox() const
{
    // The card is never larger than the screen the window is on.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return TAppHost::CoverBox();
    return screen->size() * screen->devicePixelRatio();
}

void TMainForm::TLVSelect(TTreeRow* row)
{
    BookViewer1->ShowBook(row->Data());
}

void TMainForm::TLVDblClick()
{
    // The first click of the double click has put the row's book on the card.
    if (BookViewer1->CurrentBook)
        OpenInReader(BookViewer1->CurrentBook->File.FileName);
}

void TMainForm::FormKeyPress(int key)
{
    // Only Esc, code 27, does anything; every other key is ignored here.
    if (key != 27)
        return;
    // Clearing the selection selects nothing, so the card is told separately.
    TLV->selectionModel()->clearSelection();
    BookViewer1->ShowBook(nullptr);
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // The keys of the tree-list and of the window itself; a key that another control (the card's
    // annotation, say) leaves unused is not the tree's.
    const QWidget* focus = focusWidget();
    // Esc acts only with the focus on the window, on the tree or nowhere, and is passed on to
    // QMainWindow in every case.
    if (event->key() == Qt::Key_Escape && (!focus || focus == this || focus == TLV))
        Guarded([this] { FormKeyPress(27); });
    QMainWindow::keyPressEvent(event);
}

void TMainForm::SetPanelText(int panel, const QString& text)
{
    TStatusPanel* label = StatusPanels[panel];
    label->setText(text);
    // The width follows the text: a text 62 pixels wide makes a 70-pixel panel. The third panel
    // still takes the spare room through its stretch.
    label->SetPanelWidth(label->fontMetrics().horizontalAdvance(text) + 8);
}

QString TMainForm::PanelText(int panel) const
{
    return StatusPanels[panel]->text();
}

void TMainForm::actHelpExecute()
{
    ShowHelp("help/index.html");
}

void TMainForm::actConfigExecute()
{
    // A cancelled dialog changes nothing. Otherwise the configuration is written before a new copy
    // of the program starts, so that copy reads the new settings, and this copy then closes.
    if (!dlgParams->Execute())
        return;
    dmParams->SaveConfig();
    StartProgram(ExecutablePath(), {});
    close();
}

void TMainForm::actCloseExecute()
{
    close();
}

void TMainForm::actSearchExecute()
{
    edSearch->setFocus(Qt::ShortcutFocusReason);
    edSearch->selectAll();
}

void TMainForm::edSearchChange()
{
    // Before the books module exists there is nothing to filter. When SetFilterText reports that
    // no rows were rebuilt, the card keeps its book.
    if (!dmBooks || !TLV->SetFilterText(edSearch->text().toStdString(), *dmBooks))
        return;
    // The rows shown were made anew; the card follows a selection, and without one shows nothing.
    if (!TLV->SelectedRow())
        BookViewer1->ShowBook(nullptr);
}

void TMainForm::edSearchEscape()
{
    edSearch->clear();
    TLV->setFocus(Qt::OtherFocusReason);
}

void TMainForm::ProcessMessages()
{
    EventPump().Pump();
}

void TMainForm::SetMax(int max)
{
    // The splash is gone once FormClose has run, and progress then goes nowhere.
    if (SplashForm)
        SplashForm->SetMax(max);
}

void TMainForm::Step()
{
    if (SplashForm)
        SplashForm->Step();
}

void TMainForm::SetFormValue(TFormValue value, int pixels)
{
    switch (value) {
    case TFormValue::Left:
        move(pixels, y());
        break;
    case TFormValue::Top:
        move(x(), pixels);
        break;
    case TFormValue::Width:
        resize(pixels, height());
        break;
    case TFormValue::Height:
        resize(width(), pixels);
        break;
    case TFormValue::CoverHeight:
        // Negative sizes are clamped to zero, here and for the panel and the columns. The window's
        // position and size are passed through as they are.
        BookViewer1->Cover->setFixedHeight(std::max(0, pixels));
        break;
    case TFormValue::PanelWidth:
        Panel1->setFixedWidth(std::max(0, pixels));
        break;
    default:
        // Every other value is a column: NameWidth is section 0, NameWidth + 2 is section 2.
        TLV->header()->resizeSection(static_cast<int>(value) - static_cast<int>(TFormValue::NameWidth),
                                     std::max(0, pixels));
    }
}

int TMainForm::FormValue(TFormValue value) const
{
    switch (value) {
    case TFormValue::Left:
        return x();
    case TFormValue::Top:
        return y();
    case TFormValue::Width:
        return width();
    case TFormValue::Height:
        return height();
    case TFormValue::CoverHeight:
        return BookViewer1->Cover->height();
    case TFormValue::PanelWidth:
        return Panel1->width();
    default:
        return TLV->header()->sectionSize(static_cast<int>(value) - static_cast<int>(TFormValue::NameWidth));
    }
}

void TMainForm::ShowBookCount(int count)
{
    // For 300 books the first panel reads "К-во: 300" and is sized to that text.
    SetPanelText(0, QString("К-во: %1").arg(count));
}

void TMainForm::ExecuteConfig()
{
    // Triggering the action runs the same guarded path as its tool button, restart included.
    actConfig->trigger();
}
