#include "scripted_presenter.h"

ScriptedPresenter::ScriptedPresenter()
    : m_previous(SetMessagePresenter(this))
{
}

ScriptedPresenter::~ScriptedPresenter()
{
    SetMessagePresenter(m_previous);
}

void ScriptedPresenter::clear()
{
    m_boxes.clear();
    m_answers.clear();
}

MessageAnswer ScriptedPresenter::present(MessageKind kind, const QString &caption, const QString &text)
{
    m_boxes.append({kind, caption, text});
    if (kind != MessageKind::Confirm || m_answers.isEmpty())
        return MessageAnswer::Ok;
    return m_answers.dequeue();
}
