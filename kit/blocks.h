/*******************************************************************************************
 *
 *   blocks - a table of equal blocks, each an allocation of its own
 *
 *   The font's glyphs and the editor's tiles are each a table of pointers to blocks that
 *   are allocated one by one through halloc, zero-filled, so that a failure can name the
 *   block it stopped at; and they are released exactly: each block that exists, then the
 *   table.
 *
 ********************************************************************************************/
#pragma once

#include <cstddef>
#include <cstdint>

// What allocate_blocks returns when not even the table could be made.
constexpr int no_block_table = -1;

// Makes `table`, `count` null pointers, then the blocks of `bytes` each, in order, up to
// the first that fails. Returns how many blocks were made (`count` when all were; the
// pointers after a failed block stay null), or no_block_table when the table failed and
// `table` is null.
int allocate_blocks(std::uint8_t**& table, int count, std::size_t bytes);

// Releases the blocks of `table` that exist, then the table; nothing when `table` is null.
// `table` itself keeps its value.
void free_blocks(std::uint8_t** table, int count);
