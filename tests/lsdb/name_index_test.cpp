// The name table on its own, against a map, through growth, removals that
// shift probe runs, replacements and removals of objects that are not in.
// With all hash bits kept per slot, slot numbers come from them; with few,
// the larger tables take them from the names.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lsdb/lsa.h"
#include "lsdb/name_index.h"

namespace {

struct Table {
  CNameIndex::Keys keys;
  uint8_t tagBits;
};

class NameIndexTest : public ::testing::TestWithParam<Table> {};

TEST_P(NameIndexTest, AgreesWithAMap) {
  const Table table = GetParam();
  const bool whole = table.keys == CNameIndex::kWholeNames;
  CNameIndex index(table.keys, table.tagBits);
  std::vector<std::unique_ptr<TNode>> lsas;
  std::map<std::string, TNode*> ref;  // key -> the LSA in
  // Keys that are prefixes of one another ("n1", "n12") are among them.
  auto keyOf = [](int id) { return "n" + std::to_string(id); };
  auto make = [&](const std::string& key) {
    const std::string name = whole ? key : key + "#" + std::to_string(lsas.size() % 3);
    lsas.push_back(std::make_unique<TNode>(name.c_str(), 0));
    return lsas.back().get();
  };
  auto expectFound = [&](const std::string& key) {
    auto it = ref.find(key);
    ASSERT_EQ(index.Find(key.c_str(), key.size()), it != ref.end() ? it->second : nullptr) << key;
  };
  std::mt19937 rng(5);
  size_t most = 0;
  for (int step = 0; step < 8000; ++step) {
    // Mostly additions at first, so that the table grows to 2048 slots,
    // then as many removals as additions.
    const int id = static_cast<int>(rng() % 1500);
    const std::string key = keyOf(id);
    auto it = ref.find(key);
    if (it == ref.end()) {
      TNode* lsa = make(key);
      index.Add(lsa, index.Hash(lsa));
      ref[key] = lsa;
    } else if (step < 2500 || rng() % 3 == 0) {
      TNode* other = make(key);
      if (rng() % 2 == 0) {
        index.Replace(it->second, other, index.Hash(other));
        it->second = other;
      } else {
        index.Remove(other, index.Hash(other));  // the same key, another object: stays
        expectFound(key);
      }
    } else {
      index.Remove(it->second, index.Hash(it->second));
      ref.erase(it);
    }
    most = std::max(most, ref.size());
    ASSERT_TRUE(index.On());
    expectFound(key);
    expectFound(keyOf(static_cast<int>(rng() % 1600)));
    if (step % 500 == 0) {
      for (int i = 0; i < 1600; ++i) expectFound(keyOf(i));
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(most, 1024u);
  for (int i = 0; i < 1600; ++i) expectFound(keyOf(i));
  index.Clear();
  EXPECT_TRUE(index.On());
  for (int i = 0; i < 1600; ++i) EXPECT_EQ(index.Find(keyOf(i).c_str(), keyOf(i).size()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Keys, NameIndexTest,
                         ::testing::Values(Table{CNameIndex::kWholeNames, CNameIndex::kTagBits},
                                           Table{CNameIndex::kBaseNames, CNameIndex::kTagBits},
                                           Table{CNameIndex::kWholeNames, 8},
                                           Table{CNameIndex::kBaseNames, 8}),
                         [](const ::testing::TestParamInfo<Table>& info) {
                           return std::string(info.param.keys == CNameIndex::kWholeNames ? "Whole" : "Base") +
                                  (info.param.tagBits < CNameIndex::kTagBits ? "FewHashBits" : "AllHashBits");
                         });

// An LSA's key is hashed from its record's inline bytes where it ends
// within them and from its name entry otherwise; a lookup hashes the bare
// key. Both must agree on either side of the 8- and 16-byte edges, for a
// base name that ends inline in a name that does not, and at full length.
TEST(NameIndexKeys, RecordAndLookupHashAlike) {
  const struct {
    CNameIndex::Keys keys;
    size_t keyLen;   // the key: the whole name, or the base before '#'
    size_t nameLen;  // the whole name
  } cases[] = {
      {CNameIndex::kWholeNames, 1, 1},   {CNameIndex::kWholeNames, 7, 7},
      {CNameIndex::kWholeNames, 8, 8},   {CNameIndex::kWholeNames, 15, 15},
      {CNameIndex::kWholeNames, 16, 16}, {CNameIndex::kWholeNames, 23, 23},
      {CNameIndex::kWholeNames, 37, 37}, {CNameIndex::kBaseNames, 1, 3},
      {CNameIndex::kBaseNames, 7, 9},    {CNameIndex::kBaseNames, 8, 10},
      {CNameIndex::kBaseNames, 14, 16},  {CNameIndex::kBaseNames, 15, 30},
      {CNameIndex::kBaseNames, 16, 18},  {CNameIndex::kBaseNames, 20, 37},
      {CNameIndex::kBaseNames, 7, 37},
  };
  for (const auto& c : cases) {
    const bool whole = c.keys == CNameIndex::kWholeNames;
    SCOPED_TRACE((whole ? "whole " : "base ") + std::to_string(c.keyLen) + "/" + std::to_string(c.nameLen));
    CNameIndex index(c.keys);
    // Several keys of the same length, so that a hash that differs between
    // the two sides is not hidden by a lucky probe.
    std::vector<std::unique_ptr<TNode>> lsas;
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) {
      std::string key(c.keyLen, static_cast<char>('a' + i % 26));
      key[0] = static_cast<char>('A' + i);
      std::string name = key;
      if (!whole) name += "#" + std::string(c.nameLen - c.keyLen - 1, 'x');
      ASSERT_EQ(name.size(), c.nameLen);
      lsas.push_back(std::make_unique<TNode>(name.c_str(), 0));
      index.Add(lsas.back().get(), index.Hash(lsas.back().get()));
      keys.push_back(key);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(index.Find(keys[i].c_str(), keys[i].size()), lsas[i].get()) << keys[i];
    }
    for (size_t i = 0; i < keys.size(); i += 3) index.Remove(lsas[i].get(), index.Hash(lsas[i].get()));
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(index.Find(keys[i].c_str(), keys[i].size()), i % 3 == 0 ? nullptr : lsas[i].get()) << keys[i];
    }
  }
}

}  // namespace
