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

// A slot's number, by which 32 bits link records (never 0, which stands for
// none), or kNoLsaSlot for a record that is in no slot. REQUIRES: a slot is
// in use.
constexpr uint32_t kNoLsaSlot = 0;
uint32_t LsaSlotOf(const void* slot) noexcept;
// The slot of that number, or null for kNoLsaSlot. Takes no lock: a slot in
// use keeps its chunk, and a chunk its number.
void* LsaSlotAt(uint32_t number) noexcept;

// What the slab holds now.
struct TLsaSlabFigures {
  uint32_t chunks;  // taken from the heap, the spare included
  uint32_t live;    // slots in use
  uint64_t bytes;   // the chunks' sizes together
};
TLsaSlabFigures LsaSlabFigures() noexcept;
