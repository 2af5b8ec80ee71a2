// The inputs of a shortest-path run, kept from the last full run so that a
// run over unchanged inputs can be skipped.
//
// A run's result (every LSA's state, key, parents, parent flags and heap
// links) is a function of exactly these, and of the SPF fields the previous
// run left:
//   - the database's LSAs: its version (moved by every insertion, removal
//     and clearing) and the LSAs in list order;
//   - whether there is an owner, and the own name (37 significant bytes);
//   - the neighbour table's records in order: name (37 significant bytes)
//     and m_byFlag;
//   - every LSA's link count and its 41-byte link entries.
// The snapshot serialises them in that order and is compared byte for byte.
// The link-target cache is not among them: it only speeds up name lookups.
//
// Contract the skip relies on: between runs nothing writes an LSA's SPF
// fields except route queries, which advance m_byNextParent only; a run
// over equal inputs therefore recomputes what the fields already hold.
//
// Thread safety: only inside CalcSPF, with the database lock held.
#pragma once

class CLsdb;

// True when a snapshot is kept and the inputs now equal it.
bool SpfInputsUnchanged(const CLsdb& db);
// Drops the snapshot: call before a full run, whose result it no longer
// describes.
void SpfInputsForget(CLsdb& db);
// Keeps the inputs as they are now; keeps none when memory runs out.
void SpfInputsStore(CLsdb& db);
