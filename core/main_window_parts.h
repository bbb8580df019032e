#pragma once

// Small controls of the main window: a panel that paints its own colour, a flat button row
// whose captions can be switched off, a stretched picture, the owner-drawn status bar and
// the picture-file dialog. Their stored properties are Qt properties.

#include <QFrame>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class ColorCarrier;
class QHBoxLayout;
class QToolButton;

// A borderless panel filled with its colour (0x00BBGGRR).
class ColorPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int color READ color WRITE setColor)
public:
    ColorPanel(const QString &name, int color, QWidget *parent = nullptr);
    int color() const { return m_color; }
    void setColor(int bgr);

private:
    int m_color = 0;
};

class QMenu;
class QToolButton;

// A flat button whose menu took the mouse's leaving keeps its raised look after the menu
// closes; this lowers it again when the mouse is no longer over it.
void LowerWhenMenuCloses(QToolButton *button, QMenu *menu);

// A row of flat tool buttons. With captions off the buttons show only their pictures.
class FlatToolBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool showCaptions READ showCaptions WRITE setShowCaptions)
public:
    enum class CaptionPlace { Beside, Under };
    FlatToolBar(const QString &name, CaptionPlace place, int buttonHeight, QWidget *parent = nullptr);

    QToolButton *addButton(const QString &name, const QString &caption, int width = 0);
    void addSeparator(const QString &name);

    bool showCaptions() const { return m_showCaptions; }
    void setShowCaptions(bool on);

private:
    void applyStyle(QToolButton *button) const;

    QHBoxLayout *m_layout;
    CaptionPlace m_place;
    int m_buttonHeight;
    bool m_showCaptions = true;
};

// A picture stretched over the whole widget; without one the parent's colour shows.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(const QString &name, QWidget *parent = nullptr);
    void setPicture(const QImage &image);
    void clearPicture() { setPicture(QImage()); }
    const QImage &picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};

// The open dialog for a picture file: title, filter, the starting folder and the file
// chosen last.
class PictureOpenDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
public:
    PictureOpenDialog(const QString &name, QObject *parent = nullptr);

    QString title;
    QStringList nameFilters;
    QString initialDir;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    // Shows the dialog modally; true with fileName set when a file was chosen.
    bool execute(QWidget *parent);

private:
    QString m_fileName;
};
