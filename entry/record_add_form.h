#pragma once

#include "entry_form.h"

#include "core/entry_services.h"

// The record and volume add form of a category ("增加", objectName "Tfrm_W_A_add" …): continuous
// entry into the category window's own record data set. Each new row starts with the user's
// defaults; a save posts it, stores its values as the user's new defaults and appends the next
// row; closing drops the row not saved. Leaving AI02 composes the archive number AS14.
class RecordAddForm : public EntryForm {
    Q_OBJECT
public:
    explicit RecordAddForm(Category category, QWidget *parent = nullptr);

    // The window's record data set (open) and the lines of its code-list combos.
    void setRecords(db::Query *records);

    // A row was saved, or the column definitions were opened.
    bool result() const { return m_saved || m_columnsChanged; }
    QString rememberedClassCode() const { return m_rememberedClass; }

    void AppendWithDefaults();
    void btnSaveClick() override;
    // AS14 from AS07, AI01, the short codes of AC03 and AC02, and AI02 padded to four digits.
    void dbedAI02Exit();

protected:
    void FormShow() override;
    void onEditorLeft(QWidget *editor) override;

private:
    QString shortCode(const QString &field);

    bool m_saved = false;
    QString m_rememberedClass;
};
