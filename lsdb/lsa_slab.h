// Storage for LSA records: fixed-size slots carved from heap chunks, with
// no heap header per record. Module-wide, one per loaded copy of the
// library, like the age wheel.
//
// A chunk goes back to the heap when its last record goes; one emptied
// chunk is kept while others are in use, so that a count that moves up
// and down across a chunk's edge does not take and give back a chunk every
// time. When no record is left, nothing is kept.
//
// Thread safety: a lock of its own; a record may be released on another
// thread than the one that made it.
#pragma once

#include <cstddef>
#include <cstdint>

// A slot for a record of `bytes` (at most the slot size), or null when the
// heap refuses a new chunk.
void* LsaSlotAlloc(std::size_t bytes) noexcept;
// Gives back a slot of LsaSlotAlloc (null: nothing).
void LsaSlotFree(void* slot) noexcept;

// What the slab holds now.
struct TLsaSlabFigures {
  uint32_t chunks;  // taken from the heap, the spare included
  uint32_t live;    // slots in use
  uint64_t bytes;   // the chunks' sizes together
};
TLsaSlabFigures LsaSlabFigures() noexcept;
