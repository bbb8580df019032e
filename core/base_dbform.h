#pragma once

#include "base_form.h"
#include "db/query.h"

#include <QSet>

class QKeyEvent;

// A window with a work query on the shared connection and the key handlers of data-entry and
// query fields.
class Tfrm_base_dbform : public Tfrm_base_form {
    Q_OBJECT
public:
    explicit Tfrm_base_dbform(QWidget *parent = nullptr);
    ~Tfrm_base_dbform() override;

    // The window's work query on the shared connection.
    db::Query *Qry;

    // Binds the key handlers to a field, as a form description binds them.
    void bindKeyP(QWidget *field);             // Enter moves to the next control, swallowed
    void bindKeyD(QWidget *field);             // other keys than Up/Down reach FormKeyDown too
    void bindKeyPressCheckInteger(QWidget *field); // digits and Backspace only
    void bindKeyPressCheckFloat(QWidget *field);   // digits, '.', Backspace only

    // The key filters as predicates: true when the key passes.
    static bool KeyPressCheckInteger(const QKeyEvent *event);
    static bool KeyPressCheckFloat(const QKeyEvent *event);

protected:
    // The form's own key-down handling of keys pressed in KeyD fields; return true to consume.
    virtual bool FormKeyDown(QKeyEvent *event) { return false; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool KeyP(QWidget *field, QKeyEvent *event);
    bool KeyD(QKeyEvent *event);

    QSet<QObject *> m_keyP, m_keyD, m_integer, m_float;
};
