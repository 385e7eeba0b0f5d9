/*******************************************************************************************
 *
 *   blocks - a table of equal blocks, each an allocation of its own
 *
 ********************************************************************************************/
#include "kit/blocks.h"

#include "platform/platform.h"

int allocate_blocks(std::uint8_t**& table, int count, std::size_t bytes) {
    table = static_cast<std::uint8_t**>(dos::halloc(count, sizeof(std::uint8_t*)));
    if (!table) return no_block_table;
    for (int k = 0; k < count; ++k) {
        table[k] = static_cast<std::uint8_t*>(dos::halloc(static_cast<long>(bytes), 1));
        // A failure at k = 3 returns 3: blocks 0 to 2 exist, and 3 is also the index of the failed
        // one. Nothing is released here; the caller still holds the table for free_blocks.
        if (!table[k]) return k;
    }
    return count;
}

void free_blocks(std::uint8_t** table, int count) {
    if (!table) return;
    // The full count works after a partial allocation too, since the table starts zero-filled and
    // the entries never reached are null.
    for (int k = 0; k < count; ++k)
        if (table[k]) dos::hfree(table[k]);
    dos::hfree(table);
}
