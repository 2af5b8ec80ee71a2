// The interned-name table: entries of one to five words of text in fixed
// chunks that never move, found by name through an open-addressing set of
// ids (linear probing, at most 7/8 full, removal by shifting back), each
// beside the top bits of its name's hash, so that probes read only the
// entries whose bits match. New entries are cut from the end of the last
// chunk; a freed one waits on the free list of its size for the next name
// of that size. The first chunk and the first set are static, so a few
// names take no heap; when the last name goes, the table returns to them,
// so a library copy unloaded with no LSA left holds nothing.
#include "lsdb/name_table.h"

#include <cstring>
#include <new>

#include "host/orvek_os.h"

// Under AddressSanitizer each entry is followed by a poisoned word, and
// freed text and unused chunk ends are poisoned too: a reader that runs
// past the word holding a terminator, or reads a name it let go, is caught.
#if defined(__SANITIZE_ADDRESS__)
#define OSPF_NAME_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSPF_NAME_POISON 1
#endif
#endif
#ifdef OSPF_NAME_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

#ifdef OSPF_NAME_POISON
constexpr uint32_t kGuardWords = 1;
void Poison(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void Unpoison(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr uint32_t kGuardWords = 0;
void Poison(const void*, size_t) {}
void Unpoison(const void*, size_t) {}
#endif

// Sizes: entries of 2 to 6 words, head included.
constexpr uint32_t kSizes = NameTextBytes(kNameMax) / 8;
constexpr uint32_t SizeOf(size_t len) { return static_cast<uint32_t>(len / 8); }
constexpr uint32_t WordsOf(uint32_t size) { return size + 2 + kGuardWords; }

// Words 0 to 2 of the first chunk stay zero: the empty name's head and
// text (word 0 and 1), and the unusable name's (1 and 2).
constexpr uint32_t kFirstWord = kFirstNameId + 1;

uint64_t g_aFirstChunk[kNameChunkWords];
constexpr uint32_t kFirstSlots = 64;
uint32_t g_aFirstSlots[kFirstSlots];

// A slot: 0, or an id in the low kIdBits bits and the top bits of its
// name's hash above. Slot numbers come from the low bits of the hash.
constexpr uint32_t kIdBits = 25;
static_assert(uint64_t{kNameChunks} * kNameChunkWords <= uint64_t{1} << kIdBits, "ids fit beside the hash bits");
constexpr uint32_t kIdMask = (1u << kIdBits) - 1;
constexpr uint32_t SlotOf(uint32_t id, uint32_t hash) { return (hash >> kIdBits) << kIdBits | id; }
constexpr bool SameHashBits(uint32_t slot, uint32_t hash) { return ((slot ^ hash) & ~kIdMask) == 0; }

ORVEK2::CThreadMutex* TableLock() {
  static ORVEK2::CThreadMutex lock;
  return &lock;
}

// Everything below is guarded by TableLock().
uint32_t* g_pSlots = g_aFirstSlots;  // SlotOf, 0 empty
uint32_t g_dwMask = kFirstSlots - 1;
uint32_t g_dwLive = 0;
uint32_t g_dwNextWord = kFirstWord;   // words from kFirstWord up to it were handed out at some time
uint32_t g_adwFree[kSizes] = {};      // a free id of each size, or 0
uint32_t g_dwLimit = UINT32_MAX;

uint32_t HashField(const char* field) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < 32; i += 8) {
    uint64_t w;
    memcpy(&w, field + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  memcpy(&w, field + 32, kNameField - 32);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<uint32_t>(h ^ h >> 32);
}

void Place(uint32_t* slots, uint32_t mask, uint32_t slot) {
  uint32_t s = NameEntry(slot & kIdMask).m_dwHash & mask;
  while (slots[s] != 0) s = (s + 1) & mask;
  slots[s] = slot;
}

// Room for one more name, keeping the set at most 7/8 full.
bool MakeRoom() {
  const uint32_t size = g_dwMask + 1;
  if (8 * (uint64_t{g_dwLive} + 1) <= 7 * uint64_t{size}) return true;
  const uint32_t grown = 2 * size;
  if (grown > 2 * kMaxNames) return false;
  uint32_t* slots = new (std::nothrow) uint32_t[grown];
  if (slots == nullptr) return false;
  memset(slots, 0, grown * sizeof(uint32_t));
  for (uint32_t s = 0; s < size; ++s) {
    if (g_pSlots[s] != 0) Place(slots, grown - 1, g_pSlots[s]);
  }
  if (g_pSlots != g_aFirstSlots) delete[] g_pSlots;
  g_pSlots = slots;
  g_dwMask = grown - 1;
  return true;
}

// A free entry of `size`, its head made; 0 when none can be had. A chunk's
// end too short for the entry goes to the free list of the size it fits.
uint32_t TakeId(uint32_t size) {
  if (const uint32_t id = g_adwFree[size]; id != 0) {
    g_adwFree[size] = NameEntry(id).m_dwHash;
    return id;
  }
  const uint32_t words = WordsOf(size);
  const uint32_t left = kNameChunkWords - (g_dwNextWord & (kNameChunkWords - 1));
  if (left < words) {
    if (left >= WordsOf(0)) {
      const uint32_t fits = left - WordsOf(0);  // below `size`
      Unpoison(NameWords(g_dwNextWord), sizeof(TNameHead));
      new (NameWords(g_dwNextWord)) TNameHead{{0}, g_adwFree[fits]};
      g_adwFree[fits] = g_dwNextWord;
    }
    g_dwNextWord += left;  // before anything can fail: the end is given away once
  }
  const uint32_t id = g_dwNextWord;
  const uint32_t chunk = id >> kNameChunkBits;
  if (chunk >= kNameChunks) return 0;
  if (g_apNameChunks[chunk] == nullptr) {
    uint64_t* mem = new (std::nothrow) uint64_t[kNameChunkWords];
    if (mem == nullptr) return 0;
    Poison(mem, kNameChunkWords * sizeof(uint64_t));
    g_apNameChunks[chunk] = mem;
  }
  g_dwNextWord = id + words;
  Unpoison(NameWords(id), (words - kGuardWords) * sizeof(uint64_t));
  new (NameWords(id)) TNameHead;
  return id;
}

// With the last name gone, the table starts again from its first chunk.
void ShrinkEmpty() {
  for (uint32_t c = 1; c < kNameChunks && g_apNameChunks[c] != nullptr; ++c) {
    Unpoison(g_apNameChunks[c], kNameChunkWords * sizeof(uint64_t));
    delete[] g_apNameChunks[c];
    g_apNameChunks[c] = nullptr;
  }
  if (g_pSlots != g_aFirstSlots) delete[] g_pSlots;
  g_pSlots = g_aFirstSlots;
  memset(g_aFirstSlots, 0, sizeof g_aFirstSlots);
  g_dwMask = kFirstSlots - 1;
  Poison(g_aFirstChunk + kFirstWord, (kNameChunkWords - kFirstWord) * sizeof(uint64_t));
  g_dwNextWord = kFirstWord;
  memset(g_adwFree, 0, sizeof g_adwFree);
}

}  // namespace

// Zero-initialised, with the first chunk put in when the library loads: a
// constant initialiser would place the whole array in the data section,
// which every loaded copy then maps and keeps resident.
uint64_t* g_apNameChunks[kNameChunks];

namespace {
const bool g_bFirstChunkSet =
    (g_apNameChunks[0] = g_aFirstChunk,
     Poison(g_aFirstChunk + kFirstWord, (kNameChunkWords - kFirstWord) * sizeof(uint64_t)), true);
}  // namespace

bool InternName(const char* name, uint32_t* id) {
  char field[kNameField + 2];  // whole words: the longest text takes 40 bytes
  CopyName(field, name != nullptr ? name : "");
  field[kNameField] = field[kNameField + 1] = '\0';
  if (field[0] == '\0') {
    *id = kEmptyNameId;
    return true;
  }
  const size_t len = FieldLen(field, false);
  const size_t text = NameTextBytes(len);
  const uint32_t hash = HashField(field);
  ORVEK2::CAutoMutex hold(TableLock());
  for (uint32_t s = hash & g_dwMask; g_pSlots[s] != 0; s = (s + 1) & g_dwMask) {
    if (!SameHashBits(g_pSlots[s], hash)) continue;
    const uint32_t held = g_pSlots[s] & kIdMask;
    TNameHead& e = NameEntry(held);
    // Word by word, so a shorter name's text is read no further than the
    // word that ends it.
    if (e.m_dwHash == hash && SameBytes(NameText(held), field, text)) {
      e.m_dwRefs.fetch_add(1, std::memory_order_relaxed);
      *id = held;
      return true;
    }
  }
  if (g_dwLive >= g_dwLimit || !MakeRoom()) return false;
  const uint32_t fresh = TakeId(SizeOf(len));
  if (fresh == 0) return false;
  TNameHead& e = NameEntry(fresh);
  Unpoison(NameText(fresh), text);
  memcpy(NameWords(fresh) + 1, field, text);
  e.m_dwHash = hash;
  e.m_dwRefs.store(1, std::memory_order_relaxed);
  Place(g_pSlots, g_dwMask, SlotOf(fresh, hash));
  ++g_dwLive;
  *id = fresh;
  return true;
}

void NameReleaseLast(uint32_t id) {
  ORVEK2::CAutoMutex hold(TableLock());
  TNameHead& e = NameEntry(id);
  if (e.m_dwRefs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;  // taken up meanwhile
  // Out of the set: the entries after it in its run move back where their
  // probe would no longer reach them.
  const uint32_t slot = SlotOf(id, e.m_dwHash);
  uint32_t i = e.m_dwHash & g_dwMask;
  while (g_pSlots[i] != slot) i = (i + 1) & g_dwMask;
  for (uint32_t j = (i + 1) & g_dwMask; g_pSlots[j] != 0; j = (j + 1) & g_dwMask) {
    const uint32_t home = NameEntry(g_pSlots[j] & kIdMask).m_dwHash & g_dwMask;
    if (((j - home) & g_dwMask) < ((j - i) & g_dwMask)) continue;  // its home lies after i
    g_pSlots[i] = g_pSlots[j];
    i = j;
  }
  g_pSlots[i] = 0;
  const size_t len = FieldLen(NameText(id), false);
  Poison(NameText(id), NameTextBytes(len));
  const uint32_t size = SizeOf(len);
  e.m_dwHash = g_adwFree[size];
  g_adwFree[size] = id;
  if (--g_dwLive == 0) ShrinkEmpty();
}

uint32_t InternedNames() {
  ORVEK2::CAutoMutex hold(TableLock());
  return g_dwLive;
}

void SetInternedNameLimit(uint32_t max) {
  ORVEK2::CAutoMutex hold(TableLock());
  g_dwLimit = max;
}
