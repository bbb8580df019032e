/*
 * Circulates a fixed set of batches between the caller and one writing thread. A batch goes from
 * m_free to the caller, who fills it through nextRow() and commitRow(), then through m_full to
 * run(), which writes it and puts it back. The mutex guards the queues, the closing flag and the
 * error, while a batch's rows belong to the side that took it off a queue. finish() must follow
 * the last row, as it hands over the batch that is only partly filled.
 */
#include "row_write_pipeline.h"

#include "xlsx_table_writer.h"

namespace spreadsheet {

namespace {
constexpr std::size_t kBatchRows = 512;
constexpr int kBatchCount = 4;
} // namespace

RowWritePipeline::RowWritePipeline(XlsxTableWriter &writer, int columns) : m_writer(writer), m_columns(columns)
{
    for (int i = 0; i < kBatchCount; ++i) {
        m_batches.push_back(std::make_unique<Batch>());
        m_free.push_back(m_batches.back().get());
    }
    // Started last, once the batches are in place.
    m_thread = std::thread([this] { run(); });
}

RowWritePipeline::~RowWritePipeline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
        // With the queue emptied, the thread stops after the batch it is writing.
        m_full.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void RowWritePipeline::throwIfFailed()
{
    if (m_error)
        std::rethrow_exception(m_error);
}

std::vector<TableCell> &RowWritePipeline::nextRow()
{
    if (!m_filling) {
        std::unique_lock lock(m_mutex);
        // An error must end the wait too: a failed thread gives no batch back, and the caller
        // would wait forever.
        m_changed.wait(lock, [this] { return !m_free.empty() || m_error; });
        throwIfFailed();
        m_filling = m_free.front();
        m_free.pop_front();
    }
    if (m_filling->rows.size() <= m_filling->used)
        m_filling->rows.emplace_back(std::size_t(m_columns));
    return m_filling->rows[m_filling->used];
}

void RowWritePipeline::commitRow()
{
    if (++m_filling->used < kBatchRows)
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_full.push_back(m_filling);
    }
    m_filling = nullptr;
    m_changed.notify_all();
}

void RowWritePipeline::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_filling && m_filling->used > 0)
            m_full.push_back(m_filling);
        m_filling = nullptr;
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
    throwIfFailed(); // the thread has ended: nothing else touches the error
}

void RowWritePipeline::run()
{
    for (;;) {
        Batch *batch = nullptr;
        {
            std::unique_lock lock(m_mutex);
            // Closing alone does not end the thread; queued batches are written first.
            m_changed.wait(lock, [this] { return !m_full.empty() || m_closing; });
            if (m_full.empty())
                return; // closing, and all written
            batch = m_full.front();
            m_full.pop_front();
        }
        try {
            for (std::size_t i = 0; i < batch->used; ++i)
                m_writer.writeRowCells(batch->rows[i]);
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
            m_full.clear();
            m_changed.notify_all();
            return;
        }
        batch->used = 0;
        {
            const std::lock_guard lock(m_mutex);
            m_free.push_back(batch);
        }
        m_changed.notify_all();
    }
}

} // namespace spreadsheet
