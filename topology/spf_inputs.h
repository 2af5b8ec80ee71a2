// The inputs of a shortest-path run, kept from the last full run so that a
// run over unchanged inputs can be skipped.
//
// A run's result (every LSA's state, key, parents, parent flags and heap
// links) is a function of exactly these:
//   - the database's LSAs: its version (moved by every insertion, removal
//     and clearing) and the LSAs in list order;
//   - whether there is an owner, and the own name;
//   - the neighbour table's records in order: name and m_byFlag;
//   - every LSA's link count and, per link, byCost, byState and the name.
// Names count up to their terminator, at most 37 bytes, as every lookup and
// comparison of the run reads them; byRole is never read. The snapshot
// serialises all of it and is compared exactly, byte for byte. The
// link-target cache is not among the inputs: it only speeds up lookups.
//
// Contract the skip relies on: between runs nothing writes an LSA's SPF
// fields except route queries, which advance m_byNextParent only; a run
// over equal inputs therefore recomputes what the fields already hold.
//
// Thread safety: only inside CalcSPF, with the database lock held.
#pragma once

class CLsdb;

// The run over unchanged inputs: when a snapshot is kept and the inputs
// equal it, sets every LSA's m_byNextParent to 0 (all that a run would
// change) and returns true. Otherwise returns false, and the caller runs in
// full; positions reset on the way are reset by that run as well.
bool SpfSkipUnchanged(CLsdb& db);
// Drops the snapshot: before a full run, whose result it no longer
// describes.
void SpfInputsForget(CLsdb& db);
// Keeps the inputs as they are now; keeps none when memory runs out.
void SpfInputsStore(CLsdb& db);
