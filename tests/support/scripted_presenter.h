#pragma once

#include "core/base_func.h"

#include <QList>
#include <QQueue>
#include <QString>

// A message presenter for tests: installs itself while it lives, records every box and
// answers the question boxes from a queue (OK when the queue is empty), so no box waits.
class ScriptedPresenter : public MessagePresenter {
public:
    struct Box {
        MessageKind kind;
        QString caption;
        QString text;
    };

    ScriptedPresenter();
    ~ScriptedPresenter() override;
    ScriptedPresenter(const ScriptedPresenter &) = delete;
    ScriptedPresenter &operator=(const ScriptedPresenter &) = delete;

    // The answer to the next question box (Confirm); boxes with only OK take none.
    void queueAnswer(MessageAnswer answer) { m_answers.enqueue(answer); }
    const QList<Box> &boxes() const { return m_boxes; }
    int count() const { return int(m_boxes.size()); }
    const Box &last() const { return m_boxes.last(); }
    void clear();

    MessageAnswer present(MessageKind kind, const QString &caption, const QString &text) override;

private:
    QList<Box> m_boxes;
    QQueue<MessageAnswer> m_answers;
    MessagePresenter *m_previous = nullptr;
};
