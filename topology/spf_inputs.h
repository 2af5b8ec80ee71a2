// The inputs of a shortest-path run, kept from the last full run so that a
// run over unchanged inputs can be skipped.
//
// A run's result (every vertex's state, key, parents, parent flags and
// heap links) is a function of exactly these:
//   - the database's LSAs: its version, moved by every insertion, removal
//     and clearing;
//   - every LSA's links (count, byCost, byState, name) and whether it is a
//     flush marker (IsFlushMarker), whose changes move the database's link
//     version (CLsdb::LinksChanged);
//   - whether there is an owner, and the own name;
//   - the neighbour table's records in order: name and m_byFlag.
// Names count up to their terminator, at most 37 bytes, as every lookup and
// comparison of the run reads them. The kept head holds the two versions
// and the rest as bytes, compared exactly; the links themselves are not
// read, so a check costs as much as the neighbour table is long.
//
// Contract the skip relies on: every writer of the links of an LSA in the
// database, and every change that makes an LSA a flush marker or ends one,
// calls LinksChanged under the database lock; between runs nothing
// writes a vertex except route queries, which advance
// m_byNextParent only and say so (CLsdb::m_bSpfPositionsMoved).
//
// Thread safety: only inside CalcSPF, with the database lock held.
#pragma once

class CLsdb;

// The run over unchanged inputs: when inputs are kept and equal the current
// ones, puts back the positions that route queries moved (all that a run
// would change) and returns true. Otherwise returns false, and the caller
// runs in full.
bool SpfSkipUnchanged(CLsdb& db);
// Keeps the inputs as they are now; keeps none when memory runs out.
void SpfInputsStore(CLsdb& db);
