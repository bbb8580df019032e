#pragma once

namespace db {

// Hands memory that the program has freed back to the system, where the allocator would keep
// it for later: called once a window that held much of it (a list window's rows, a print
// preview's pages) has gone.
void releaseFreedMemory();

} // namespace db
