#pragma once

#include "core/report_services.h"

// Shows the program's reports to `presenter` while it lives and gives the preview back to the
// presenter before it when it goes, also when a check fails on the way out of the test: the
// presenter may hold references to the test's locals.
class ScopedReportPresenter
{
public:
    explicit ScopedReportPresenter(ReportPresenter presenter)
        : m_before(SetReportPresenter(std::move(presenter)))
    {
    }
    ~ScopedReportPresenter() { SetReportPresenter(m_before); }
    ScopedReportPresenter(const ScopedReportPresenter &) = delete;
    ScopedReportPresenter &operator=(const ScopedReportPresenter &) = delete;

private:
    ReportPresenter m_before;
};
