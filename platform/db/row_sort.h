#pragma once

#include <vector>

namespace db {

class RowStore;

struct ColumnOrder {
    int column = 0;
    bool descending = false;
    bool nocase = false;
};

// Sorts rows of a store by the given columns in the engine's order: nulls first, then numbers,
// then texts (code-point order; NOCASE folds only the ASCII letters), then blobs. Rows with
// equal keys keep the order they have in `rows`. The keys are taken out of the store once into
// a contiguous array, so the sort itself touches no cells.
void sortRowsByColumns(const RowStore &store, std::vector<int> &rows, const std::vector<ColumnOrder> &keys);

} // namespace db
