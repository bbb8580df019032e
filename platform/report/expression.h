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

} // namespace report
