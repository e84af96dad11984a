#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// The card's cover: the picture scaled to fit the control, up or down, with its aspect kept and
// centred. The control's height is the cover height the user sets with the splitter below it.
class TCoverView : public QWidget
{
    Q_OBJECT
  public:
    explicit TCoverView(QWidget* parent = nullptr);

    // Shows a copy of the picture (pictures share their pixels, so this costs nothing); a null
    // picture shows nothing.
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return FPicture; }
    // Where the picture is drawn inside the control.
    QRect PictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage FPicture;
    // The picture as last drawn: painted again as it is until the picture or the control's size
    // changes, so that repaints (a drag of the splitter, a window moved over it) do not scale anew.
    QPixmap FScaled;
};
