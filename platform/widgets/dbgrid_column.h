#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <Qt>

class DbGrid;

// One column of a DbGrid: the field it shows, its title, its place in the look and the
// parallel key and pick lists that turn stored codes into the names shown. Columns are
// created and owned by their grid (DbGrid::addColumn).
class DbGridColumn {
public:
    enum class FooterValueType { None, Sum };
    enum class SortMarker { None, Descending, Ascending };

    DbGridColumn(const DbGridColumn &) = delete;
    DbGridColumn &operator=(const DbGridColumn &) = delete;

    DbGrid *grid() const { return m_grid; }
    // Position in the grid's column order (the order the user sees), from 0.
    int index() const;

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // Index of the field in the grid's data set, -1 when the data set lacks it (the
    // column then shows empty cells).
    int fieldIndex() const { return m_fieldIndex; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // The title, or the field name when the title is empty (export headings).
    QString titleOrFieldName() const { return m_title.isEmpty() ? m_fieldName : m_title; }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    int width() const { return m_width; }
    void setWidth(int width);

    // Horizontal alignment of the cells; until one is set, numbers are right-aligned
    // and everything else left-aligned. Cells are always centred vertically.
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment titleAlignment() const { return m_titleAlignment; }
    void setTitleAlignment(Qt::Alignment alignment);

    // The stored values and the texts shown for them: a cell whose value text equals
    // the i-th key (letter case ignored) shows the i-th pick text. With a key list, a
    // value that is not in it shows an empty text; without one, the cell shows the
    // field's own text.
    const QStringList &keyList() const { return m_keyList; }
    const QStringList &pickList() const { return m_pickList; }
    void setKeyList(const QStringList &keys);
    void setPickList(const QStringList &picks);
    void setPickEntries(const QStringList &keys, const QStringList &picks);
    QString pickText(const QString &valueText) const;
    // The text the grid shows for this column in a row of its data set.
    QString displayText(int row) const;

    FooterValueType footerValueType() const { return m_footerValueType; }
    void setFooterValueType(FooterValueType type);

    SortMarker sortMarker() const { return m_sortMarker; }
    void setSortMarker(SortMarker marker);

    // Editing grids only: a read-only column takes no input.
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    // Background of the column's cells; invalid for the grid's row colours.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Shows a tick box, ticked exactly when the value is 1; toggling stores 1 or 0.
    bool isCheckBox() const { return m_checkBox; }
    void setCheckBox(bool on);
    // The cell editor takes digits only, typed or pasted.
    bool digitsOnly() const { return m_digitsOnly; }
    void setDigitsOnly(bool on) { m_digitsOnly = on; }
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    // A secret column (stored password hashes) shows its mask in every row and never hands
    // the stored value out: not for display, copying, editing or accessibility.
    bool isSecret() const { return !m_mask.isEmpty(); }
    QString mask() const { return m_mask; }
    void setSecret(const QString &mask);
    // Shows a small "…" button in every cell; a click on it sends DbGrid::editButtonClick.
    bool hasEditButton() const { return m_editButton; }
    void setEditButton(bool on);
    // Pick-list columns: the drop-down button shows in every cell, not only while editing
    // (a click on it opens the list); the list drops down as soon as the cell's editor opens;
    // and how many entries the dropped list shows at a time.
    bool alwaysShowDropDown() const { return m_alwaysShowDropDown; }
    void setAlwaysShowDropDown(bool on);
    bool dropDownOnEntry() const { return m_dropDownOnEntry; }
    void setDropDownOnEntry(bool on) { m_dropDownOnEntry = on; }
    int dropDownRows() const { return m_dropDownRows; }
    void setDropDownRows(int rows) { m_dropDownRows = rows; }

private:
    friend class DbGrid;
    enum class Aspect { Field, Title, Visible, Width, Cells, Footer, Marker };

    DbGridColumn(DbGrid *grid, int logical, const QString &fieldName);
    void changed(Aspect aspect);

    DbGrid *m_grid;
    int m_logical;
    QString m_fieldName;
    int m_fieldIndex = -1;
    QString m_title;
    bool m_visible = true;
    int m_width = 64;
    bool m_alignmentSet = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    Qt::Alignment m_titleAlignment = Qt::AlignLeft;
    QStringList m_keyList;
    QStringList m_pickList;
    mutable QHash<QString, int> m_keyLookup; // folded key text -> first position
    mutable bool m_lookupValid = false;
    FooterValueType m_footerValueType = FooterValueType::None;
    SortMarker m_sortMarker = SortMarker::None;
    bool m_readOnly = false;
    QColor m_color;
    bool m_checkBox = false;
    bool m_wordWrap = false;
    bool m_digitsOnly = false;
    bool m_editButton = false;
    QString m_mask;
    bool m_alwaysShowDropDown = false;
    bool m_dropDownOnEntry = false;
    int m_dropDownRows = 8;
};
