#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace db {

class RowStore;

struct ColumnOrder {
    int column = 0;
    bool descending = false;
    bool nocase = false;
};

// The working storage of the sorts of one data set: the keys taken out of the store, the
// arrays sorted and the merge buffer. It is kept from one sort to the next, so that sorting
// the same rows again takes no new memory (fresh pages are costly to touch), and grows only
// when a sort needs more than any before it.
class SortWorkspace {
public:
    SortWorkspace();
    ~SortWorkspace();
    SortWorkspace(const SortWorkspace &) = delete;
    SortWorkspace &operator=(const SortWorkspace &) = delete;

    // Gives the storage back.
    void release();
    std::size_t memoryBytes() const;

    struct Buffers;

private:
    friend void sortRowsByColumns(const RowStore &, std::vector<int> &, const std::vector<ColumnOrder> &,
                                  SortWorkspace &);
    std::unique_ptr<Buffers> m_buffers;
};

// Sorts rows of a store by the given columns in the engine's order: nulls first, then numbers,
// then texts (code-point order; NOCASE folds only the ASCII letters), then blobs. Rows with
// equal keys keep the order they have in `rows`. The keys are taken out of the store once into
// a contiguous array, so the sort itself touches no cells. Working storage comes from
// `workspace` and stays there.
void sortRowsByColumns(const RowStore &store, std::vector<int> &rows, const std::vector<ColumnOrder> &keys,
                       SortWorkspace &workspace);

} // namespace db
