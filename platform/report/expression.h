#pragma once

#include <QString>
#include <vector>

namespace report {

// A text with placeholders, parsed once: "第 [PAGE] 页", "[T.AS50]", "[T.AD01|yyyyMMdd]",
// "[SUM(T.AI03)]", "[COUNT(TB)]", "[AC01NAME]". What follows "|" formats the value: a date
// format for dates, "0.00" for numbers with two decimals. "[[" is a literal "[".
struct Segment {
    enum class Kind { Literal, Field, Name, Page, TotalPages, Line, Date, Sum, Count, Bad };
    Kind kind = Kind::Literal;
    QString text;   // literal text, the name, or the placeholder as written (messages)
    QString alias;  // fields, sums and counts
    QString field;
    QString format;
};

struct ParsedText {
    std::vector<Segment> segments;
    bool hasTotalPages = false;
    bool isLiteral() const { return segments.empty() || (segments.size() == 1 && segments[0].kind == Segment::Kind::Literal); }
};

ParsedText parseText(const QString &text);

// The longest a placeholder may be between its brackets. Real ones are far shorter (a field
// with a format, "[TA.AD01|yyyy年M月d日]"; "[TOTALPAGES]"; a template's own variable), and a
// longer one names nothing: printed as written, in red and wrapped in its box, it would cost
// the layout time growing with the square of its length on every row. Templates holding one
// are refused when read.
constexpr int kMaxPlaceholderLength = 64;

} // namespace report
