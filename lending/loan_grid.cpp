/*
 * Sets up the columns of the lending grids and copies the opener's look onto them. Columns are
 * added first; the date widths are fitted afterwards, and again after a change of look, because
 * they depend on the grid's font.
 */
#include "loan_grid.h"

#include "core/win_color.h"
#include "widgets/dbgrid.h"

#include <QFontMetrics>

void AddLoanColumns(DbGrid *grid, const QString &stateField, const QString &lentName, const QString &aimTitle)
{
    struct Column {
        const char *field;
        QString title;
        int width;
    };
    const Column columns[] = {
        {"SUSER", QStringLiteral("借阅人"), 128},          {"SAIM", aimTitle, 160},
        {"DSDATE", QStringLiteral("借阅日期"), 80},        {"DEDATE", QStringLiteral("归还日期"), 76},
        {"DSJEDATE", QStringLiteral("实际归还日期"), 90}, {"SREMARK", QStringLiteral("备注"), 114},
    };
    for (const Column &c : columns)
        grid->addColumn(QLatin1String(c.field), c.title, c.width)->setTitleAlignment(Qt::AlignHCenter);
    // The pick entries pair codes with names by position: a stored 1 shows as `lentName`, a stored
    // 2 as returned.
    DbGridColumn *state = grid->addColumn(stateField, QStringLiteral("状态"), 45);
    state->setTitleAlignment(Qt::AlignHCenter);
    state->setPickEntries({QStringLiteral("1"), QStringLiteral("2")}, {lentName, QStringLiteral("归还")});
}

void AddLentColumns(DbGrid *grid, const LoanShape &shape)
{
    const CategoryCache &cache = Globals().Cache[std::size_t(shape.category)];
    const auto &captions = shape.items() ? cache.CaptionsB : cache.Captions;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString name = genericColumnName(shape.level(), i);
        DbGridColumn *column = grid->addColumn(name, captions[std::size_t(i)], 75);
        column->setTitleAlignment(Qt::AlignHCenter);
        // The second letter of a generic name is its type, so a name starting with AI or AF gets a
        // sum and AS01 does not.
        const QChar type = name.at(1);
        if (type == QLatin1Char('I') || type == QLatin1Char('F'))
            column->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    }
}

void FitDateColumns(DbGrid *grid)
{
    // The 12 leaves room around the digits. If the text measures 70, the need is 82: DEDATE grows
    // from 76 to 82, while DSJEDATE at 90 keeps its width.
    const int needed = QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("0000-00-00")) + 12;
    for (DbGridColumn *column : grid->columns()) {
        const QString name = column->fieldName().toUpper();
        const bool loanDate = name == QLatin1String("DSDATE") || name == QLatin1String("DEDATE")
                              || name == QLatin1String("DSJEDATE");
        // The index check keeps out four-letter names that merely have a D in second place.
        const bool genericDate = name.size() == 4 && name.at(1) == QLatin1Char('D')
                                 && genericColumnIndex(name.at(0), name) >= 0;
        if ((loanDate || genericDate) && column->width() < needed)
            column->setWidth(needed);
    }
}

// The order counts: the given colour is set after the copied look so that it wins, and the widths
// are fitted last, to the final font. Without a source grid the last two steps still apply.
void TakeGridLook(DbGrid *grid, const DbGrid *sourceGrid, int selectedRowColor)
{
    if (sourceGrid)
        grid->assignLookFrom(*sourceGrid);
    grid->setSelectedRowColor(fromWinColor(selectedRowColor));
    FitDateColumns(grid);
}
