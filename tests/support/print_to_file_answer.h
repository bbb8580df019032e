#pragma once

#include "window_driver.h"

#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// Answers the next print dialog as a clerk printing to a file does: the last printer, the one
// that prints to a file, is chosen, the file's name put into the file field and 打印 pressed;
// given an orientation, the page is turned to it under 属性 first, where the dialog offers it.
// The message boxes the dialog shows on the way are read and answered Yes (replace the file
// that is there?) or closed; a dialog still open after them is cancelled, so nothing waits.
class PrintToFileAnswer {
public:
    explicit PrintToFileAnswer(const QString &file, std::optional<QPageLayout::Orientation> orientation = {});
    PrintToFileAnswer(const PrintToFileAnswer &) = delete;
    PrintToFileAnswer &operator=(const PrintToFileAnswer &) = delete;

    // The dialog was there, with a file field and a 打印 button.
    bool answered() const { return m_answered; }
    // The dialog took the file and closed.
    bool accepted() const { return m_accepted; }
    // The texts of the message boxes the dialog showed.
    const QStringList &told() const { return m_told; }
    // The page setup under 属性 opened and offered the orientation asked for, which was taken.
    bool orientationOffered() const { return m_offered; }

private:
    // Opens the page setup under 属性 and turns the page there, when it may.
    void chooseOrientation(QWidget *dialog);

    QString m_file;
    std::optional<QPageLayout::Orientation> m_orientation;
    std::unique_ptr<WindowDriver> m_driver;
    QTimer m_boxes;
    bool m_answered = false;
    bool m_accepted = false;
    bool m_offered = false;
    QStringList m_told;
};
