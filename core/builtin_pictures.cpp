/*
 * Paints the login, about and main window pictures from shared helpers for the gradient band, the
 * soft circles and the carton emblem. The login picture is made in two stages: a background
 * without text, which a worker thread may paint ahead, and the texts that login() adds on the
 * calling thread. The future g_preparedLogin joins the stages: PrepareLogin() fills it and login()
 * empties it. No lock guards that future, so both functions have to be called from the same
 * thread.
 */
#include "builtin_pictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <future>

namespace {

const QColor kDeepBlue(0x15, 0x3f, 0x75);
const QColor kBlue(0x2c, 0x73, 0xb9);
const QColor kGold(0xf2, 0xb6, 0x3c);

QFont titleFont(qreal pixelSize, bool bold = true)
{
    QFont f(QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                        QStringLiteral("sans-serif")});
    // Sized in pixels, not points, so that the text keeps its proportion to the fixed-size
    // pictures whatever the screen's resolution.
    f.setPixelSize(qRound(pixelSize));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The largest font up to maxSize in which the text fits the width.
QFont fittingFont(const QString &text, qreal maxSize, qreal width)
{
    qreal size = maxSize;
    QFont f = titleFont(size);
    // Goes down one pixel at a time and stops at 10, so a very long title can still come out wider
    // than the area.
    while (size > 10 && QFontMetricsF(f).horizontalAdvance(text) > width) {
        size -= 1;
        f = titleFont(size);
    }
    return f;
}

// An archive carton with papers standing out of it.
void paintEmblem(QPainter &p, const QRectF &r, const QColor &body, const QColor &paper)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Every measure below is a fraction of the rectangle, so the same drawing serves the 92 × 100
    // login emblem and the 300 × 320 one of the background.
    const qreal w = r.width();
    const qreal h = r.height();

    // Papers behind the lid.
    p.setPen(QPen(body.darker(115), w * 0.012));
    p.setBrush(paper);
    // Three sheets fan out, centred at 0.30, 0.47 and 0.64 of the width and turned by -9, 0 and 9
    // degrees. They have to be painted before the carton: the upright sheet ends at 0.48 of the
    // height, and the lid, covering 0.36 to 0.51, hides its lower edge.
    for (int i = 0; i < 3; ++i) {
        p.save();
        // Moving the origin before rotating turns each sheet about its own point; the other way
        // round it would swing about the picture's corner. The inner save and restore keep one
        // sheet's transform from adding to the next.
        p.translate(r.left() + w * (0.30 + 0.17 * i), r.top() + h * 0.42);
        p.rotate(-9 + 9 * i);
        p.drawRoundedRect(QRectF(-w * 0.13, -h * 0.36, w * 0.26, h * 0.42), w * 0.02, w * 0.02);
        p.setPen(QPen(body.lighter(140), w * 0.014));
        for (int line = 0; line < 3; ++line)
            p.drawLine(QPointF(-w * 0.08, -h * (0.27 - 0.07 * line)), QPointF(w * 0.08, -h * (0.27 - 0.07 * line)));
        p.setPen(QPen(body.darker(115), w * 0.012));
        p.restore();
    }

    // The carton and its lid.
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, body.lighter(118));
    shade.setColorAt(1, body);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(r.left() + w * 0.08, r.top() + h * 0.42, w * 0.84, h * 0.56), w * 0.05, w * 0.05);
    p.setBrush(body.darker(112));
    p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.36, w, h * 0.15), w * 0.04, w * 0.04);

    // The label with its pull hole.
    p.setBrush(paper);
    const QRectF label(r.left() + w * 0.32, r.top() + h * 0.60, w * 0.36, h * 0.20);
    p.drawRoundedRect(label, w * 0.025, w * 0.025);
    p.setBrush(body.darker(125));
    p.drawRoundedRect(QRectF(label.left() + label.width() * 0.25, label.top() + label.height() * 0.55,
                             label.width() * 0.5, label.height() * 0.22),
                      w * 0.02, w * 0.02);
    p.restore();
}

// Centres and radii are fractions of the area, and the radius uses the width alone so that the
// circles stay round. Alpha is the opacity at a circle's centre, fading to nothing at its rim. The
// centres lie near or past the edges, so the picture cuts the circles off.
void paintSoftCircles(QPainter &p, const QRectF &area, int alpha)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const struct { qreal x, y, r; } circles[] = {{0.92, 0.10, 0.32}, {0.78, 0.95, 0.22}, {0.05, 1.05, 0.18}};
    for (const auto &c : circles) {
        const QPointF centre(area.left() + area.width() * c.x, area.top() + area.height() * c.y);
        const qreal radius = area.width() * c.r;
        QRadialGradient g(centre, radius);
        g.setColorAt(0, QColor(255, 255, 255, alpha));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(g);
        p.drawEllipse(centre, radius, radius);
    }
    p.restore();
}

QImage blueBand(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, kDeepBlue);
    g.setColorAt(1, kBlue);
    p.fillRect(image.rect(), g);
    paintSoftCircles(p, image.rect(), 46);
    return image;
}

constexpr int kLoginBandHeight = 172;

QRectF loginTextArea()
{
    // Starts at 146, right of the emblem, which ends at 34 + 92 = 126, and is 500 - 146 - 24 = 330
    // wide.
    return QRectF(146, 42, BuiltinPictures::kDialogWidth - 146 - 24, 96);
}

// The login picture without its texts: no fonts needed.
QImage loginBackground()
{
    using BuiltinPictures::kDialogHeight;
    using BuiltinPictures::kDialogWidth;
    // A new QImage holds undefined pixels, so the band (rows 0 to 171) and the light part (172 to
    // 309) must cover it completely between them.
    QImage image(kDialogWidth, kDialogHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The light lower part, where the boxes and buttons lie.
    QLinearGradient lower(0, kLoginBandHeight, 0, kDialogHeight);
    lower.setColorAt(0, QColor(0xf7, 0xf9, 0xfc));
    lower.setColorAt(1, QColor(0xe6, 0xed, 0xf6));
    p.fillRect(QRect(0, kLoginBandHeight, kDialogWidth, kDialogHeight - kLoginBandHeight), lower);

    p.drawImage(0, 0, blueBand(kDialogWidth, kLoginBandHeight));
    // Painted after the lower part, whose top three rows it covers.
    p.fillRect(QRect(0, kLoginBandHeight, kDialogWidth, 3), kGold);

    paintEmblem(p, QRectF(34, 38, 92, 100), QColor(0xd9, 0x9a, 0x3c), QColor(0xfb, 0xfb, 0xf7));
    return image;
}

// The login picture's background, started on another thread by PrepareLogin.
std::future<QImage> g_preparedLogin;

} // namespace

namespace BuiltinPictures {

// get() waits for a painting still under way and leaves the future invalid, so a prepared
// background is used once. Without one, or when it came back null, the background is painted here,
// and the result is the same, only later.
QImage login(const QString &title)
{
    QImage image;
    if (g_preparedLogin.valid())
        image = g_preparedLogin.get();
    if (image.isNull())
        image = loginBackground();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF textArea = loginTextArea();
    p.setPen(Qt::white);
    p.setFont(fittingFont(title, 26, textArea.width()));
    p.drawText(QRectF(textArea.left(), textArea.top(), textArea.width(), 50), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    p.setPen(QColor(0xcf, 0xe2, 0xf6));
    QFont sub = titleFont(15, false);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(sub);
    p.drawText(QRectF(textArea.left(), textArea.top() + 56, textArea.width(), 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("用户登录"));
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // At 42 + 52 = 94 the line runs between the title's box, which ends at 92, and the subtitle's,
    // which starts at 98.
    p.drawLine(QPointF(textArea.left(), textArea.top() + 52), QPointF(textArea.right(), textArea.top() + 52));
    return image;
}

std::future<QImage> PaintLogin(const QString &title)
{
    // Deferred means that nothing runs until get() or wait(); wait_for() only reports the deferred
    // state. The title is captured by copy because the caller's string may be gone by then.
    return std::async(std::launch::deferred, [title] { return login(title); });
}

void PrepareLogin()
{
    // A valid future is a painting not yet taken, running or finished. Replacing it would first
    // wait for that painting and then throw it away.
    if (g_preparedLogin.valid())
        return;
    // No text on it: painting it needs no fonts and may run beside the GUI thread.
    g_preparedLogin = std::async(std::launch::async, loginBackground);
}

void LoadLoginFonts(const QString &windowFamily, int windowPointSize)
{
    // Fonts need a QGuiApplication. The cast also gives null when there is no application object
    // at all.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Measuring is enough to load a font; nothing is drawn.
    const QString text = QStringLiteral("用户登录");
    QFont font = QGuiApplication::font();
    font.setFamily(windowFamily);
    font.setPointSize(windowPointSize);
    QFontMetricsF(font).boundingRect(text);
    // These two fonts must match the ones login() asks for, or the first paint loads fonts after
    // all. A title too long for 26 pixels still uses smaller sizes that are not loaded here.
    QFontMetricsF(titleFont(26)).boundingRect(text);
    QFontMetricsF(titleFont(15, false)).boundingRect(text);
}

QImage about(const QString &title)
{
    QImage image = blueBand(kDialogWidth, kDialogHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Centred: 200 + 100 / 2 is half of the width of 500. The gold rule below is centred the same
    // way, from 190 to 310.
    paintEmblem(p, QRectF(200, 42, 100, 108), QColor(0xd9, 0x9a, 0x3c), QColor(0xfb, 0xfb, 0xf7));
    p.setPen(Qt::white);
    p.setFont(fittingFont(title, 28, kDialogWidth - 60));
    p.drawText(QRectF(30, 168, kDialogWidth - 60, 50), Qt::AlignCenter, title);
    p.fillRect(QRectF(kDialogWidth / 2.0 - 60, 226, 120, 3), kGold);
    return image;
}

QImage background()
{
    const int width = 1600;
    const int height = 900;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width * 0.4, height);
    g.setColorAt(0, QColor(0xd3, 0xe2, 0xf3));
    g.setColorAt(0.55, QColor(0xee, 0xf4, 0xfa));
    g.setColorAt(1, QColor(0xfa, 0xfc, 0xfe));
    p.fillRect(image.rect(), g);

    // Broad waves across the lower part.
    for (int i = 0; i < 3; ++i) {
        // The waves start at heights 630, 702 and 774 with alpha 18, 26 and 34. Each is closed
        // along the bottom edge, so they overlap and the blue deepens downwards.
        QPainterPath wave;
        const qreal base = height * (0.70 + 0.08 * i);
        wave.moveTo(0, base);
        wave.cubicTo(width * 0.30, base - 120 + 30 * i, width * 0.60, base + 110 - 20 * i, width, base - 40);
        wave.lineTo(width, height);
        wave.lineTo(0, height);
        wave.closeSubpath();
        p.fillPath(wave, QColor(0x2c, 0x73, 0xb9, 18 + 8 * i));
    }
    paintSoftCircles(p, image.rect(), 120);

    // A faint carton in the lower right.
    p.setOpacity(0.10);
    paintEmblem(p, QRectF(width * 0.74, height * 0.40, 300, 320), kDeepBlue, QColor(0xff, 0xff, 0xff));
    return image;
}

} // namespace BuiltinPictures
