/*
 * Lets the user pair the columns of a spreadsheet with those of a table and starts the import from
 * that choice. The constructor makes a hidden set of controls for each generic column; the first
 * FormShow then reveals and places those the field table lists, loads the sheet and preselects
 * matching columns. One index runs through the control arrays, the captions and m_mapping, so an
 * entry means the same column in each of them. The controls hold the user's choice until "导入" is
 * clicked, when mapping() and volumeMatch() read them for a new ImportRun. The two Show functions
 * at the end run the window modally.
 */
#include "input2.h"

#include "choice_combo.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/class_codes.h"
#include "core/import_services.h"
#include "core/win_color.h"
#include "db/query.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>

namespace {

// Positions of the two shapes (pixels).
struct Geometry {
    // The width without a vertical scroll bar; fitToScreen adds the bar's width when the rows have
    // to scroll.
    int clientWidth;
    int label5Left;
    int comboLeft, comboWidth;
    int arrowLeft;
    int captionLeft, captionWidth;
    int markerLeft;
    int inputLeft, closeLeft;
};
// A row of kRecords runs from left to right without overlap: combo box 30 to 200, arrow 217 to
// 241, caption 262 to 432, marker at 444, all within the width of 477. A wider box means moving
// what stands to its right.
constexpr Geometry kRecords{477, 284, 30, 170, 217, 262, 170, 444, 111, 269};
constexpr Geometry kItems{409, 254, 54, 121, 186, 232, 121, 361, 103, 247};

// The frame's title bar and borders, which the outer heights of the layout include.
constexpr int kFrameHeight = Tfrm_base_form::kFrameHeight;
// The rows scroll below the headers; a row's top in the window is its top in the rows + this.
constexpr int kRowsTop = 18;
// Row i's top, in the rows; the buttons go under n rows at kButtonsTop(n) in the window.
constexpr int rowTop(int i)
{
    // Rows are 22 apart and their boxes 20 high, which leaves 2 between them. Row 0 is at 2 in the
    // rows, thus at 20 in the window; row 3 is at 22 * 3 + 20 - 18 = 68, thus at 86 in the window.
    return 22 * i + 20 - kRowsTop;
}
constexpr int buttonsTop(int rows)
{
    // For 3 rows this gives 91, which is 7 below the last box: that one starts at 64 in the window
    // and ends at 84.
    return 22 * rows + 25;
}
// The client height of n rows: the buttons and a margin under them.
constexpr int clientHeight(int rows)
{
    // The 90 counts the frame as well, so it is taken off here. Setting the window to the result
    // gives the client area, not the outer size.
    return 22 * rows + 90 - kFrameHeight;
}

// The size is in pixels rather than points, because the controls have fixed pixel heights and
// larger text would not fit them at another screen resolution.
QFont songti(int pixels)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// Takes the settings and makes the controls, but reads neither the field table nor the sheet; both
// wait for FormShow. Qry2 is a second query beside the inherited Qry, and both are lent to each
// import run. Without frm_base_dm it gets no connection. buildControls comes last because it uses
// the level, the mode and the field names in m_mapping.
Tfrm_input2::Tfrm_input2(Category category, QChar level, const QString &filePath, const QString &volumeAIID,
                         const QString &mode, QWidget *parent)
    : Tfrm_base_dbform(parent), m_category(category), m_level(level), m_path(filePath), m_volumeAIID(volumeAIID),
      m_mode(mode), m_mapping(MakeImportMapping(level)),
      Qry2(new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this))
{
    setObjectName(QStringLiteral("Tfrm_%1_input2").arg(tableCode()));
    Qry2->setObjectName(QStringLiteral("Qry2"));
    setWindowTitle(level == QLatin1Char('A') ? QStringLiteral("导入-[选择导入项]")
                                             : QStringLiteral("文件记录导入-[选择导入项]"));
    buildControls();
}

Tfrm_input2::~Tfrm_input2() = default;

// Joins the category's prefix and the level, such as N and B to "N_B". The result is also the key
// of the table's rows in s_field, so its form cannot change for the sake of the object name alone.
QString Tfrm_input2::tableCode() const
{
    return QString(categoryPrefix(m_category)) + QLatin1Char('_') + m_level;
}

// Returns a reference into the global cache, not a copy. Levels other than 'A' get the second set
// of captions.
const std::array<QString, kGenericColumnCount> &Tfrm_input2::captions() const
{
    const CategoryCache &cache = Globals().Cache[std::size_t(m_category)];
    return m_level == QLatin1Char('A') ? cache.Captions : cache.CaptionsB;
}

// Makes every control once, whatever the field table will say. The generic rows all start hidden
// at row 0, and FormShow moves the ones it needs, so an index stays tied to its column even though
// the display order differs.
void Tfrm_input2::buildControls()
{
    const Geometry &g = m_level == QLatin1Char('A') ? kRecords : kItems;
    const QFont rowFont = songti(12);
    const QFont headFont = songti(13);
    const auto label = [](QWidget *parent, const QString &name, const QString &text, const QFont &font) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(name);
        l->setFont(font);
        return l;
    };
    Label4 = label(this, QStringLiteral("Label4"), QStringLiteral("EXCEL字段"),
                   m_level == QLatin1Char('A') ? headFont : rowFont);
    Label4->adjustSize();
    Label4->move(70, 2);
    Label5 = label(this, QStringLiteral("Label5"), QStringLiteral("软件字段"),
                   m_level == QLatin1Char('A') ? headFont : rowFont);
    Label5->adjustSize();
    Label5->move(g.label5Left, 2);

    // The rows scroll under the headers when the screen has no room for them all.
    scrRows = new QScrollArea(this);
    scrRows->setObjectName(QStringLiteral("scrRows"));
    scrRows->setFrameShape(QFrame::NoFrame);
    scrRows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area does not size the panel itself; fitToScreen does so from the number of rows.
    scrRows->setWidgetResizable(false);
    scrRows->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    pnlRows = new QWidget;
    pnlRows->setObjectName(QStringLiteral("pnlRows"));
    pnlRows->setAutoFillBackground(false);
    scrRows->setWidget(pnlRows);

    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString field = m_mapping[std::size_t(i)].Field;
        auto *combo = new QComboBox(pnlRows);
        combo->setObjectName(QStringLiteral("dbcb") + field);
        // The user may type a column name as well as pick one. NoInsert keeps typed text out of
        // the list, which matters because FormShow gives one model to all these boxes: an inserted
        // entry would appear in each row.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(8);
        combo->setFont(rowFont);
        combo->setGeometry(g.comboLeft, rowTop(0), g.comboWidth, 20);
        combo->hide();
        dbcb[std::size_t(i)] = combo;

        lblArrow[std::size_t(i)] = label(pnlRows, QStringLiteral("lbl%1A").arg(field), QStringLiteral("--->"), rowFont);
        lblArrow[std::size_t(i)]->setGeometry(g.arrowLeft, rowTop(0) + 2, 24, 12);
        lblArrow[std::size_t(i)]->hide();

        auto *caption = new QLineEdit(pnlRows);
        caption->setObjectName(QStringLiteral("edt") + field);
        caption->setReadOnly(true);
        // Tab passes over the captions, while a click still allows their text to be selected. The
        // button colour as the base marks them as not editable.
        caption->setFocusPolicy(Qt::ClickFocus);
        caption->setFont(rowFont);
        caption->setGeometry(g.captionLeft, rowTop(0), g.captionWidth, 20);
        QPalette p = caption->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        caption->setPalette(p);
        caption->hide();
        edt[std::size_t(i)] = caption;

        lblRequired[std::size_t(i)] = label(pnlRows, QStringLiteral("lbl%1X").arg(field), QStringLiteral("*"), rowFont);
        lblRequired[std::size_t(i)]->setGeometry(g.markerLeft, rowTop(0) + 2, 6, 12);
        lblRequired[std::size_t(i)]->hide();
    }

    // The volume row exists at level 'B' in either mode and is visible only in mode "2". It stands
    // at row 0 with the offsets of kItems written out, so a change to kItems has to be repeated
    // here. FormShow starts the generic rows at 1 when this row is visible.
    if (m_level == QLatin1Char('B')) {
        dbcbExcel = new QComboBox(pnlRows);
        dbcbExcel->setObjectName(QStringLiteral("dbcbExcel"));
        dbcbExcel->setEditable(true);
        dbcbExcel->setInsertPolicy(QComboBox::NoInsert);
        dbcbExcel->setMaxVisibleItems(8);
        dbcbExcel->setFont(rowFont);
        dbcbExcel->setGeometry(54, rowTop(0), 121, 20);
        lblA = label(pnlRows, QStringLiteral("lblA"), QStringLiteral("--->"), rowFont);
        lblA->setGeometry(186, rowTop(0) + 2, 24, 12);
        dbcbA = choice_combo::Make(pnlRows, "dbcbA");
        dbcbA->setFont(rowFont);
        dbcbA->setGeometry(232, rowTop(0), 121, 20);
        lblsb = label(pnlRows, QStringLiteral("lblsb"), QStringLiteral("案卷"), rowFont);
        lblsb->setGeometry(358, rowTop(0) + 2, 24, 12);
        const bool shown = m_mode == QLatin1String("2");
        for (QWidget *w : std::initializer_list<QWidget *>{dbcbExcel, lblA, dbcbA, lblsb})
            w->setVisible(shown);
    }

    btnInput = new QPushButton(QStringLiteral("导入"), this);
    btnInput->setObjectName(QStringLiteral("btnInput"));
    btnInput->setFont(m_level == QLatin1Char('A') ? headFont : rowFont);
    btnInput->setGeometry(g.inputLeft, buttonsTop(0), 75, 25);
    connect(btnInput, &QPushButton::clicked, this, &Tfrm_input2::btnInputClick);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFont(m_level == QLatin1Char('A') ? headFont : rowFont);
    btnClose->setGeometry(g.closeLeft, buttonsTop(0), 75, 25);
    connect(btnClose, &QPushButton::clicked, this, &Tfrm_input2::btnCloseClick);

    // Gives the window a valid size before its rows are known. It needs the scroll area, the panel
    // and both buttons, so it has to follow their creation.
    fitToScreen(0);
}

// Gets the positions from the row count alone, so it can be called again whenever that count
// changes. The rows themselves must already have been placed by the caller.
void Tfrm_input2::fitToScreen(int rows)
{
    const Geometry &g = m_level == QLatin1Char('A') ? kRecords : kItems;
    // Falls back to the primary screen, and without any screen to an area of 1024 by 768, so there
    // is always a height to measure against.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // All rows when the screen has room for them; otherwise as many as it has, scrolling.
    const int rowsHeight = rowTop(rows) + 2;
    int height = clientHeight(rows);
    int width = g.clientWidth;
    const int room = area.height() - kFrameHeight;
    if (height > room) {
        // However low the screen is, one row and the buttons keep their place. The width grows by
        // the scroll bar so that the bar does not cover the right end of the rows.
        height = std::max(room, clientHeight(1));
        width += scrRows->verticalScrollBar()->sizeHint().width();
    }
    // Keeps the distance from the buttons to the bottom edge the same whether or not the height
    // was cut. Uncut, 10 rows put the buttons at 245 and make the scroll area 245 - 3 - 18 = 224
    // high, exactly the panel's 22 * 10 + 4, so no bar appears. Changing one of these constants
    // alone would break that match.
    const int buttons = height - (clientHeight(rows) - buttonsTop(rows));
    pnlRows->resize(g.clientWidth, rowsHeight);
    scrRows->setGeometry(0, kRowsTop, width, buttons - 3 - kRowsTop);
    btnInput->move(g.inputLeft, buttons);
    btnClose->move(g.closeLeft, buttons);
    setFixedSize(width, height);
    // Centred on the screen at its final size.
    centreOnScreen();
}

// Does its work on the first showing only. The flag is set before anything can fail, so a later
// showing neither repeats a failed step nor overwrites what the user has chosen.
void Tfrm_input2::FormShow()
{
    Tfrm_base_dbform::FormShow();
    if (m_prepared)
        return;
    m_prepared = true;
    const Geometry &g = m_level == QLatin1Char('A') ? kRecords : kItems;
    const auto &names = captions();
    // 1. Captions of all 38 columns.
    for (int i = 0; i < kGenericColumnCount; ++i) {
        edt[std::size_t(i)]->setText(names[std::size_t(i)]);
        m_mapping[std::size_t(i)].Caption = names[std::size_t(i)];
    }
    // 2. The rows of the shown columns in display order.
    int row = m_level == QLatin1Char('B') && m_mode == QLatin1String("2") ? 1 : 0;
    if (OpenQuery(*Qry, QStringLiteral("select sfield, inotnull from s_field a where stable=:stable and idisplay=1 "
                                       "order by a.ino"),
                  {{QStringLiteral("stable"), tableCode()}})) {
        // A user restricted to some classes must give each record one of them.
        const QString classField = RequiredClassField(m_category, m_level);
        for (; !Qry->eof(); Qry->next()) {
            // Field names are compared in upper case. A name that is no generic column of this
            // level is skipped without using up a row, so the rows stay without gaps.
            const int i = genericColumnIndex(m_level, Qry->field(0).asString().toUpper());
            if (i < 0)
                continue;
            // Either source is enough: the field table's own flag, or the class restriction when
            // it names this column. An empty classField means no such restriction and must not be
            // compared.
            const bool required = Qry->field(1).asString() == QLatin1String("1")
                                  || (!classField.isEmpty() && m_mapping[std::size_t(i)].Field == classField);
            ImportMappingRow &m = m_mapping[std::size_t(i)];
            m.Shown = true;
            m.Required = required;
            dbcb[std::size_t(i)]->move(g.comboLeft, rowTop(row));
            dbcb[std::size_t(i)]->show();
            lblArrow[std::size_t(i)]->move(g.arrowLeft, rowTop(row) + 2);
            lblArrow[std::size_t(i)]->show();
            edt[std::size_t(i)]->move(g.captionLeft, rowTop(row));
            edt[std::size_t(i)]->show();
            if (required) {
                lblRequired[std::size_t(i)]->move(g.markerLeft, rowTop(row) + 2);
                lblRequired[std::size_t(i)]->show();
            }
            ++row;
        }
    }
    // 3. Buttons and size: under the rows, within the screen.
    m_rows = row;
    // Runs before the sheet is read, so the window already has its final size during the read and
    // also when the read fails.
    fitToScreen(row);

    // 4. The sheet. A read the clerk cancels closes the window, as soon as the showing that
    // runs this is over: its lists would stay empty and "导入" could only refuse.
    switch (m_sheet.load(m_path, ImportSheet::LongestText(*Qry2, tableCode()), this)) {
    case ImportSheet::Outcome::Read:
        break;
    case ImportSheet::Outcome::Cancelled:
        QMetaObject::invokeMethod(this, &Tfrm_input2::reject, Qt::QueuedConnection);
        return;
    case ImportSheet::Outcome::Failed:
        return;
    }
    // 5. Choice lists: one list, which every row's combo box shows.
    QStringList choices{kNoImportChoice};
    // The sheet's columns follow the "no import" entry, so sheet column k is choice k + 1 and
    // choice 0 means that nothing is imported.
    choices += m_sheet.columns;
    auto *choiceList = new QStringListModel(choices, this);
    for (QComboBox *combo : dbcb)
        combo->setModel(choiceList);
    // 6. Auto-mapping by caption: whole texts, any letter case, no trimming.
    const auto select = [&choices](QComboBox *combo, const QString &caption) {
        // Stays 0, the "no import" entry, when nothing matches. The search starts at 1 so that
        // this entry itself is never matched. With sheet columns "年度" and "题名", the caption "题名"
        // selects 2; of two equal columns the first wins.
        int found = 0;
        for (int k = 1; k < choices.size(); ++k) {
            if (choices.at(k).compare(caption, Qt::CaseInsensitive) == 0) {
                found = k;
                break;
            }
        }
        combo->setCurrentIndex(found);
    };
    for (int i = 0; i < kGenericColumnCount; ++i)
        select(dbcb[std::size_t(i)], m_mapping[std::size_t(i)].Shown ? names[std::size_t(i)] : QString());
    // 7. In class mode the classification code maps only to a column "分类编号".
    if (m_level == QLatin1Char('A') && Globals().ClassMode[std::size_t(m_category)]) {
        // Replaces the selection step 6 made for this column: the longer caption is for the user
        // and for the mapping, while the search uses the bare "分类编号". If the sheet lacks that
        // column, the row falls back to "no import".
        const int as15 = genericColumnIndex(QLatin1Char('A'), QStringLiteral("AS15"));
        edt[std::size_t(as15)]->setText(QStringLiteral("分类编号（不能是分类名称）"));
        m_mapping[std::size_t(as15)].Caption = edt[std::size_t(as15)]->text();
        select(dbcb[std::size_t(as15)], m_mapping[std::size_t(as15)].Shown ? QStringLiteral("分类编号") : QString());
    }
    if (m_level == QLatin1Char('B')) {
        // Here the list has no "no import" entry and nothing is preselected, so the user has to
        // choose the matching column. The other box offers the shown columns of type 'S' from the
        // category's level 'A' table, not from the item table.
        dbcbExcel->clear();
        dbcbExcel->addItems(m_sheet.columns);
        dbcbExcel->setCurrentIndex(-1);
        dbcbExcel->setEditText(QString());
        choice_combo::Fill(dbcbA, *Qry,
                           QStringLiteral("select sfield, sfieldname1 from s_field a where stable=:stable and "
                                          "idisplay=1 and sfieldtype='S' order by a.ino"),
                           {{QStringLiteral("stable"), QString(categoryPrefix(m_category)) + QStringLiteral("_A")}});
    }
}

// Works on a copy, so m_mapping never holds a sheet column and each call reflects the controls at
// that moment. Hidden columns are filled in too; Shown tells them apart.
ImportMapping Tfrm_input2::mapping() const
{
    ImportMapping result = m_mapping;
    for (int i = 0; i < kGenericColumnCount; ++i)
        result[std::size_t(i)].SheetColumn = dbcb[std::size_t(i)]->currentText();
    return result;
}

VolumeMatch Tfrm_input2::volumeMatch() const
{
    VolumeMatch match;
    // The volume controls are made at level 'B' only; at level 'A' the match stays as constructed.
    if (!dbcbExcel)
        return match;
    match.SheetColumn = dbcbExcel->currentText();
    match.Field = choice_combo::Value(dbcbA);
    match.Caption = dbcbA->currentText();
    return match;
}

void Tfrm_input2::btnInputClick()
{
    // Each click makes a new run from the current controls, so a changed mapping takes effect on
    // the next click. The sheet read in FormShow is used again, not loaded anew.
    ImportRun run(m_category, m_level, *Qry, *Qry2);
    run.filePath = m_path;
    run.mode = m_mode;
    run.volumeAIID = m_volumeAIID;
    run.volumeMatch = volumeMatch();
    run.execute(m_sheet, mapping());
}

void Tfrm_input2::btnCloseClick()
{
    reject();
}

void ShowImportStep2(Category c, int formColor, const QString &filePath)
{
    // Volume and mode keep their defaults, an empty identifier and "1". exec() returns once the
    // window closes, so the window can live on the stack.
    Tfrm_input2 window(c, QLatin1Char('A'), filePath);
    window.setFormColor(formColor);
    window.exec();
}

void ShowItemImportStep2(Category c, int formColor, const QString &filePath, const QString &volumeAIID,
                         const QString &mode)
{
    // Categories without a second level have no items to import into, so no window opens for them.
    if (!isTwoLevel(c))
        return;
    Tfrm_input2 window(c, QLatin1Char('B'), filePath, volumeAIID, mode);
    window.setFormColor(formColor);
    window.exec();
}
