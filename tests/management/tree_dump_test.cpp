// The tree drawing of the database, to "./LSADB.txt", to standard output
// and into a text.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "mgr_fixture.h"

namespace mgrtest {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working directory, as the file name is fixed.
class TreeDump : public ComponentFixture {
 protected:
  // The base fixture is set up first. The old working directory is then saved before it is
  // changed, since it belongs to the whole process and later tests need it back.
  void SetUp() override {
    ComponentFixture::SetUp();
    m_old = fs::current_path();
    static std::atomic<int> serial{0};
    // The serial number keeps directories apart within one process. The random number does so
    // between test processes that run at the same time and each count from 0.
    m_dir = fs::temp_directory_path() /
            ("mgr_tree_" + std::to_string(std::random_device{}()) + "_" + std::to_string(serial++));
    ASSERT_TRUE(fs::create_directories(m_dir));
    fs::current_path(m_dir);
  }
  void TearDown() override {
    // Leave the directory before deleting it, as some platforms refuse to remove the current
    // directory. remove_all also clears a directory named LSADB.txt that a test may have made.
    fs::current_path(m_old);
    fs::remove_all(m_dir);
    ComponentFixture::TearDown();
  }

  // Read as text: the file is written in text mode, with the platform's
  // line ends.
  static std::string ReadDump() {
    std::ifstream in("LSADB.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string Drawing() {
    std::string out;
    ospf->m_Lsdb.DumpTreeTo(out);
    return out;
  }

  fs::path m_old;
  fs::path m_dir;
};

// Greater names stand above their parent and smaller ones below, so the picture is the tree turned
// a quarter to the left. Each level adds ten spaces.
const char kThree[] =
    "          c\n"
    "b\n"
    "          a\n";

TEST_F(TreeDump, ThreeNamesLieOnTheirSideWithTheRootAtTheMargin) {
  for (const char* n : {"a", "b", "c"}) AddLsa(n);
  // Ascending inserts would make a chain with "a" on top. The balanced tree has to rotate "b" to
  // the root, and the expected drawing depends on that.
  ASSERT_EQ(ospf->m_Lsdb.m_pRoot->Name(), std::string("b"));
  EXPECT_EQ(Drawing(), kThree);
  ASSERT_EQ(Call(4), 0u);
  EXPECT_TRUE(Untouched(answer));  // not even a column
  EXPECT_EQ(ReadDump(), kThree);
}

TEST_F(TreeDump, SingleAndEmptyDatabases) {
  // An empty database still creates the file, with no bytes in it, and the call succeeds.
  ASSERT_EQ(Call(4), 0u);
  EXPECT_TRUE(fs::exists("LSADB.txt"));
  EXPECT_EQ(ReadDump(), "");
  EXPECT_EQ(Drawing(), "");
  AddLsa("only#1");
  ASSERT_EQ(Call(4), 0u);
  EXPECT_EQ(ReadDump(), "only#1\n");
}

TEST_F(TreeDump, SecondDumpReplacesTheFirst) {
  for (const char* n : {"a", "b", "c", "d", "e", "f", "g"}) AddLsa(n);
  ASSERT_EQ(Call(4), 0u);
  const std::string first = ReadDump();
  // The long filler shows whether the file is truncated: if it were only overwritten from the
  // start, a tail of x would follow the short new drawing.
  std::ofstream("LSADB.txt") << std::string(4096, 'x');  // longer than any drawing
  ospf = std::make_unique<OSPF>();
  // With "b" first, "a" becomes its left child without a rotation, so it is drawn below "b" and
  // one level in.
  for (const char* n : {"b", "a"}) AddLsa(n);
  ASSERT_EQ(Call(4), 0u);
  EXPECT_EQ(ReadDump(), "b\n          a\n");
  EXPECT_NE(first, ReadDump());
}

TEST_F(TreeDump, LargerTreeReadsAscendingFromTheBottomWithTenSpacesPerLevel) {
  std::vector<std::string> names;
  // 7 and 100 share no factor, so i * 7 % 100 takes each value from 0 to 99 once, in scattered
  // order: 0, 7, 14 and so on. The names run from n1000 to n1099, all of one length, so text order
  // equals number order.
  for (int i = 0; i < 100; ++i) names.push_back("n" + std::to_string(1000 + i * 7 % 100));
  for (const auto& n : names) AddLsa(n.c_str());
  const std::string text = Drawing();
  std::istringstream in(text);
  std::vector<std::string> seen;
  std::string line;
  int margin = 0;
  while (std::getline(in, line)) {
    size_t indent = line.find_first_not_of(' ');
    ASSERT_NE(indent, std::string::npos);
    EXPECT_EQ(indent % 10, 0u) << line;
    // An AVL tree of 9 levels needs at least 88 nodes and one of 10 levels at least 143. 100 names
    // therefore reach depth 8 at most, counting the root as 0.
    EXPECT_LE(indent / 10, 8u) << "deeper than an AVL tree of 100 can be";
    if (indent == 0) ++margin;
    seen.push_back(line.substr(indent));
  }
  EXPECT_EQ(margin, 1);  // only the root
  // The drawing starts with the greatest name, so reading the lines backwards must give the sorted
  // list.
  std::vector<std::string> sorted(seen.rbegin(), seen.rend());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(sorted, expected);
}

TEST_F(TreeDump, UnopenableFileSendsTheDrawingToStandardOutput) {
  for (const char* n : {"a", "b", "c"}) AddLsa(n);
  fs::create_directory("LSADB.txt");  // fopen of a directory for writing fails
  ::testing::internal::CaptureStdout();
  // The call still reports success when the file cannot be opened, because the drawing went to
  // standard output instead.
  EXPECT_EQ(Call(4), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kThree);
  ::testing::internal::CaptureStdout();
  ospf->m_Lsdb.DumpTree(false);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kThree);
}

}  // namespace
}  // namespace mgrtest
