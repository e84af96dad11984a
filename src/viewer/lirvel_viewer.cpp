/*
 * Builds the book card: a tool bar with state, favourite, open and help buttons, then five labels,
 * the cover with a splitter under it, and the annotation memo, top to bottom in one column.
 * ShowBook fills everything from a TBookItem and asks the host to hide the card first and show it
 * last. The tool bar handlers write the buttons back into CurrentBook or call the host.
 * FrameResize keeps the Panel1 spacer sized so that the open and help buttons sit near the bar's
 * right end. SetHost must come before InitViewer, because without a host the icons are not set and
 * the card is never hidden or shown.
 */
#include "viewer/lirvel_viewer.h"

#include "app/lirvel_error_report.h"
#include "app/lirvel_splitter.h"
#include "books/lirvel_book_item.h"
#include "books/lirvel_display_texts.h"
#include "books/lirvel_dm_books.h"
#include "settings/lirvel_dm_params.h"
#include "util/lirvel_datetime.h"
#include "util/lirvel_host.h"
#include "viewer/lirvel_card_host.h"
#include "viewer/lirvel_cover_view.h"

#include <QButtonGroup>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The side of every tool button, and the height of the separators and of the Panel1 spacer.
constexpr int ButtonSize = 32;
constexpr int SeparatorWidth = 8;

// The card's tool bar: a row of controls with a line along its bottom edge only.
class TCardToolBar : public QWidget
{
  public:
    explicit TCardToolBar(QWidget* parent) : QWidget(parent)
    {
        // The bar is as wide as the card whatever its controls ask for: the spacer adapts to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(this);
        // The one-pixel bottom margin keeps the controls off the line that paintEvent draws along
        // row height() - 1.
        layout->setContentsMargins(0, 0, 0, 1);
        layout->setSpacing(0);
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};

// Appends the button to the bar's layout, so the order of the calls sets the buttons' order from
// left to right.
QToolButton* ToolButton(const char* name, const char* hint, bool checkable, QWidget* bar)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setFixedSize(ButtonSize, ButtonSize);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // With tab focus only, a mouse click does not take the focus away from the tree-list.
    button->setFocusPolicy(Qt::TabFocus);
    bar->layout()->addWidget(button);
    return button;
}

// A sunken vertical line, 8 by 32 pixels, appended to the bar's layout like the buttons.
QWidget* Separator(const char* name, QWidget* bar)
{
    auto* line = new QFrame(bar);
    line->setObjectName(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedSize(SeparatorWidth, ButtonSize);
    bar->layout()->addWidget(line);
    return line;
}

// The hourglass over the tree-list while a book file is read; the tree's own cursor comes back on
// every way out.
class TWaitCursor
{
  public:
    // The tree's cursor is stored before it is replaced, so the destructor can put it back even if
    // a read throws.
    explicit TWaitCursor(TCardHost& host) : FHost(host), FCursor(host.TreeCursor())
    {
        FHost.SetTreeCursor(Qt::WaitCursor);
    }
    ~TWaitCursor() { FHost.SetTreeCursor(FCursor); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

  private:
    TCardHost& FHost;
    const QCursor FCursor;
};

// A label of the card; its margins are the border spacing around it.
QLabel* CardLabel(const char* name, QWidget* parent, QVBoxLayout* layout, const QMargins& margins)
{
    // The label shows its own name until ShowBook sets the book's text.
    auto* label = new QLabel(name, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Book texts are shown as they are, never taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(margins);
    layout->addWidget(label);
    return label;
}

// A control inside a holder whose margins are the control's border spacing.
QWidget* WithSpacing(QWidget* control, const QMargins& margins, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    // Reparenting the control into the holder lets the holder's layout margins act as the
    // control's border spacing.
    control->setParent(holder);
    layout->addWidget(control);
    return holder;
}

} // namespace

// The layout has no margins and no spacing: each label's contents margins and each holder's
// margins give all the spacing.
TBookViewer::TBookViewer(QWidget* parent) : QWidget(parent)
{
    setObjectName("BookViewer1");
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new TCardToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    tbUnread = ToolButton("tbUnread", "Пометить непрочитаной", true, ToolBar1);
    tbReading = ToolButton("tbReading", "Пометить читаемой", true, ToolBar1);
    tbReaded = ToolButton("tbReaded", "Пометить прочитаной", true, ToolBar1);
    tbEditing = ToolButton("tbEditing", "В работе", true, ToolBar1);
    ToolButton5 = Separator("ToolButton5", ToolBar1);
    tbFavorite = ToolButton("tbFavorite", "Добавить/убрать в избранные", true, ToolBar1);
    // A zero-width spacer placed between the favourite and the open button; FrameResize widens it
    // to push open and help to the right.
    Panel1 = new QWidget(ToolBar1);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedSize(0, ButtonSize);
    ToolBar1->layout()->addWidget(Panel1);
    tbOpenToRead = ToolButton("tbOpenToRead", "Открыть книгу для чтения", false, ToolBar1);
    ToolButton1 = Separator("ToolButton1", ToolBar1);
    tbHelp = ToolButton("tbHelp", "Справка по работе с книгой", false, ToolBar1);
    // The stretch after help takes whatever width Panel1 leaves over.
    static_cast<QHBoxLayout*>(ToolBar1->layout())->addStretch(1);
    layout->addWidget(ToolBar1);

    // Pressing one state releases the others; pressing the one that is down leaves it down.
    FStates = new QButtonGroup(this);
    FStates->setExclusive(true);
    // The favourite button shares the state handler but is not in the exclusive group, so it
    // toggles on its own.
    for (QToolButton* button : {tbUnread, tbReading, tbReaded, tbEditing, tbFavorite})
        connect(button, &QToolButton::clicked, this, [this] { Guarded([this] { tbStatesClick(); }); });
    for (QToolButton* button : {tbUnread, tbReading, tbReaded, tbEditing})
        FStates->addButton(button);
    connect(tbOpenToRead, &QToolButton::clicked, this, [this] { Guarded([this] { tbOpenToReadClick(); }); });
    connect(tbHelp, &QToolButton::clicked, this, [this] { Guarded([this] { tbHelpClick(); }); });

    LabelPublish = CardLabel("LabelPublish", this, layout, QMargins(22, 10, 22, 8));
    QFont italic = LabelPublish->font();
    italic.setItalic(true);
    LabelPublish->setFont(italic);
    LabelGenre = CardLabel("LabelGenre", this, layout, QMargins(22, 6, 22, 6));
    LabelAuthor = CardLabel("LabelAuthor", this, layout, QMargins(22, 6, 22, 6));
    QFont bold = LabelAuthor->font();
    bold.setBold(true);
    LabelAuthor->setFont(bold);
    LabelSerie = CardLabel("LabelSerie", this, layout, QMargins(22, 6, 22, 6));
    LabelTitle = CardLabel("LabelTitle", this, layout, QMargins(22, 6, 22, 6));
    QFont title = LabelTitle->font();
    title.setPixelSize(19);
    LabelTitle->setFont(title);

    Cover = new TCoverView(this);
    Cover->setObjectName("Cover");
    // The cover's starting height; the splitter below it changes it afterwards.
    Cover->setFixedHeight(DesignFormValue(TFormValue::CoverHeight));
    Cover->setAccessibleName("Обложка");
    layout->addWidget(WithSpacing(Cover, QMargins(24, 24, 24, 8), this));

    // The splitter sits right under the cover's holder, so dragging it sets the cover height.
    Splitter1 = new TSplitter(Qt::Vertical, Cover, 5, this);
    Splitter1->setObjectName("Splitter1");
    layout->addWidget(Splitter1);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The annotation reads as part of the panel.
    QPalette memoColours = Memo1->palette();
    memoColours.setColor(QPalette::Base, memoColours.color(QPalette::Button));
    Memo1->setPalette(memoColours);
    // A placeholder until ShowBook sets the book's annotation.
    Memo1->setPlainText("Memo1");
    Memo1->setAccessibleName("Аннотация");
    // A stretch factor of 1 gives the annotation all the height left once the other rows take
    // their sizes.
    layout->addWidget(WithSpacing(Memo1, QMargins(24, 8, 24, 8), this), 1);
}

// Each button takes the host's image at the paired index; with no host the buttons keep no icons
// and the card is not hidden.
void TBookViewer::InitViewer()
{
    if (FHost) {
        const std::pair<QToolButton*, int> images[] = {{tbUnread, 3},  {tbReading, 4},  {tbReaded, 5},
                                                       {tbEditing, 6}, {tbFavorite, 7}, {tbOpenToRead, 10},
                                                       {tbHelp, 0}};
        for (const auto& [button, index] : images)
            button->setIcon(FHost->Image(index));
    }
    // Sizes the spacer for the bar's current width before the card is first hidden.
    FrameResize();
    if (FHost)
        FHost->HideCard();
}

void TBookViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar's width follows the card's width, so the spacer is recomputed on each resize.
    FrameResize();
}

// Example: a 300-pixel bar gives 300 - 10 = 290; seven 32-pixel buttons and two 8-pixel separators
// take 240, so Panel1 gets 50 and the trailing stretch gets the last 10. A bar narrower than 250
// pixels gives Panel1 width 0.
void TBookViewer::FrameResize()
{
    // The state buttons and the favourite stay at the left end, open and help at the right end.
    int width = ToolBar1->width() - 10;
    for (const QWidget* control :
         std::initializer_list<const QWidget*>{tbUnread, tbReading, tbReaded, tbEditing, ToolButton5,
                                               tbFavorite, tbOpenToRead, ToolButton1, tbHelp})
        width -= control->width();
    // Clamped at 0, since a fixed width cannot be negative.
    Panel1->setFixedWidth(std::max(0, width));
}

void TBookViewer::ShowBook(TBookItem* book)
{
    // CurrentBook is set even without a host, so the handlers still act on the last book given.
    CurrentBook = book;
    if (!FHost)
        return;
    // The card is hidden before the read, so a read that throws leaves it hidden.
    FHost->HideCard();
    if (!book) {
        // No book: status panels 1 and 2 are cleared and the card stays hidden.
        FHost->SetPanelText(1, QString());
        FHost->SetPanelText(2, QString());
        return;
    }

    // The wait cursor lasts to the end of the function and is removed on both normal return and
    // exception.
    const TWaitCursor wait(*FHost);
    // A failure leaves the card hidden and the status bar as it was; it is the caller's to report.
    book->LoadDescription();

    // setChecked does not emit clicked, so filling the buttons here does not call tbStatesClick
    // back.
    tbUnread->setChecked(book->BookState == bsNone);
    tbReading->setChecked(book->BookState == bsRead);
    tbReaded->setChecked(book->BookState == bsDone);
    tbEditing->setChecked(book->BookState == bsEdit);
    tbFavorite->setChecked(book->IsFavorite);
    // Open is enabled only when the parameters module exists and reports that a reader program is
    // there.
    tbOpenToRead->setEnabled(dmParams && dmParams->ReaderExists());

    // Panel 1 gets the file's change time and panel 2 its path, decoded from the local 8-bit file
    // name encoding.
    FHost->SetPanelText(1, DateTimeDisplayText(book->File.Changed));
    FHost->SetPanelText(2, QFile::decodeName(QByteArray::fromStdString(book->File.FileName)));

    LabelTitle->setText(QString::fromStdString(book->BookName));
    LabelGenre->setText(QString::fromStdString(GenresText(*book)));
    LabelAuthor->setText(QString::fromStdString(AuthorsText(*book)));
    LabelSerie->setText(QString::fromStdString(SerieText(*book)));
    LabelPublish->setText(QString::fromStdString(book->Publisher));
    // Paragraphs are kept apart by CR LF; each one is a line of the memo.
    Memo1->setPlainText(
        QString::fromStdString(book->Annotation).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    Cover->SetPicture(book->CoverPicture);

    // Shown only after every control holds the new book's data.
    FHost->ShowCard();
}

// Rewrites both the favourite flag and the state from the buttons; with none of the four states
// checked, BookState keeps its old value.
void TBookViewer::tbStatesClick()
{
    if (!CurrentBook)
        return;
    CurrentBook->IsFavorite = tbFavorite->isChecked();
    if (tbUnread->isChecked())
        CurrentBook->BookState = bsNone;
    else if (tbReading->isChecked())
        CurrentBook->BookState = bsRead;
    else if (tbReaded->isChecked())
        CurrentBook->BookState = bsDone;
    else if (tbEditing->isChecked())
        CurrentBook->BookState = bsEdit;
    // The tree is rebuilt around the changed book, which may move it to another group.
    if (dmBooks)
        dmBooks->BuildTree(CurrentBook);
    // The book may have left the group whose row was selected.
    if (FHost && !FHost->HasSelectedRow())
        ShowBook(nullptr);
}

void TBookViewer::tbOpenToReadClick()
{
    // The host throws if the reader fails to start; the exception leaves this method unhandled.
    if (CurrentBook && FHost)
        FHost->OpenInReader(CurrentBook->File.FileName);
}

void TBookViewer::tbHelpClick()
{
    // The page is named by its path inside the help folder.
    if (FHost)
        FHost->ShowHelp("help/readbook.html");
}
