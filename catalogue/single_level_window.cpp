#include "single_level_window.h"

#include <QVBoxLayout>

SingleLevelWindow::SingleLevelWindow(Category category, QWidget *parent) : CategoryWindow(category, parent)
{
    // The record grid over the attachment strip.
    auto *main = static_cast<QVBoxLayout *>(pnlmain->layout());
    spl1 = new PanelSplitter(pnlfj, Qt::Vertical, -1, pnlmain);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setPanelSize(94);
    main->addWidget(spl1);
    main->addWidget(pnlfj);
    main->setStretchFactor(dbgrid1, 1);

    dbgrid1->setOption(DbGrid::EnterAsTab);
    for (DbGridColumn *column : dbgrid1->columns()) {
        const QChar type = column->fieldName().at(1);
        if (type == QLatin1Char('I') || type == QLatin1Char('F') || type == QLatin1Char('D'))
            column->setAlignment(Qt::AlignHCenter);
        if (type == QLatin1Char('F'))
            column->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    }
}

void SingleLevelWindow::afterCatalogueQuery(bool opened)
{
    // The footer shows the sums of the rows found, while the grid shows a footer.
    if (opened && dbgrid1->footerRowCount() > 0) {
        dbgrid1->setProperty("tag", 55);
        dbgrid1->setSumListActive(true);
        dbgrid1->setBlankAreaLines(true); // with the tag 55 the lines go on below the rows
    }
}
