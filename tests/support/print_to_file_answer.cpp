#include "print_to_file_answer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPrintDialog>
#include <QRadioButton>

PrintToFileAnswer::PrintToFileAnswer(const QString &file, std::optional<QPageLayout::Orientation> orientation)
    : m_file(file), m_orientation(orientation)
{
    m_boxes.setInterval(0);
    QObject::connect(&m_boxes, &QTimer::timeout, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_told << box->text();
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->accept();
    });
    m_driver = std::make_unique<WindowDriver>(
        [] { return qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()); },
        [this](QWidget *window) {
            auto *dialog = static_cast<QPrintDialog *>(window);
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            QAbstractButton *print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
            m_answered = printers && field && print;
            if (m_answered) {
                printers->setCurrentIndex(printers->count() - 1);
                field->setText(m_file);
                if (m_orientation)
                    chooseOrientation(dialog);
                m_boxes.start();
                print->click();
                m_boxes.stop();
                m_accepted = dialog->result() == QDialog::Accepted && !dialog->isVisible();
            }
            if (dialog->isVisible())
                dialog->reject();
        });
}

void PrintToFileAnswer::chooseOrientation(QWidget *dialog)
{
    auto *properties = dialog->findChild<QAbstractButton *>(QStringLiteral("properties"));
    if (!properties || !properties->isEnabled())
        return;
    const QString wanted = *m_orientation == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    const WindowDriver pageSetup(
        [dialog]() -> QWidget * {
            QWidget *modal = QApplication::activeModalWidget();
            return modal != dialog ? modal : nullptr;
        },
        [this, wanted](QWidget *window) {
            auto *radio = window->findChild<QRadioButton *>(wanted);
            m_offered = radio && radio->isEnabledTo(window) && radio->isVisibleTo(window);
            if (m_offered)
                radio->click();
            auto *buttons = window->findChild<QDialogButtonBox *>();
            if (QAbstractButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr)
                ok->click();
            if (window->isVisible())
                window->close();
        });
    properties->click();
}
