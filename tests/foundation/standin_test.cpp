// The host stand-in objects the other tests rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "host_standin/bus_messages.h"
#include "host_standin/config_node.h"
#include "host_standin/factory.h"
#include "host_standin/mgr_answer.h"
#include "host_standin/mgr_request.h"
#include "host_standin/output_service.h"
#include "runtime/clock.h"

namespace {

using namespace standin;

TEST(Standin, MessageFieldsByTagAndPosition) {
  const int64_t before = StandinMessage::LiveCount();
  StandinMessage* msg = StandinMessage::Create();
  ASSERT_NE(msg, nullptr);
  // Asking for a tag the message lacks gives a field rather than null. It reads as empty text,
  // zero and no bytes, so callers need no null check.
  IEsbField* absent = msg->GetItem(77);
  ASSERT_NE(absent, nullptr);
  EXPECT_STREQ(absent->GetString(0), "");
  EXPECT_EQ(absent->GetInt(3), 0);
  // Starting at -1 shows that GetRaw itself writes the 0, even when it returns null.
  int32_t len = -1;
  EXPECT_EQ(absent->GetRaw(&len, 0), nullptr);
  EXPECT_EQ(len, 0);

  msg->SetHead(2, kMsgRegister);
  EXPECT_EQ(msg->Type(), kMsgRegister);
  EXPECT_EQ(msg->HeadWhich(), 2);
  EXPECT_EQ(msg->HeadCalls(), 1);
  // Repeated GetItem calls with one tag reach the same field, where positions 1 and 2 hold
  // separate texts.
  msg->GetItem(kTagNames)->SetString("svr", 1);
  msg->GetItem(kTagNames)->SetString("svc", 2);
  EXPECT_STREQ(msg->GetItem(kTagNames)->GetString(1), "svr");
  EXPECT_STREQ(msg->GetItem(kTagNames)->GetString(2), "svc");
  const uint8_t bytes[] = {1, 2, 3};
  msg->GetItem(kTagPacket)->SetRaw(bytes, 3);
  const auto* raw = static_cast<const uint8_t*>(msg->GetItem(kTagPacket)->GetRaw(&len, 0));
  ASSERT_EQ(len, 3);
  EXPECT_EQ(raw[2], 3);
  const int32_t zero = 0;
  // An answer of 0 and a null answer must stay distinguishable: the first is stored as the value
  // 0, the second as an entry without a value.
  msg->SetAnswer(&zero);
  msg->SetAnswer(nullptr);
  ASSERT_EQ(msg->Answers().size(), 2u);
  EXPECT_EQ(msg->Answers()[0], 0);
  EXPECT_FALSE(msg->Answers()[1].has_value());

  // The copy has a reference count of its own: it is still there to be released after the original
  // has gone down to zero.
  StandinMessage* copy = msg->Clone();
  EXPECT_EQ(copy->Field(kTagPacket)->Raw().size(), 3u);
  EXPECT_EQ(AsStandin(copy), copy);
  // AddRef and Release return the count after the change, here 2, then 1, then 0.
  EXPECT_EQ(msg->AddRef(), 2);
  EXPECT_EQ(msg->Release(), 1);
  EXPECT_EQ(msg->Release(), 0);
  copy->Release();
  EXPECT_EQ(StandinMessage::LiveCount(), before);
}

// Fields beyond those a message holds inline work alike, and a released
// message (kept for reuse) comes back from Create as a new one.
TEST(Standin, ManyFieldsAndReuseAfterRelease) {
  const int64_t before = StandinMessage::LiveCount();
  StandinMessage* msg = StandinMessage::Create();
  ASSERT_NE(msg, nullptr);
  const std::vector<uint8_t> big(100000, 0xAB);
  // Nine tags, each with an integer at position 0 and a text at position 1: tag 45 holds 450 and
  // "45". Mixed up fields would give a wrong number or text.
  for (int32_t tag = 41; tag <= 49; ++tag) {
    msg->GetItem(tag)->SetInt(tag * 10, 0);
    msg->GetItem(tag)->SetString(std::to_string(tag).c_str(), 1);
  }
  msg->GetItem(49)->SetRaw(big.data(), static_cast<int32_t>(big.size()));
  msg->SetHead(2, kMsgPacket);
  msg->SetAnswer(nullptr);
  StandinMessage* copy = msg->Clone();
  // The original is checked along with the copy, since Clone must leave its source's fields and
  // bytes in place.
  for (StandinMessage* m : {msg, copy}) {
    for (int32_t tag = 41; tag <= 49; ++tag) {
      ASSERT_TRUE(m->HasField(tag)) << tag;
      EXPECT_EQ(m->Field(tag)->GetInt(0), tag * 10);
      EXPECT_EQ(m->Field(tag)->String(1), std::to_string(tag));
    }
    EXPECT_EQ(m->Field(49)->Raw(), big);
  }
  copy->Release();
  msg->Release();
  EXPECT_EQ(StandinMessage::LiveCount(), before);

  // Only two messages were released, so three that are alive together cannot all be reused ones.
  // The checks below must hold for reused and fresh messages alike.
  std::vector<StandinMessage*> again;
  for (int i = 0; i < 3; ++i) again.push_back(StandinMessage::Create());
  for (StandinMessage* m : again) {
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->RefCount(), 1);
    EXPECT_EQ(m->HeadCalls(), 0);
    EXPECT_TRUE(m->Answers().empty());
    EXPECT_EQ(m->Type(), 0);
    for (int32_t tag = 41; tag <= 49; ++tag) EXPECT_FALSE(m->HasField(tag)) << tag;
    // Tag 49 held the 100000 bytes besides its number and text, so this is the field where old
    // contents would be easiest to see.
    EXPECT_TRUE(static_cast<StandinField*>(m->GetItem(49))->Empty());
  }
  EXPECT_EQ(StandinMessage::LiveCount(), before + 3);
  for (StandinMessage* m : again) m->Release();
  EXPECT_EQ(StandinMessage::LiveCount(), before);
}

// A bus hands a packet's bytes from the sender's message to the receiver's
// without copying them, and each message keeps storage to write into next.
TEST(Standin, PacketBytesMoveBetweenMessagesWithoutACopy) {
  const int64_t before = StandinMessage::LiveCount();
  StandinMessage* sent = StandinMessage::Create();
  ASSERT_NE(sent, nullptr);
  const uint8_t bytes[] = {2, 4, 6, 8};
  sent->GetItem(kTagPacket)->SetRaw(bytes, 4);
  // The address is remembered because equal contents alone would not rule out a copy.
  const uint8_t* where = sent->Field(kTagPacket)->Raw().data();
  std::vector<uint8_t> spare;
  // The spare needs real storage for its address to mean anything, and 64 bytes are enough for the
  // two written later without a reallocation.
  spare.reserve(64);
  const uint8_t* spareAt = spare.data();

  // TakeRaw is an exchange: the field's bytes come out and the spare storage goes in, to be
  // written by the next SetRaw.
  std::vector<uint8_t> moving = sent->Field(kTagPacket)->TakeRaw(std::move(spare));
  EXPECT_EQ(moving.data(), where);
  EXPECT_EQ(moving, std::vector<uint8_t>(bytes, bytes + 4));
  StandinField* left = sent->Field(kTagPacket);
  // The field now owns the spare's storage but holds no bytes: having storage does not count as
  // having raw data.
  EXPECT_FALSE(left->HasRaw());
  int32_t len = -1;
  EXPECT_EQ(left->GetRaw(&len, 0), nullptr);
  EXPECT_EQ(len, 0);
  left->SetRaw(bytes, 2);  // into the storage it was given
  EXPECT_EQ(left->Raw().data(), spareAt);

  // The vector is passed as an lvalue and is emptied by the call, so the caller must not expect
  // its bytes there afterwards.
  StandinMessage* got = MakePacketMessage("a#1", moving);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Type(), kMsgPacket);
  EXPECT_EQ(got->Field(kTagPeer)->String(0), "a#1");
  const auto* raw = static_cast<const uint8_t*>(got->GetItem(kTagPacket)->GetRaw(&len, 0));
  // This is still the address noted in the sender's field, so the bytes stayed in place through
  // both steps, out of one message and into the other.
  EXPECT_EQ(raw, where);
  EXPECT_EQ(len, 4);
  EXPECT_TRUE(moving.empty());  // what the new message's field held, for reuse

  // An empty packet is still a packet field, as SetRaw makes it.
  std::vector<uint8_t> none;
  StandinMessage* empty = MakePacketMessage("a#1", none);
  ASSERT_NE(empty, nullptr);
  // Compare the field after TakeRaw above: both report length 0, but that one has no raw data and
  // returns null, while this one has raw data and a non-null pointer.
  EXPECT_TRUE(empty->Field(kTagPacket)->HasRaw());
  EXPECT_NE(empty->GetItem(kTagPacket)->GetRaw(&len, 0), nullptr);
  EXPECT_EQ(len, 0);
  for (StandinMessage* m : {sent, got, empty}) m->Release();
  EXPECT_EQ(StandinMessage::LiveCount(), before);
}

TEST(Standin, ThreadedMessagesCreatedAndReleasedOnManyThreads) {
  const int64_t before = StandinMessage::LiveCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        StandinMessage* m = MakeTyped(i);
        // The count runs 1, 2, 1, 0, so the first Release must leave the message alive and the
        // second must end it. Four threads do this for 2000 messages each.
        m->AddRef();
        m->Release();
        m->Release();
      }
    });
  // All threads must finish before the live count is read, or messages still in use would be
  // counted.
  for (auto& t : threads) t.join();
  EXPECT_EQ(StandinMessage::LiveCount(), before);
}

TEST(Standin, FactoryFailsOnRequest) {
  MessageFactory f;
  // This failure count runs down with each refused call, so the third call succeeds without a
  // reset. FailAllMessages below instead holds until it is switched off.
  f.FailNextMessages(2);
  EXPECT_EQ(f.CreateMessage(), nullptr);
  EXPECT_EQ(f.CreateMessage(), nullptr);
  IEsbMessage* m = f.CreateMessage();
  ASSERT_NE(m, nullptr);
  m->Release();
  f.FailAllMessages(true);
  EXPECT_EQ(f.CreateMessage(), nullptr);
  f.FailAllMessages(false);
  m = f.CreateMessage();
  ASSERT_NE(m, nullptr);
  m->Release();
  // Two refusals came from the countdown and one from the switch. Refused calls do not add to the
  // created count.
  EXPECT_EQ(f.MessagesRefused(), 3);
  EXPECT_EQ(f.MessagesCreated(), 2);
  EXPECT_EQ(f.LastQueue(), nullptr);
  IEsbMessageQueue* q = f.CreateQueue();
  EXPECT_EQ(f.LastQueue(), q);
}

TEST(Standin, QueueIsFifoWithAHighWaterMark) {
  MessageFactory f;
  IEsbMessageQueue* q = f.CreateQueue();
  OutputService a("a"), b("b");
  StandinMessage* m1 = MakeTyped(1);
  StandinMessage* m2 = MakeTyped(2);
  EXPECT_EQ(q->Put(m1, &a, 0), 0);
  EXPECT_EQ(q->Put(m2, &b, 0), 0);
  // A null message is refused with -1 and leaves both the count and the high-water mark at 2.
  EXPECT_EQ(q->Put(nullptr, &b, 0), -1);
  EXPECT_EQ(q->GetCount(), 2);
  IKnown* sender = nullptr;
  EXPECT_EQ(q->Get(0, &sender, 0), m1);
  EXPECT_EQ(sender, &a);
  EXPECT_EQ(q->Get(0, &sender, 0), m2);
  EXPECT_EQ(sender, &b);
  // Get on an empty queue also writes the sender, so the &b of the previous call is replaced by
  // null and cannot be taken for the sender of a new message.
  EXPECT_EQ(q->Get(0, &sender, 0), nullptr);
  EXPECT_EQ(sender, nullptr);
  EXPECT_EQ(q->GetCount(), 0);
  // The mark keeps the largest count reached, 2, although the queue has since been emptied.
  EXPECT_EQ(q->GetMaxCount(), 2);
  m1->Release();
  m2->Release();
  q->Put(MakeTyped(3), nullptr, 0);  // left queued: the queue releases it
}

TEST(Standin, QueueNeverBlocksUnderTheVirtualClock) {
  MessageFactory f;
  IEsbMessageQueue* q = f.CreateQueue();
  orvek::UseVirtualClock(true);
  EXPECT_EQ(q->Get(24 * 3600 * 1000, nullptr, 0), nullptr);  // else the test times out
  // The clock mode is not tied to this queue, so it is put back for later tests that wait in real
  // time.
  orvek::UseVirtualClock(false);
}

TEST(Standin, ThreadedQueueHandsEveryMessageToAWaitingReader) {
  MessageFactory f;
  IEsbMessageQueue* q = f.CreateQueue();
  constexpr int kEach = 500;
  std::atomic<int> got{0};
  std::thread reader([&] {
    // Only the reader raises the counter, and it goes on until both writers' 500 messages have
    // arrived. The limited wait in Get brings it back to this check when the queue is empty for a
    // while.
    while (got < 2 * kEach) {
      if (IEsbMessage* m = q->Get(100, nullptr, 0)) {
        m->Release();
        ++got;
      }
    }
  });
  std::thread w1([&] { for (int i = 0; i < kEach; ++i) q->Put(MakeTyped(i), nullptr, 0); });
  std::thread w2([&] { for (int i = 0; i < kEach; ++i) q->Put(MakeTyped(i), nullptr, 0); });
  w1.join();
  w2.join();
  reader.join();
  EXPECT_EQ(got.load(), 2 * kEach);
  EXPECT_EQ(q->GetCount(), 0);
}

TEST(Standin, NodeConfigFromYaml) {
  NodeConfig cfg = ParseNodeConfig(R"(
name: svc
pub:
  AppInfo: {AppName: alpha, AppID: 1, SvrName: host, SvrID: 7}
  Args: {s: 3}
plugin:
  args:
    debug: 1x
    proxy_name: "p1#1;p2#1"
    ospf_version:
)");
  EXPECT_EQ(cfg.name, "svc");
  ASSERT_TRUE(cfg.pub && cfg.plugin);
  IConfig* info = cfg.pub->GetChild("AppInfo");
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->GetAttr("AppName"), "alpha");
  // Unquoted YAML numbers are handed out as text, as written.
  EXPECT_STREQ(info->GetAttr("AppID"), "1");
  EXPECT_EQ(info->GetAttr("Missing"), nullptr);
  EXPECT_EQ(cfg.pub->GetChild("Nope"), nullptr);
  EXPECT_EQ(cfg.pub->GetAttr("AppInfo"), nullptr);  // a child, not an attribute
  IConfig* args = cfg.plugin->GetChild("args");
  ASSERT_NE(args, nullptr);
  EXPECT_STREQ(args->GetAttr("debug"), "1x");
  EXPECT_STREQ(args->GetAttr("proxy_name"), "p1#1;p2#1");
  // A key without a value reads as empty text, while a key that is not there, such as "Missing"
  // above, gives null.
  EXPECT_STREQ(args->GetAttr("ospf_version"), "");

  NodeConfig onlyPub = ParseNodeConfig("pub: {Args: {s: 0}}");
  EXPECT_TRUE(onlyPub.pub);
  // A section left out of the text leaves its pointer empty, so callers must test it before use.
  EXPECT_FALSE(onlyPub.plugin);
}

TEST(Standin, NodeConfigRejectsWhatIsNotATree) {
  const char* bad[] = {
      "pub: [1, 2]",                    // a tree must be a map
      "pub: {AppInfo: {AppName: [a]}}",  // attributes are scalars
      "other: {}",                      // unknown top-level key
      "- a",                            // not a map at all
      "pub: {a: b",                     // not YAML
  };
  for (const char* text : bad) EXPECT_THROW(ParseNodeConfig(text), ConfigError) << text;
  // A file that cannot be opened raises the same exception type as bad text, so one handler covers
  // both.
  EXPECT_THROW(LoadNodeConfig("/nonexistent/node.yaml"), ConfigError);
}

// Values are added without naming a row or column: each goes into the next cell, left to right.
// The four values here therefore make two full rows, "alpha#1" with 12 and "b" with -3.
class MgrAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    answer.AddColumn("name", 'S', 6, 4);
    answer.AddColumn("count", 'I', 3, 4);
    answer.AddString("alpha#1");
    answer.AddInt(12);
    answer.AddString("b");
    answer.AddInt(-3);
  }
  MgrAnswer answer;
};

TEST_F(MgrAnswerTest, RowsAreFilledColumnByColumn) {
  EXPECT_EQ(answer.RowCount(), 2u);
  EXPECT_EQ(answer.StringAt(0, 0), "alpha#1");
  EXPECT_EQ(answer.IntAt(1, 1), -3);
  EXPECT_EQ(answer.ColumnIndex("count"), 1);
  EXPECT_EQ(answer.TypeMismatches(), 0);
  // The fifth value falls in row index 2, column 0. It is counted as a mismatch but still opens
  // the row, so RowCount is 3 while the cell in column 1 does not exist yet.
  answer.AddInt(5);  // an integer in a text column, starting row 3
  EXPECT_EQ(answer.TypeMismatches(), 1);
  EXPECT_EQ(answer.RowCount(), 3u);
  EXPECT_FALSE(answer.HasCell(2, 1));

  MgrAnswer none;
  // Without columns there is no cell for the value, so it is counted as an orphan and no row
  // begins.
  none.AddInt(1);
  EXPECT_EQ(none.OrphanValues(), 1);
  EXPECT_EQ(none.RowCount(), 0u);
}

TEST_F(MgrAnswerTest, TextAndJsonComeFromTheSameTable) {
  // Widths grow to fit: the first column was declared 6 wide but "alpha#1" needs 7, and the second
  // was declared 3 but its heading needs 5. Text is aligned left and integers right.
  EXPECT_EQ(answer.RenderText(),
            "name     count\n"
            "-------  -----\n"
            "alpha#1     12\n"
            "b           -3\n");
  const auto doc = nlohmann::json::parse(answer.RenderJson());
  EXPECT_EQ(doc["columns"][1]["name"], "count");
  EXPECT_EQ(doc["columns"][1]["type"], "I");
  // The JSON reports the declared width, not the 7 that the text table needed.
  EXPECT_EQ(doc["columns"][0]["width"], 6);
  ASSERT_EQ(doc["rows"].size(), 2u);
  EXPECT_EQ(doc["rows"][0]["name"], "alpha#1");
  EXPECT_EQ(doc["rows"][1]["count"], -3);

  // A repeated name stays addressable.
  MgrAnswer dup;
  // Rows are JSON objects keyed by column name, so a second "x" would collide with the first. It
  // gets the key "x#2" instead.
  dup.AddColumn("x", 'I', 1, 4);
  dup.AddColumn("x", 'I', 1, 4);
  dup.AddInt(1);
  dup.AddInt(2);
  const auto d = nlohmann::json::parse(dup.RenderJson());
  EXPECT_EQ(d["rows"][0]["x"], 1);
  EXPECT_EQ(d["rows"][0]["x#2"], 2);
}

TEST(Standin, MgrRequestAnswersZeroForAbsentKeys) {
  MgrRequest req = MgrRequest::ForFunction(16);
  EXPECT_EQ(req.GetIntValue("function_id"), 16);
  EXPECT_EQ(req.GetIntValue("other"), 0);
  // A null key is answered with 0, just like an unknown one.
  EXPECT_EQ(req.GetIntValue(nullptr), 0);
}

TEST(Standin, OutputKeepsRefusesOrHandsToTheBus) {
  OutputService out;
  StandinMessage* m = MakeTyped(4);
  EXPECT_EQ(out.PostMessage(m, nullptr), 0);
  EXPECT_EQ(out.KeptCount(), 1u);
  out.SetRefuse(true);
  StandinMessage* r = MakeTyped(4);
  // A refusal leaves the message's reference with the caller, so the sender has to release it. On
  // success the output takes that reference over.
  EXPECT_NE(out.PostMessage(r, nullptr), 0);
  r->Release();  // still the sender's
  out.SetRefuse(false);
  int handled = 0;
  // A handler receives the message in place of the kept list and owns its reference, hence the
  // Release inside it.
  out.SetHandler([&](IEsbMessage* msg, IKnown*) {
    ++handled;
    msg->Release();
    return 0;
  });
  EXPECT_EQ(out.PostMessage(MakeTyped(4), nullptr), 0);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(out.KeptCount(), 1u);
  // The refused call counts as a call too: one kept, one refused and one handled make 3, while the
  // kept count stays at 1.
  EXPECT_EQ(out.PostCalls(), 3);
  EXPECT_EQ(out.Refused(), 1);
}

}  // namespace
