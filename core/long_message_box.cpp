#include "long_message_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The width a message box gives its text before it wraps, and the share of the screen's height
// a box may take.
constexpr int kTextWidth = 500;
constexpr double kScreenShare = 0.8;

QRect roomOf(const QWidget *over)
{
    const QScreen *screen = over ? over->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// The height of the text laid out as a message box lays it out, wrapped at kTextWidth.
int textHeight(const QString &text, const QFontMetrics &metrics)
{
    int lines = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines += std::max(1, int(std::ceil(double(metrics.horizontalAdvance(line)) / kTextWidth)));
    return lines * metrics.lineSpacing();
}

} // namespace

bool LongMessageBox::NeedsScrolling(const QString &text, const QWidget *over)
{
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    // Room for the box's frame, margins and buttons besides the text.
    const int beside = 8 * metrics.lineSpacing();
    return textHeight(text, metrics) + beside > int(roomOf(over).height() * kScreenShare);
}

LongMessageBox::LongMessageBox(QMessageBox::Icon icon, const QString &caption, const QString &text, bool question,
                               QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    heading = new QLabel(firstBreak < 0 ? QString() : text.left(firstBreak), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setWordWrap(true);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->setVisible(firstBreak >= 0);
    body = new PlainTextBox(firstBreak < 0 ? text : text.mid(firstBreak + 1), this);
    body->setObjectName(QStringLiteral("body"));
    body->setReadOnly(true);

    auto *iconLabel = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    if (icon == QMessageBox::Warning)
        pixmap = QStyle::SP_MessageBoxWarning;
    else if (icon == QMessageBox::Critical)
        pixmap = QStyle::SP_MessageBoxCritical;
    else if (icon == QMessageBox::Question)
        pixmap = QStyle::SP_MessageBoxQuestion;
    iconLabel->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(iconSize, iconSize));

    auto *buttons = new QDialogButtonBox(this);
    // The standard buttons, in the program's words: they carry the style's icons as the other
    // boxes' do.
    btnOk = buttons->addButton(QDialogButtonBox::Ok);
    btnOk->setText(QStringLiteral("确定"));
    btnOk->setDefault(true);
    if (question) {
        btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
        btnCancel->setText(QStringLiteral("取消"));
        connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    connect(btnOk, &QPushButton::clicked, this, [this] {
        m_okPressed = true;
        accept();
    });
    // Escape and the close box: Cancel for a question, OK for any other box.
    connect(this, &QDialog::rejected, this, [this, question] { m_okPressed = !question; });

    auto *grid = new QGridLayout(this);
    grid->addWidget(iconLabel, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(heading, 0, 1);
    grid->addWidget(body, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
    grid->setRowStretch(1, 1);

    // As wide as the longest line, as tall as the text, neither beyond the screen's room.
    const QRect room = roomOf(parent);
    const QFontMetrics metrics(body->font());
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int chrome = iconSize + body->verticalScrollBar()->sizeHint().width() + 6 * metrics.averageCharWidth();
    const int width = std::clamp(widest + chrome, kTextWidth, int(room.width() * kScreenShare));
    const int height = std::min(int(room.height() * kScreenShare),
                                textHeight(text, metrics) + 8 * metrics.lineSpacing());
    resize(width, height);
    btnOk->setFocus();
}
