#pragma once

#include "xlsx_table_writer.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace spreadsheet {

// Hands rows of cells to XlsxTableWriter::writeRowCells on a thread of its own, so that the
// caller makes the next rows' cells while the last ones are written. Rows are written in
// the order given. They travel in a few batches whose cells (and their strings) are used
// again: no allocation per cell, and memory stays flat however long the table.
//
// The writer belongs to the pipeline's thread from construction to finish(); the caller
// touches it again only after that.
class RowWritePipeline {
public:
    RowWritePipeline(XlsxTableWriter &writer, int columns);
    ~RowWritePipeline(); // stops the thread; rows not yet written are dropped
    RowWritePipeline(const RowWritePipeline &) = delete;
    RowWritePipeline &operator=(const RowWritePipeline &) = delete;

    // The next row's `columns` cells, to be filled (they hold an earlier row's values),
    // then handed over with commitRow(). Throws what the writer threw for an earlier row.
    std::vector<TableCell> &nextRow();
    void commitRow();
    // Waits until every row is written; throws what the writer threw.
    void finish();

private:
    struct Batch {
        std::vector<std::vector<TableCell>> rows;
        std::size_t used = 0;
    };
    void run();
    void throwIfFailed(); // with m_mutex held

    XlsxTableWriter &m_writer;
    const int m_columns;
    std::vector<std::unique_ptr<Batch>> m_batches;
    Batch *m_filling = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch *> m_free, m_full;
    bool m_closing = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace spreadsheet
