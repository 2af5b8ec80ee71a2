// A cursor in name order that survives insertions and removals:
// after a change it resumes at the first LSA not smaller than the name it
// remembered.
#include "lsdb/lsdb.h"

CLsdbCursor::CLsdbCursor(CLsdb* db) : m_pDb(db), m_dwVersion(db ? db->Version() : 0) {}

void CLsdbCursor::Seek(const char* name) {
  if (!m_pDb) return;
  m_pCur = m_pDb->Predecessor(name);
  if (m_pCur) CopyName(m_szName, m_pCur->Name());
}

TNode* CLsdbCursor::Next() {
  if (!m_pDb || !m_pDb->m_pRoot) return nullptr;
  if (m_dwVersion != m_pDb->Version()) {
    // The current LSA may be gone: find the place again by name only.
    if (m_pCur) Seek(m_szName);
    m_dwVersion = m_pDb->Version();
  }
  CAVLitem* next;
  if (m_pCur) {
    next = m_pCur->Next();
    if (!next) return nullptr;
  } else {
    next = m_pDb->m_pHead;
  }
  m_pCur = next;
  CopyName(m_szName, next->Name());
  return static_cast<TNode*>(next);
}
