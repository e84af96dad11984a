/*
 * The settings dialog sets each control to a design rectangle within a 466 by 455 client area and
 * recomputes it from that rectangle with AnchoredRect whenever the dialog is resized. Execute
 * copies the folders and reader path from dmParams into the list and the edit box, runs the dialog
 * through ShowModal, and copies them back only when it returns true. Each path passes
 * UnstorablePathReason before it is taken: a chosen folder or file as it is picked, and a typed
 * reader path when OK reaches done. The click handlers run inside Guarded.
 */
#include "settings/lirvel_dlg_params.h"

#include "app/lirvel_error_report.h"
#include "app/lirvel_help.h"
#include "settings/lirvel_dm_params.h"
#include "util/lirvel_anchors.h"
#include "util/lirvel_storable.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

TdlgParams* dlgParams = nullptr;

namespace {

// The client area the controls' design places refer to.
constexpr QSize DesignClient(466, 455);

// A path as the refusal shows it: each control character (and each half of a broken pair) as an
// escape in plain ASCII, so the user sees where the fault is in any font: "\t", "\x1B".
QString Visible(const QString& path)
{
    // Example: a path holding a tab and the character 27 comes out with "\t" and "\x1B" in their
    // places; a lone surrogate shows all four hex digits, since rightJustified only pads and never
    // cuts.
    QString shown;
    for (const QChar c : path) {
        // Tab, newline and carriage return are tested first because the control test below would
        // otherwise show them as "\x09", "\x0A" and "\x0D".
        if (c == '\t')
            shown += "\\t";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c.category() == QChar::Other_Control || c.isSurrogate())
            shown += "\\x" + QString::number(c.unicode(), 16).toUpper().rightJustified(2, '0');
        else
            shown += c;
    }
    return shown;
}

} // namespace

TdlgParams::TdlgParams(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlgParams");
    setWindowTitle("Настройка параметров");
    // A dialog border: the size is fixed.
    setFixedSize(DesignClient);

    Label2 = new QLabel("Папки с книгами", this);
    Label2->setObjectName("Label2");
    // Only the label's top-left corner comes from the design; its size is its own size hint.
    Place(Label2, QRect(QPoint(12, 12), Label2->sizeHint()), akLeft | akTop);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setAccessibleName("Папки с книгами");
    Label2->setBuddy(ListBox1);
    // Anchored on all four sides.
    Place(ListBox1, QRect(12, 32, 417, 288), akAll);

    btnAddFolder = new QToolButton(this);
    btnAddFolder->setObjectName("btnAddFolder");
    btnAddFolder->setAutoRaise(true);
    btnAddFolder->setIcon(QIcon(":/images/folder_add.png"));
    btnAddFolder->setIconSize(QSize(16, 16));
    btnAddFolder->setToolTip("Добавить папку");
    btnAddFolder->setAccessibleName("Добавить папку");
    connect(btnAddFolder, &QToolButton::clicked, this, [this] { Guarded([this] { btnAddFolderClick(); }); });
    Place(btnAddFolder, QRect(433, 32, 23, 22), akTop | akRight);
    btnDeleteFolder = new QToolButton(this);
    btnDeleteFolder->setObjectName("btnDeleteFolder");
    btnDeleteFolder->setAutoRaise(true);
    btnDeleteFolder->setIcon(QIcon(":/images/folder_delete.png"));
    btnDeleteFolder->setIconSize(QSize(16, 16));
    btnDeleteFolder->setToolTip("Удалить папку");
    btnDeleteFolder->setAccessibleName("Удалить папку");
    connect(btnDeleteFolder, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnDeleteFolderClick(); }); });
    Place(btnDeleteFolder, QRect(433, 60, 23, 22), akTop | akRight);

    Label1 = new QLabel("Программа чтения:", this);
    Label1->setObjectName("Label1");
    Place(Label1, QRect(QPoint(12, 344), Label1->sizeHint()), akLeft | akBottom);
    ebExeReader = new QLineEdit(this);
    ebExeReader->setObjectName("ebExeReader");
    ebExeReader->setAccessibleName("Программа чтения");
    Label1->setBuddy(ebExeReader);
    // The edit box's own button, at its right end.
    ebExeReaderButton = ebExeReader->addAction(QIcon(":/images/open.png"), QLineEdit::TrailingPosition);
    ebExeReaderButton->setObjectName("ebExeReaderButton");
    ebExeReaderButton->setToolTip("Выбрать программу чтения");
    connect(ebExeReaderButton, &QAction::triggered, this,
            [this] { Guarded([this] { ebExeReaderButtonClick(); }); });
    Place(ebExeReader, QRect(12, 364, 419, 23), akLeft | akRight | akBottom);

    ButtonPanel1 = new QDialogButtonBox(this);
    ButtonPanel1->setObjectName("ButtonPanel1");
    OKButton = ButtonPanel1->addButton("&ОК", QDialogButtonBox::AcceptRole);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = ButtonPanel1->addButton("Отмена", QDialogButtonBox::RejectRole);
    CancelButton->setObjectName("CancelButton");
    HelpButton = ButtonPanel1->addButton("&Справка", QDialogButtonBox::HelpRole);
    HelpButton->setObjectName("HelpButton");
    // Accept and reject both end in the overridden done, so OK always passes the reader-path check
    // there.
    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ButtonPanel1, &QDialogButtonBox::helpRequested, this,
            [this] { Guarded([this] { HelpButtonClick(); }); });
    Place(ButtonPanel1, QRect(6, 420, 454, 29), akLeft | akRight | akBottom);
}

void TdlgParams::Place(QWidget* control, const QRect& design, int anchors)
{
    // The design rectangle and anchors are kept so that resizeEvent can work from them rather than
    // from the control's present geometry.
    FPlacements.push_back({control, design, anchors});
    control->setGeometry(AnchoredRect(design, DesignClient, size(), anchors));
}

void TdlgParams::resizeEvent(QResizeEvent* event)
{
    // Every control recorded by Place is recomputed from its design rectangle for the new size.
    for (const TPlacement& placement : FPlacements)
        placement.Control->setGeometry(
            AnchoredRect(placement.Design, DesignClient, event->size(), placement.Anchors));
    QDialog::resizeEvent(event);
}

bool TdlgParams::Execute()
{
    // The controls are refilled on each call, so edits left over from an earlier cancelled run are
    // discarded.
    ebExeReader->setText(QString::fromStdString(dmParams->ExeReader));
    ListBox1->clear();
    for (const std::string& folder : dmParams->Folders)
        ListBox1->addItem(QString::fromStdString(folder));
    const bool ok = ShowModal();
    if (ok) {
        dmParams->ExeReader = ebExeReader->text().toStdString();
        // The stored folders are replaced by the list in its shown order, so additions and
        // deletions take effect together; on Cancel dmParams is left unchanged.
        dmParams->Folders.clear();
        for (int i = 0; i < ListBox1->count(); ++i)
            dmParams->Folders.push_back(ListBox1->item(i)->text().toStdString());
    }
    return ok;
}

bool TdlgParams::ShowModal()
{
    // Centred on the main window, shown or not yet.
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    // exec runs until done lets the dialog close.
    return exec() == QDialog::Accepted;
}

void TdlgParams::done(int result)
{
    // Folders are checked as they are added; the reader path may have been typed.
    if (result == QDialog::Accepted && !Storable(ebExeReader->text(), "Путь к программе чтения")) {
        // Returning without calling QDialog::done keeps the dialog open with the faulty path ready
        // to be corrected.
        ebExeReader->setFocus();
        return;
    }
    QDialog::done(result);
}

bool TdlgParams::Storable(const QString& path, const QString& what)
{
    const QString reason = UnstorablePathReason(path);
    // An empty reason means the configuration file can hold the path.
    if (reason.isEmpty())
        return true;
    // The message joins the field's name, the reason and the path with its control characters made
    // visible.
    ShowRefusal(what + " " + reason + ", и файл настроек не сможет его сохранить:\n\n" + Visible(path));
    return false;
}

QString TdlgParams::ChooseFolder()
{
    return QFileDialog::getExistingDirectory(this);
}

QString TdlgParams::ChooseFile()
{
    return QFileDialog::getOpenFileName(this);
}

void TdlgParams::ShowRefusal(const QString& message)
{
    QMessageBox::warning(this, windowTitle(), message);
}

void TdlgParams::btnAddFolderClick()
{
    const QString folder = ChooseFolder();
    // A cancelled chooser returns an empty string and adds nothing, like a refused path.
    if (folder.isEmpty() || !Storable(folder, "Путь к папке"))
        return;
    // Duplicates are compared without regard to case: with "/Books" listed, a chosen "/books" is
    // not added.
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->text().compare(folder, Qt::CaseInsensitive) == 0)
            return;
    ListBox1->addItem(folder);
}

void TdlgParams::btnDeleteFolderClick()
{
    const int row = ListBox1->currentRow();
    // Only a current row that is also selected is removed; takeItem hands the item over, so it is
    // deleted here.
    if (row >= 0 && ListBox1->item(row)->isSelected())
        delete ListBox1->takeItem(row);
}

void TdlgParams::ebExeReaderButtonClick()
{
    const QString file = ChooseFile();
    // The edit box keeps its text when the choice is cancelled or refused.
    if (!file.isEmpty() && Storable(file, "Путь к программе чтения"))
        ebExeReader->setText(file);
}

void TdlgParams::HelpButtonClick()
{
    // The help page is named by a relative path.
    ShowHelpPage("help/params.html");
}
