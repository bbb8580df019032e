#pragma once

#include <QDialog>
#include <QFont>

// The title and footer font of the program's grids: "微软雅黑", 15 pixels high.
QFont GridTitleFont();

// Base of every window: the system font from the global state, the design colour, centred on
// the screen, and the program's keyboard habits instead of the dialog's own: Enter never
// presses a default button, and Escape closes only windows that offer a way to cancel.
class Tfrm_base_form : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_base_form(QWidget *parent = nullptr);

    // Whether Escape closes the window as a cancel (off unless the window offers a cancel path).
    void setEscapeCloses(bool on) { m_escapeCloses = on; }
    bool escapeCloses() const { return m_escapeCloses; }

    // The window's background colour (a 0x00BBGGRR colour, as the themes store them).
    void setFormColor(int bgr);
    int formColor() const { return m_formColor; }

    static constexpr int kDesignColor = 0x00ECD5BC;
    // The height a window's title bar and borders take, counted before the window manager
    // has framed the window.
    static constexpr int kFrameHeight = 29;

protected:
    // The creation step of the window: applies the system font.
    void FormCreate();
    // Called each time the window is shown, after a stored layout was read.
    virtual void FormShow() {}
    // Asked before the window closes; false keeps it open.
    virtual bool FormCloseQuery() { return true; }
    // Called when the window closes.
    virtual void FormClose() {}

    // Centres the window, frame included, on the screen's available area; one larger than the
    // area starts at its top left, so that its title bar stays reachable.
    void centreOnScreen();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public slots:
    void done(int result) override;

private:
    bool m_escapeCloses = false;
    int m_formColor = kDesignColor;
    bool m_closing = false;
};
