/*
 * Restores chosen properties of a window and its child objects from one section of an INI file
 * when the window is shown, and writes them back when it closes. An event filter drives this,
 * except that a dialog saves on its finished() signal. Values pass through two pairs of functions,
 * valueText() and textValue() for the type, escapeValue() and unescapeValue() for the line; each
 * pair has to stay in step or stored values stop loading. save() reads the file again and replaces
 * only its own section. m_readSinceWrite marks a restore with no successful save after it, for
 * which the destructor saves once more.
 */
#include "formstate/form_state_storage.h"

#include "shell/regular_file.h"
#include "shell/shell.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QRect>
#include <QSaveFile>
#include <QScreen>
#include <QTime>
#include <QWidget>

#include <cerrno>
#include <optional>

#include <unistd.h>

namespace {

// For a top-level window this name bypasses the property system, because its stored text can also
// carry the maximised or full-screen state.
const char kWindowGeometry[] = "geometry";

// ---- the INI file: lines of bytes, only this storage's section is decoded ----

QList<QByteArray> splitLines(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    // A carriage return stays at the end of its line: save() tells the file's line ending by it,
    // and trimming removes it from values.
    QList<QByteArray> lines = data.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast(); // the file's closing line break
    return lines;
}

// The section name when the line is a section header.
std::optional<QString> sectionHeader(QByteArray line, bool firstLine)
{
    // Left in place, a byte order mark would hide the `[` of a header on the first line.
    if (firstLine && line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    line = line.trimmed();
    if (!line.startsWith('['))
        return std::nullopt;
    const qsizetype close = line.indexOf(']');
    if (close < 0)
        return std::nullopt;
    // Text after the closing bracket is ignored and blanks inside are trimmed, so "[ Main ] x"
    // names the section Main.
    return QString::fromUtf8(line.mid(1, close - 1)).trimmed();
}

// Tells whether readSection() would find the key again, as it trims keys, cuts the line at the
// first `=` and takes lines that start like a header or comment for just that. save() leaves out a
// property whose key fails here.
bool isUsableKey(const QString &key)
{
    if (key.isEmpty() || key.trimmed() != key)
        return false;
    if (key.startsWith(u'[') || key.startsWith(u';') || key.startsWith(u'#'))
        return false;
    for (QChar c : key) {
        if (c == u'=' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// Values are one line: backslash, line breaks, tabs and other control characters are
// escaped; a value with blanks at either end, or wrapped in double quotes itself, is
// written in double quotes.
QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // Two hex digits are enough for these codes, as they all lie below 0x80: U+0001
            // becomes \x01.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    // Reading trims the value and takes off one pair of quotes, so a value that this would change
    // gets a pair of its own: a text that is already "a" with its quotes is written as ""a"".
    const bool quoted = out.size() >= 2 && out.startsWith(u'"') && out.endsWith(u'"');
    if (out.trimmed() != out || quoted)
        out = u'"' + out + u'"';
    return out;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Undoes escapeValue(). An unknown, cut-off or malformed escape fails the whole value, so
// restore() skips it and doesn't set a damaged text. Quotes inside need no escape, since only the
// outermost pair is taken off.
std::optional<QString> unescapeValue(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= text.size())
            return std::nullopt;
        switch (text.at(i).unicode()) {
        case '\\': out += u'\\'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'x': {
            const QString hex = text.mid(i + 1, 2);
            // toUInt() would also accept a sign or a blank, so both characters are tested first.
            if (hex.size() != 2 || !isHexDigit(hex.at(0)) || !isHexDigit(hex.at(1)))
                return std::nullopt;
            out += QChar(char16_t(hex.toUInt(nullptr, 16)));
            // Leaves `i` on the second digit; the loop's own step moves on from there.
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Opens an existing layout file; otherwise `error` says why not, in Chinese. Only a regular
// file is read: a pipe or a device under the name would hold the window up.
bool openForReading(QFile &file, QString *error)
{
    const Shell::RegularFile opened = Shell::openRegularFile(file.fileName());
    switch (opened.refusal) {
    case Shell::RegularFile::Refusal::None:
        break;
    case Shell::RegularFile::Refusal::CannotOpen:
        *error = Shell::errorText(opened.error);
        return false;
    case Shell::RegularFile::Refusal::Folder:
        *error = Shell::errorText(EISDIR);
        return false;
    case Shell::RegularFile::Refusal::NotRegular:
        *error = QStringLiteral("这不是普通文件");
        return false;
    }
    // The descriptor that was checked is the one read, and the name is not opened a second time.
    // Once this succeeds, AutoCloseHandle makes the QFile close the descriptor.
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        *error = Shell::errorText(EIO);
        return false;
    }
    return true;
}

// ---- property values as text ----

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Takes exactly `count` integers, with blanks around them allowed. A missing, extra or non-numeric
// part fails the whole text, so no half-read rectangle or size is used.
std::optional<QList<int>> parseInts(const QString &text, qsizetype count)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != count)
        return std::nullopt;
    QList<int> values;
    for (const QString &part : parts) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        values << v;
    }
    return values;
}

bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isUnsignedType(int id)
{
    return id == QMetaType::UInt || id == QMetaType::ULongLong || id == QMetaType::ULong
           || id == QMetaType::UShort || id == QMetaType::UChar;
}

std::optional<QString> enumText(const QMetaEnum &e, const QVariant &value)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Names are stored in place of numbers, so an entry keeps its meaning when enumerators are
    // renumbered. valueToKey() gives null for a value without a name, which makes the array empty
    // and leads to the number below.
    const QByteArray keys = e.isFlag() ? e.valueToKeys(v) : QByteArray(e.valueToKey(v));
    if (keys.isEmpty())
        return QString::number(v);
    return QString::fromLatin1(keys);
}

std::optional<QVariant> enumValue(const QMetaEnum &e, const QString &text)
{
    bool ok = false;
    // An enumerator's name can't start with a digit or a sign, so a text that parses as a number
    // can't be a name and is taken as the value itself.
    int v = text.toInt(&ok);
    if (!ok)
        v = e.isFlag() ? e.keysToValue(text.toLatin1().constData(), &ok)
                       : e.keyToValue(text.toLatin1().constData(), &ok);
    if (!ok)
        return std::nullopt;
    return QVariant(v);
}

// Returns nothing for a type whose text textValue() could not turn back into the value; save()
// then writes no line for that property.
std::optional<QString> valueText(const QVariant &value, const QMetaProperty &meta)
{
    // Enumerations go by the property's declaration, as a value held as a plain int would
    // otherwise be stored as a bare number.
    if (meta.isValid() && meta.isEnumType())
        return enumText(meta.enumerator(), value);
    const int id = value.metaType().id();
    if (isIntegerType(id))
        return isUnsignedType(id) ? QString::number(value.toULongLong())
                                  : QString::number(value.toLongLong());
    switch (id) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double. A float is widened first, so 0.1f
        // is stored as 0.10000000149011612 and still narrows to the same float.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QColor: {
        const QColor c = value.value<QColor>();
        // An invalid colour becomes an empty text, which textValue() turns back into an invalid
        // colour. The alpha part is written only for colours that are not opaque.
        if (!c.isValid())
            return QString();
        return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
    }
    case QMetaType::QFont:
        return value.value<QFont>().toString();
    case QMetaType::QRect:
        return rectText(value.toRect());
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("%1,%2").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    }
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return std::nullopt; // text conversion would keep one element at most
    default:
        break;
    }
    // Both directions must exist: a type that turns into text but can't be made from it would be
    // saved and then never load.
    if (value.canConvert<QString>() && QVariant(QString()).canConvert(value.metaType()))
        return value.toString();
    return std::nullopt;
}

// The reverse of valueText(), chosen by the type the property wants. When nothing is returned,
// restore() leaves the property as it is.
std::optional<QVariant> textValue(const QString &text, QMetaType type, const QMetaProperty &meta)
{
    if (meta.isValid() && meta.isEnumType())
        return enumValue(meta.enumerator(), text);
    const int id = type.id();
    if (isIntegerType(id)) {
        bool ok = false;
        QVariant parsed;
        if (isUnsignedType(id))
            parsed = text.toULongLong(&ok);
        else
            parsed = text.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        QVariant converted = parsed;
        // A narrowing conversion can report success with a changed value, so the result is
        // compared with the parsed number as text: 70000 for a short does not come back as 70000
        // and is refused.
        if (!converted.convert(type) || QVariant(converted).toString() != parsed.toString())
            return std::nullopt; // out of the type's range
        return converted;
    }
    switch (id) {
    case QMetaType::Bool: {
        const QString t = text.toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return QVariant(true);
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return QVariant(false);
        return std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        QVariant v(d);
        v.convert(type);
        return v;
    }
    case QMetaType::QString:
        return QVariant(text);
    case QMetaType::QByteArray: {
        // Strict decoding fails on a stray character; the lenient form would skip it and yield
        // other bytes than were stored.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    case QMetaType::QColor: {
        if (text.isEmpty())
            return QVariant(QColor());
        const QColor c = QColor::fromString(text);
        if (!c.isValid())
            return std::nullopt;
        return QVariant(c);
    }
    case QMetaType::QFont: {
        QFont f;
        if (text.isEmpty() || !f.fromString(text))
            return std::nullopt;
        return QVariant(f);
    }
    case QMetaType::QRect: {
        const auto v = parseInts(text, 4);
        if (!v)
            return std::nullopt;
        return QVariant(QRect(v->at(0), v->at(1), v->at(2), v->at(3)));
    }
    case QMetaType::QSize: {
        const auto v = parseInts(text, 2);
        if (!v)
            return std::nullopt;
        return QVariant(QSize(v->at(0), v->at(1)));
    }
    case QMetaType::QPoint: {
        const auto v = parseInts(text, 2);
        if (!v)
            return std::nullopt;
        return QVariant(QPoint(v->at(0), v->at(1)));
    }
    case QMetaType::QDate: {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        // An invalid date is stored as an empty text, so empty is accepted and gives an invalid
        // date again, while any other text has to parse. Times and date-times follow the same
        // rule.
        if (!d.isValid() && !text.isEmpty())
            return std::nullopt;
        return QVariant(d);
    }
    case QMetaType::QTime: {
        const QTime t = QTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid() && !text.isEmpty())
            return std::nullopt;
        return QVariant(t);
    }
    case QMetaType::QDateTime: {
        const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid() && !text.isEmpty())
            return std::nullopt;
        return QVariant(t);
    }
    default:
        break;
    }
    // Counterpart of the last step in valueText(): types without a case of their own rely on Qt's
    // conversion from a string.
    QVariant v(text);
    if (!v.convert(type))
        return std::nullopt;
    return v;
}

// ---- the window's geometry and maximised or full-screen state ----

QString windowGeometryText(const QWidget *window)
{
    // The normal geometry is the rectangle the window returns to from maximised or full screen, so
    // it is stored beside the state. When it is not valid, the current geometry takes its place.
    QRect normal = window->normalGeometry();
    if (!normal.isValid())
        normal = window->geometry();
    QString text = rectText(normal);
    const Qt::WindowStates state = window->windowState();
    // Both flags can be set at once but one word is stored, so full screen goes first.
    if (state & Qt::WindowFullScreen)
        text += QLatin1String(",fullscreen");
    else if (state & Qt::WindowMaximized)
        text += QLatin1String(",maximized");
    return text;
}

// Accepts "x,y,width,height" with an optional fifth word: maximized, fullscreen or normal. The
// text is checked completely before the window is touched, so a refused one changes nothing.
bool applyWindowGeometry(QWidget *window, const QString &text)
{
    QStringList parts = text.split(u',');
    Qt::WindowStates extra;
    if (parts.size() == 5) {
        const QString word = parts.takeLast().trimmed();
        if (word == QLatin1String("maximized"))
            extra = Qt::WindowMaximized;
        else if (word == QLatin1String("fullscreen"))
            extra = Qt::WindowFullScreen;
        else if (word != QLatin1String("normal"))
            return false;
    }
    const auto v = parseInts(parts.join(u','), 4);
    if (!v)
        return false;
    const QRect rect(v->at(0), v->at(1), v->at(2), v->at(3));
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;

    // A rectangle that lies on no screen any more (a screen was removed) is not used; the
    // window keeps its own position and size.
    bool onScreen = false;
    const auto screens = QGuiApplication::screens();
    // Overlapping the usable area of one screen is enough; the rectangle need not lie fully inside
    // it.
    for (const QScreen *screen : screens)
        onScreen = onScreen || screen->availableGeometry().intersects(rect);

    // Only these three flags are cleared; others, such as the active one, are kept.
    const Qt::WindowStates plain =
        window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
    if (window->windowState() != plain)
        window->setWindowState(plain); // the rectangle is the normal geometry
    if (onScreen)
        window->setGeometry(rect);
    // Comes after setGeometry(), so that the rectangle is what the window returns to later. The
    // state is applied even when the rectangle lay on no screen.
    if (extra)
        window->setWindowState(plain | extra);
    return true;
}

} // namespace

FormStateStorage::FormStateStorage(QWidget *window, const QString &iniPath, const QString &section)
    : m_window(window), m_iniPath(iniPath), m_section(section)
{
    Q_ASSERT(window);
    window->installEventFilter(this);
    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        // A dialog that ends through accept(), reject() or done() hides without a close event
        // reaching the window's filters; finished() is the moment its close went ahead.
        m_isDialog = true;
        connect(dialog, &QDialog::finished, this, &FormStateStorage::windowFinished);
    }
}

FormStateStorage::~FormStateStorage()
{
    if (!m_window)
        return;
    // Covers a window that was shown and then destroyed without a close, and one whose last save
    // failed. After a successful save the flag is off and the file is not written again.
    if (m_readSinceWrite)
        save();
    m_window->removeEventFilter(this);
}

void FormStateStorage::addProperty(const QString &objectPath, const QString &propertyName)
{
    // A repeated pair is ignored. The order of first adding is the order in which restore() sets
    // the properties and save() writes their lines.
    for (const Property &p : std::as_const(m_properties)) {
        if (p.objectPath == objectPath && p.propertyName == propertyName)
            return;
    }
    m_properties.append({objectPath, propertyName});
}

QString FormStateStorage::keyOf(const Property &property)
{
    // The window's own properties have an empty path and no prefix: `geometry`, as against
    // `panel/list.width` for a child.
    if (property.objectPath.isEmpty())
        return property.propertyName;
    return property.objectPath + u'.' + property.propertyName;
}

QObject *FormStateStorage::findObject(const QString &path) const
{
    if (!m_window)
        return nullptr;
    QObject *object = m_window;
    if (path.isEmpty())
        return object;
    const QStringList names = path.split(u'/');
    for (const QString &name : names) {
        // A doubled, leading or trailing slash makes an empty name, and the path then finds
        // nothing.
        if (name.isEmpty())
            return nullptr;
        // findChild() searches the whole subtree, so a path may leave levels out: "a/b" finds b at
        // any depth under a.
        object = object->findChild<QObject *>(name);
        if (!object)
            return nullptr;
    }
    return object;
}

QHash<QString, QString> FormStateStorage::readSection(bool *found, QString *error) const
{
    *found = false;
    QHash<QString, QString> values;
    if (m_iniPath.isEmpty() || !QFileInfo::exists(m_iniPath))
        return values; // no file yet: the design values stay
    QFile file(m_iniPath);
    if (!openForReading(file, error))
        return values;
    const QList<QByteArray> lines = splitLines(file.readAll());
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        // The section may occur more than once; each header sets the flag anew, and the entries of
        // all its parts are collected.
        if (const auto header = sectionHeader(line, i == 0)) {
            inSection = (*header == m_section);
            *found = *found || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const QString text = QString::fromUtf8(line);
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        // The first `=` ends the key, so a value may contain more of them. The value is kept raw
        // here; unescapeValue() trims and decodes it later.
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = text.left(eq).trimmed();
        // The first entry of a repeated key wins, also across repeated sections.
        if (!values.contains(key))
            values.insert(key, text.mid(eq + 1));
    }
    return values;
}

// Sets the listed properties in turn. An entry that is missing or malformed, or whose object or
// property isn't there, is passed over without stopping the rest.
int FormStateStorage::restore()
{
    bool found = false;
    QString error;
    const QHash<QString, QString> stored = readSection(&found, &error);
    // Set after a failed read too: save() does its own check and won't replace a file it can't
    // read.
    m_readSinceWrite = true;
    if (!error.isEmpty())
        emit readFailed(m_iniPath, error);
    int restored = 0;
    for (const Property &p : std::as_const(m_properties)) {
        const auto raw = stored.constFind(keyOf(p));
        if (raw == stored.constEnd())
            continue;
        const std::optional<QString> text = unescapeValue(*raw);
        QObject *object = findObject(p.objectPath);
        if (!text || !object)
            continue;
        // When the watched widget is embedded in another, isWindow() is false and its geometry is
        // treated as an ordinary QRect property.
        if (object == m_window && m_window->isWindow() && p.propertyName == QLatin1String(kWindowGeometry)) {
            restored += applyWindowGeometry(m_window, *text) ? 1 : 0;
            continue;
        }
        const QByteArray name = p.propertyName.toLatin1();
        const QVariant current = object->property(name.constData());
        if (!current.isValid())
            continue;
        const QMetaObject *mo = object->metaObject();
        const int index = mo->indexOfProperty(name.constData());
        // A dynamic property is known to property() but not to the meta-object, so `meta` stays
        // invalid and the type comes from the current value.
        const QMetaProperty meta = index >= 0 ? mo->property(index) : QMetaProperty();
        const QMetaType type = meta.isValid() ? meta.metaType() : current.metaType();
        const std::optional<QVariant> value = textValue(*text, type, meta);
        // setProperty() returns false for a dynamic property even though it stores the value, so
        // those are set but not counted.
        if (value && object->setProperty(name.constData(), *value))
            ++restored;
    }
    return restored;
}

// Collects the property lines, merges them with the file's present content, then replaces the
// file. Nothing under the file's name changes before commit(), so a failure on the way leaves the
// old content. A missing window, path or section gives false without a signal; file errors also
// emit writeFailed().
bool FormStateStorage::save()
{
    if (!m_window || m_iniPath.isEmpty() || m_section.isEmpty())
        return false;

    QList<QByteArray> block;
    block << '[' + m_section.toUtf8() + ']';
    for (const Property &p : std::as_const(m_properties)) {
        const QString key = keyOf(p);
        QObject *object = findObject(p.objectPath);
        // The section is rebuilt from the list alone, so a property skipped here also loses the
        // line it had in the file.
        if (!object || !isUsableKey(key))
            continue;
        std::optional<QString> text;
        // Has to match the condition in restore(): this text may carry a fifth word, which the
        // plain QRect parsing refuses.
        if (object == m_window && m_window->isWindow() && p.propertyName == QLatin1String(kWindowGeometry)) {
            text = windowGeometryText(m_window);
        } else {
            const QByteArray name = p.propertyName.toLatin1();
            const QVariant value = object->property(name.constData());
            if (!value.isValid())
                continue;
            const QMetaObject *mo = object->metaObject();
            const int index = mo->indexOfProperty(name.constData());
            text = valueText(value, index >= 0 ? mo->property(index) : QMetaProperty());
        }
        if (text)
            block << (key + u'=' + escapeValue(*text)).toUtf8();
    }

    QByteArray existing;
    QFile in(m_iniPath);
    if (QFileInfo::exists(m_iniPath)) {
        QString error;
        if (!openForReading(in, &error)) {
            emit writeFailed(m_iniPath, error);
            return false; // never replace a file that could not be read
        }
        existing = in.readAll();
        in.close();
    }
    const QList<QByteArray> lines = splitLines(existing);
    // The first line decides for the whole file. Each line's own carriage return is taken off
    // before writing, so mixed endings become uniform.
    const QByteArray eol = (!lines.isEmpty() && lines.first().endsWith('\r')) ? "\r\n" : "\n";

    QList<QByteArray> out;
    bool written = false;
    bool skipping = false;
    // With the sections A, Main and B and Main as ours, A is copied, the new block goes in at
    // Main's header, Main's old lines are dropped, comments included, and B follows after a blank
    // line. A second Main section further down is dropped too.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (const auto header = sectionHeader(line, i == 0)) {
            const bool ours = (*header == m_section);
            if (ours && !written) {
                out << block;
                written = true;
            } else if (!ours && skipping) {
                // The blank line that stood here was dropped with the old entries, so repeated
                // saves don't add up blank lines.
                out << QByteArray(); // a blank line between the new section and the next
            }
            skipping = ours;
            if (ours)
                continue;
        }
        if (!skipping)
            out << line;
    }
    // The section is new to the file and goes to its end, after a blank line unless one is there
    // already.
    if (!written) {
        if (!out.isEmpty() && !out.last().trimmed().isEmpty())
            out << QByteArray();
        out << block;
    }

    // QSaveFile writes to a temporary file and puts it in place in commit(), which also fails when
    // an earlier write() did. That is why the write results below are not looked at.
    QSaveFile file(m_iniPath);
    // Cleared so that a code left by an earlier call isn't reported as the reason; if none is set,
    // EIO is.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        emit writeFailed(m_iniPath, Shell::errorText(errno ? errno : EIO));
        return false;
    }
    for (QByteArray line : std::as_const(out)) {
        if (line.endsWith('\r'))
            line.chop(1);
        file.write(line + eol);
    }
    errno = 0;
    if (!file.commit()) {
        emit writeFailed(m_iniPath, Shell::errorText(errno ? errno : EIO));
        return false;
    }
    // Reached only after a completed write, so a failed one leaves the flag for the destructor.
    m_readSinceWrite = false;
    return true;
}

// Only watches: false lets the event go on to the window in each case. Hiding a window and showing
// it again restores it from the file again.
bool FormStateStorage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Sent by show() before the widget's own showEvent; a window coming back from
        // being minimised gets a spontaneous one, which is no new showing.
        if (!event->spontaneous())
            restore();
        break;
    case QEvent::Close:
        if (!m_isDialog) {
            // The window's closeEvent has not run yet. When it accepts, the window hides
            // within the same call; a refused close leaves the request to lapse.
            m_closeRequested = true;
            // Runs with the next queued calls, so a later plain hide() isn't taken for the end of
            // this close. With `this` as context, the call is dropped if the storage is destroyed
            // first.
            QMetaObject::invokeMethod(this, [this] { m_closeRequested = false; }, Qt::QueuedConnection);
        }
        break;
    case QEvent::Hide:
        // A hide without a close request saves nothing here; m_readSinceWrite stays as it is, and
        // the destructor acts on it.
        if (m_closeRequested && !event->spontaneous()) {
            m_closeRequested = false;
            save();
        }
        break;
    default:
        break;
    }
    return false;
}

// finished() comes for accepted and rejected dialogs alike, so a cancelled dialog keeps its layout
// too.
void FormStateStorage::windowFinished()
{
    save();
}
