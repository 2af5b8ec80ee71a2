// Parent-list walks: the round-robin first hop and the enumeration of
// first hops over all parent paths.
//
// Parents were settled strictly before their children in the run that
// recorded them, so every parent walk visits distinct nodes and is at most
// as long as the database is large; the walks stop there in any case.
#include <cstring>
#include <new>

#include "topology/route_query.h"

namespace {

// The pending calls of the enumeration: a node and its next parent index.
struct TFrame {
  TNode* node;
  uint8_t next;
};

// A stack of frames, inline for the usual shallow graphs and grown on the
// heap beyond that. Depth never exceeds the number of distinct nodes.
class CFrameStack {
 public:
  CFrameStack() = default;
  ~CFrameStack() {
    if (m_pFrames != m_Inline) delete[] m_pFrames;
  }
  CFrameStack(const CFrameStack&) = delete;
  CFrameStack& operator=(const CFrameStack&) = delete;

  bool Empty() const { return m_dwSize == 0; }
  uint32_t Size() const { return m_dwSize; }
  TFrame& Top() { return m_pFrames[m_dwSize - 1]; }
  void Pop() { --m_dwSize; }
  // False when the stack cannot grow.
  bool Push(TNode* node, uint8_t next) {
    if (m_dwSize == m_dwCap && !Grow()) return false;
    m_pFrames[m_dwSize++] = TFrame{node, next};
    return true;
  }

 private:
  bool Grow() {
    const uint32_t cap = m_dwCap * 2;
    TFrame* frames = new (std::nothrow) TFrame[cap];
    if (frames == nullptr) return false;
    memcpy(frames, m_pFrames, m_dwSize * sizeof(TFrame));
    if (m_pFrames != m_Inline) delete[] m_pFrames;
    m_pFrames = frames;
    m_dwCap = cap;
    return true;
  }

  static constexpr uint32_t kInline = 64;
  TFrame m_Inline[kInline];
  TFrame* m_pFrames = m_Inline;
  uint32_t m_dwCap = kInline;
  uint32_t m_dwSize = 0;
};

}  // namespace

void CRouteQuery::WriteEntry(TRouteEntry* e, const TNode* hop, uint8_t flag) {
  size_t len = BoundedLen(hop->Name(), kNameMax);
  if (len > kRouteNameMax) {
    if (m_bNoteCuts && !m_bCut && (m_pNoted == nullptr || !m_pNoted->Has(hop->Name()))) {
      CopyName(m_szCut, hop->Name());
      m_bCut = true;
    }
    len = kRouteNameMax;
  }
  memcpy(e->szName, hop->Name(), len);
  memset(e->szName + len, 0, sizeof(e->szName) - len);
  e->byFlag = flag;
}

bool CRouteQuery::WalkToFirstHop(TNode* d, TNode** hop, uint8_t* flag) {
  TNode* w = d;
  for (uint32_t steps = 0; steps <= m_dwMaxNodes; ++steps) {
    TSpfVertex* v = WithParents(w);
    if (v == nullptr) return false;
    const uint8_t n = v->m_byParentNum;
    uint8_t i = v->m_byNextParent;
    if (i >= n) i = 0;
    v->m_byNextParent = static_cast<uint8_t>((i + 1) % n);
    TNode* p = m_Db.Parent(*v, i);
    if (IsOwn(p)) {
      *hop = w;
      *flag = v->m_byParentFlag;
      return true;
    }
    w = p;
  }
  return false;
}

// One call of the enumeration at node c: with exactly one parent, follow
// the chain of first parents to the first hop (written) and continue with
// that node's further parents; with several, recurse into each in turn.
// Once the array is full nothing more could be written, so the whole
// enumeration ends there: the answer is what a full walk would leave.
void CRouteQuery::CollectRoutes(TNode* d, TRouteEntry* entries, uint16_t* count, uint16_t cap) {
  if (*count >= cap) return;
  CFrameStack stack;
  TNode* call = d;
  for (;;) {
    TNode* c = call;
    if (const TSpfVertex* v = WithParents(c)) {
      uint8_t i = 0;
      if (v->m_byParentNum == 1) {
        for (uint32_t steps = 0;; ++steps) {
          if (steps > m_dwMaxNodes) return;
          TNode* p = m_Db.Parent(*v, 0);
          if (IsOwn(p)) {
            WriteEntry(&entries[*count], c, v->m_byParentFlag);
            if (++*count >= cap) return;
            break;
          }
          c = p;
          v = WithParents(c);
          if (v == nullptr) break;
        }
        i = 1;
      }
      if (v != nullptr && i < v->m_byParentNum) {
        if (stack.Size() > m_dwMaxNodes || !stack.Push(c, i)) return;
      }
    }
    // The next pending call: the top frame's next parent.
    call = nullptr;
    while (call == nullptr) {
      if (stack.Empty()) return;
      TFrame& f = stack.Top();
      const TSpfVertex* fv = m_Db.SpfVertex(f.node);
      if (fv != nullptr && f.next < fv->m_byParentNum) {
        call = m_Db.Parent(*fv, f.next++);
      } else {
        stack.Pop();
      }
    }
  }
}
