/*
 * Splits a template text into literal runs and bracketed placeholders, in reading order, and
 * classifies each placeholder by its form. The scanner finds the brackets and hands over what lies
 * between them; calls are tried first, then dotted fields, then single names. A malformed
 * placeholder becomes a Bad segment that keeps its source text, and parsing goes on.
 */
#include "expression.h"

#include <QRegularExpression>

namespace report {

namespace {

bool isName(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
    return re.match(s).hasMatch();
}

Segment placeholder(const QString &inner)
{
    Segment s;
    s.text = u'[' + inner + u']';
    QString expr = inner;
    // Only the first bar separates, so "a.b|x|y" gives the expression "a.b" and the format "x|y".
    const int bar = inner.indexOf(u'|');
    if (bar >= 0) {
        expr = inner.left(bar);
        s.format = inner.mid(bar + 1).trimmed();
    }
    expr = expr.trimmed();
    const QString upper = expr.toUpper();
    static const QRegularExpression call(QStringLiteral("^(SUM|COUNT)\\s*\\(\\s*([^)]*?)\\s*\\)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Must precede the dot test, since SUM(d.amount) contains a dot too. COUNT takes a bare alias,
    // so COUNT(d.amount) is Bad.
    if (const auto m = call.match(expr); m.hasMatch()) {
        const QString arg = m.captured(2);
        if (m.captured(1).toUpper() == u"COUNT") {
            s.kind = isName(arg) ? Segment::Kind::Count : Segment::Kind::Bad;
            s.alias = arg;
            return s;
        }
        const int dot = arg.indexOf(u'.');
        if (dot > 0 && isName(arg.left(dot)) && isName(arg.mid(dot + 1))) {
            s.kind = Segment::Kind::Sum;
            s.alias = arg.left(dot);
            s.field = arg.mid(dot + 1);
        } else {
            s.kind = Segment::Kind::Bad;
        }
        return s;
    }
    const int dot = expr.indexOf(u'.');
    // "a.b.c" is Bad because "b.c" is no name; ".b" skips this branch and fails the name test
    // below.
    if (dot > 0) {
        if (isName(expr.left(dot)) && isName(expr.mid(dot + 1))) {
            s.kind = Segment::Kind::Field;
            s.alias = expr.left(dot);
            s.field = expr.mid(dot + 1);
        } else {
            s.kind = Segment::Kind::Bad;
        }
        return s;
    }
    if (!isName(expr)) {
        s.kind = Segment::Kind::Bad;
        return s;
    }
    // Keywords match in any case, so "Page" can't serve as an ordinary name.
    if (upper == u"PAGE")
        s.kind = Segment::Kind::Page;
    else if (upper == u"TOTALPAGES")
        s.kind = Segment::Kind::TotalPages;
    else if (upper == u"LINE")
        s.kind = Segment::Kind::Line;
    else if (upper == u"DATE")
        s.kind = Segment::Kind::Date;
    else
        s.kind = Segment::Kind::Name;
    s.field = expr;
    return s;
}

} // namespace

ParsedText parseText(const QString &text)
{
    ParsedText p;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            Segment s;
            s.text = literal;
            p.segments.push_back(s);
            literal.clear();
        }
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'[') {
            literal += c;
            continue;
        }
        // A doubled bracket stands for one literal "[": "[[a]" yields the text "[a]".
        if (i + 1 < text.size() && text.at(i + 1) == u'[') {
            literal += u'[';
            ++i;
            continue;
        }
        const int end = text.indexOf(u']', i + 1);
        // Without a closing bracket the rest, "[" included, stays literal.
        if (end < 0) {
            literal += text.mid(i);
            break;
        }
        // The pending literal must go in first to keep the order.
        flush();
        Segment s = placeholder(text.mid(i + 1, end - i - 1));
        p.hasTotalPages = p.hasTotalPages || s.kind == Segment::Kind::TotalPages;
        p.segments.push_back(s);
        i = end;
    }
    flush();
    return p;
}

} // namespace report
