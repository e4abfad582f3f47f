// The queue between threads: back-pressure, closing from either end, every value delivered once.
#include "tarnwick/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

TEST(Channel, FullBoundedQueueRefusesAndLeavesTheValueWithTheCaller) {
  auto [sender, receiver] = make_channel<std::unique_ptr<int>>(2);
  auto first = std::make_unique<int>(1);
  auto second = std::make_unique<int>(2);
  auto third = std::make_unique<int>(3);
  ASSERT_EQ(sender.try_send(std::move(first)), TrySend::Sent);
  ASSERT_EQ(sender.try_send(std::move(second)), TrySend::Sent);

  // std::move is just a cast, so whether the pointer is given up depends on try_send. On Full it
  // must leave the argument unmoved, which lets a caller retry with the same object. The null
  // check comes first as an ASSERT because the next line dereferences the pointer.
  ASSERT_EQ(sender.try_send(std::move(third)), TrySend::Full);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(*third, 3);

  // Taking one value makes room for exactly one more, and order is kept.
  EXPECT_EQ(**receiver.try_recv(), 1);
  ASSERT_EQ(sender.try_send(std::move(third)), TrySend::Sent);
  EXPECT_EQ(third, nullptr);
  EXPECT_EQ(**receiver.try_recv(), 2);
  EXPECT_EQ(**receiver.try_recv(), 3);
}

TEST(Channel, SendingWithoutReceiversReportsClosedAndKeepsTheValue) {
  auto [sender, receiver] = make_channel<std::unique_ptr<int>>(std::nullopt);
  {
    Receiver<std::unique_ptr<int>> copy = receiver;
    auto gone = std::move(receiver);
  }
  // The copy and the moved-to handle were the last receivers; the moved-from one does not count.
  auto value = std::make_unique<int>(7);
  // The queue is unbounded, so room cannot be the reason for refusal. With no receiver left,
  // try_send hands the value back, and the blocking send below returns false instead of queueing
  // something nobody can take.
  EXPECT_EQ(sender.try_send(std::move(value)), TrySend::Closed);
  ASSERT_NE(value, nullptr);
  EXPECT_FALSE(sender.send(std::make_unique<int>(8)));
}

TEST(Channel, OneReceiverCopyLeavingKeepsTheChannelOpen) {
  auto [sender, receiver] = make_channel<int>(std::nullopt);
  { Receiver<int> copy = receiver; }
  EXPECT_EQ(sender.try_send(1), TrySend::Sent);
  EXPECT_EQ(receiver.try_recv(), 1);
}

TEST(Channel, TryRecvTellsEmptyFromClosed) {
  auto [sender, receiver] = make_channel<int>(4);
  EXPECT_EQ(receiver.try_recv().error(), RecvError::Empty);

  auto copy = sender;
  { auto dropped = std::move(sender); }
  EXPECT_EQ(receiver.try_recv().error(), RecvError::Empty) << "a sender copy is still alive";

  ASSERT_EQ(copy.try_send(5), TrySend::Sent);
  { auto dropped = std::move(copy); }
  EXPECT_EQ(receiver.try_recv(), 5) << "queued values outlive the last sender";
  // Closed may be reported once two things hold: no sender is left and the queue is empty. The 5
  // queued before the last handle went away therefore comes out first.
  EXPECT_EQ(receiver.try_recv().error(), RecvError::Closed);
}

TEST(Channel, BlockingReceiveDeliversQueuedValuesAfterTheLastSenderIsGone) {
  auto [sender, receiver] = make_channel<int>(std::nullopt);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.send(i));
  { auto dropped = std::move(sender); }
  EXPECT_EQ(receiver.recv(), 0);
  EXPECT_EQ(receiver.recv(), 1);
  EXPECT_EQ(receiver.recv(), 2);
  EXPECT_EQ(receiver.recv(), std::nullopt);
  // The end is a lasting state. A second call after the first nullopt must return nullopt again
  // and must not block.
  EXPECT_EQ(receiver.recv(), std::nullopt);
}

TEST(Channel, DroppingTheLastSenderEndsAWaitingReceiver) {
  auto [sender, receiver] = make_channel<int>(1);
  // Starting from 42 means that an empty result can come from the thread's assignment alone.
  std::optional<int> got = 42;
  // The thread gets its own receiver copy, while got is shared by reference and read after the
  // join. It may reach recv before or after the sender goes away; both orders must end in nullopt.
  std::thread waiter([&, receiver = receiver] mutable { got = receiver.recv(); });
  { auto dropped = std::move(sender); }
  waiter.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(Channel, BlockingSendWaitsForRoomAndEndsWhenTheReceiversAreGone) {
  auto [sender, receiver] = make_channel<int>(1);
  ASSERT_TRUE(sender.send(1));
  bool second_sent = false;
  // The queue already holds 1, so send(2) can finish only after the main thread has taken that
  // value. The flag is a plain bool, so it may be read only after join.
  std::thread producer([&, sender = sender] mutable { second_sent = sender.send(2); });
  EXPECT_EQ(receiver.recv(), 1);
  EXPECT_EQ(receiver.recv(), 2);
  producer.join();
  EXPECT_TRUE(second_sent);

  ASSERT_TRUE(sender.send(3));
  // It starts as true so that false must come from send. The 3 fills the single place and is not
  // received, which leaves the loss of the last receiver as the way for send(4) to end.
  bool fourth_sent = true;
  std::thread blocked([&, sender = sender] mutable { fourth_sent = sender.send(4); });
  { auto dropped = std::move(receiver); }
  blocked.join();
  EXPECT_FALSE(fourth_sent);
}

// Several producers and several blocking receivers: every value arrives exactly once,
// and every receiver ends once the producers are done and the queue is drained.
class ChannelFanIn : public ::testing::TestWithParam<std::optional<std::size_t>> {};

TEST_P(ChannelFanIn, EveryValueReachesExactlyOneReceiver) {
  constexpr int kProducers = 3;
  constexpr int kReceivers = 4;
  constexpr int kPerProducer = 500;
  auto [sender, receiver] = make_channel<int>(GetParam());

  std::vector<std::vector<int>> received(kReceivers);
  std::vector<std::thread> receivers;
  for (int r = 0; r < kReceivers; ++r) {
    // Each thread appends to its own row, so no lock is needed. The references stay valid because
    // the outer vector has its final size before the first thread starts.
    receivers.emplace_back([&taken = received[r], receiver = receiver] mutable {
      while (auto value = receiver.recv()) taken.push_back(*value);
    });
  }
  { auto dropped = std::move(receiver); }

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // Producer p sends p * 500 to p * 500 + 499, so producer 1 sends 500 to 999. The ranges do not
    // overlap, and dividing a value by 500 gives its producer back.
    producers.emplace_back([p, sender = sender] mutable {
      for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(sender.send(p * kPerProducer + i));
    });
  }
  { auto dropped = std::move(sender); }
  // The main thread's own sender has to be gone before the receivers are joined. Their loops end
  // when recv returns nullopt, which cannot happen while a sender copy is alive.
  for (auto& t : producers) t.join();
  for (auto& t : receivers) t.join();

  std::vector<int> all;
  for (const auto& taken : received) {
    // Values from one producer stay in order for any one receiver.
    for (int p = 0; p < kProducers; ++p) {
      std::vector<int> from_p;
      std::copy_if(taken.begin(), taken.end(), std::back_inserter(from_p),
                   [p](int v) { return v / kPerProducer == p; });
      EXPECT_TRUE(std::is_sorted(from_p.begin(), from_p.end()));
    }
    all.insert(all.end(), taken.begin(), taken.end());
  }
  std::sort(all.begin(), all.end());
  // The expected list is 0 to 1499. Against the sorted values, a lost one makes the list shorter
  // and a duplicate makes it longer, so either breaks the equality.
  std::vector<int> expected(kProducers * kPerProducer);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(all, expected);
}

INSTANTIATE_TEST_SUITE_P(BoundedAndUnbounded, ChannelFanIn,
                         ::testing::Values(std::nullopt, std::optional<std::size_t>(1),
                                           std::optional<std::size_t>(8)));

}  // namespace
}  // namespace tarnwick
