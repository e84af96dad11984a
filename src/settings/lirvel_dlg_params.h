#pragma once

#include <QDialog>
#include <QRect>
#include <vector>

class QAction;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// The settings dialog: the book folders and the reader program. The list and the edit box are a
// working copy; the settings change only when the dialog ends with OK.
class TdlgParams : public QDialog
{
    Q_OBJECT
  public:
    explicit TdlgParams(QWidget* parent = nullptr);

    // Fills the dialog from the settings, shows it modally and, on OK, stores the values back.
    bool Execute();

    void btnAddFolderClick();
    void btnDeleteFolderClick();
    void ebExeReaderButtonClick();
    void HelpButtonClick();

    // The choosers, replaceable by a test. An empty result means the user cancelled.
    virtual QString ChooseFolder();
    virtual QString ChooseFile();
    // Shows the dialog modally; true for OK.
    virtual bool ShowModal();
    // Tells the user why a path was refused.
    virtual void ShowRefusal(const QString& message);

    QLabel* Label2;
    QListWidget* ListBox1;
    QToolButton* btnAddFolder;
    QToolButton* btnDeleteFolder;
    QLabel* Label1;
    QLineEdit* ebExeReader;
    QAction* ebExeReaderButton;
    QDialogButtonBox* ButtonPanel1;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* HelpButton;

  protected:
    // OK does not close the dialog while it holds a path that the configuration file cannot hold.
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct TPlacement
    {
        QWidget* Control;
        QRect Design;
        int Anchors;
    };
    void Place(QWidget* control, const QRect& design, int anchors);
    // Refuses a path that cannot be stored, telling the user why; true when it can be stored.
    bool Storable(const QString& path, const QString& what);

    std::vector<TPlacement> FPlacements;
};

extern TdlgParams* dlgParams;
