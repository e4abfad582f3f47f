// The one way threads hand each other owned values: a multi-producer, multi-consumer
// queue, bounded or unbounded, reached through counted Sender and Receiver handles.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarnwick {

enum class TrySend { Sent, Full, Closed };
/// Empty: nothing queued yet, but a sender may still send. Closed: no sender left and nothing queued.
enum class RecvError { Empty, Closed };

template <typename T>
class Sender;
template <typename T>
class Receiver;

/// The queue shared by all handles of one channel. It closes for receivers when the
/// last Sender is gone and for senders when the last Receiver is gone.
template <typename T>
class Channel {
 public:
  explicit Channel(std::optional<std::size_t> capacity) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

 private:
  friend class Sender<T>;
  friend class Receiver<T>;

  bool full() const { return capacity_ && queue_.size() >= *capacity_; }

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void add_receiver() {
    std::lock_guard lock(mutex_);
    ++receivers_;
  }
  void remove_sender() {
    std::unique_lock lock(mutex_);
    if (--senders_ > 0) return;
    lock.unlock();
    readable_.notify_all();  // blocked receivers must see that nothing more will come
  }
  void remove_receiver() {
    std::unique_lock lock(mutex_);
    if (--receivers_ > 0) return;
    lock.unlock();
    writable_.notify_all();  // blocked senders must see that nobody will take their value
  }

  TrySend try_send(T& value) {
    std::unique_lock lock(mutex_);
    if (receivers_ == 0) return TrySend::Closed;
    if (full()) return TrySend::Full;
    queue_.push_back(std::move(value));
    lock.unlock();
    readable_.notify_one();
    return TrySend::Sent;
  }

  bool send(T& value) {
    std::unique_lock lock(mutex_);
    writable_.wait(lock, [&] { return receivers_ == 0 || !full(); });
    if (receivers_ == 0) return false;
    queue_.push_back(std::move(value));
    lock.unlock();
    readable_.notify_one();
    return true;
  }

  T pop_front(std::unique_lock<std::mutex>& lock) {
    T value = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    writable_.notify_one();
    return value;
  }

  std::expected<T, RecvError> try_recv() {
    std::unique_lock lock(mutex_);
    if (!queue_.empty()) return pop_front(lock);
    return std::unexpected(senders_ == 0 ? RecvError::Closed : RecvError::Empty);
  }

  std::optional<T> recv() {
    std::unique_lock lock(mutex_);
    readable_.wait(lock, [&] { return senders_ == 0 || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    return pop_front(lock);
  }

  const std::optional<std::size_t> capacity_;
  std::mutex mutex_;
  std::condition_variable readable_;  ///< a value was queued, or the last sender left
  std::condition_variable writable_;  ///< room was made, or the last receiver left
  std::deque<T> queue_;
  std::size_t senders_ = 0;
  std::size_t receivers_ = 0;
};

/// A sending end; copies count as further senders. A moved-from Sender behaves as
/// if the channel were closed.
template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {
    if (channel_) channel_->add_sender();
  }
  Sender(const Sender& other) : Sender(other.channel_) {}
  Sender(Sender&& other) noexcept : channel_(std::move(other.channel_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(channel_, other.channel_);
    return *this;
  }
  ~Sender() {
    if (channel_) channel_->remove_sender();
  }

  /// Queues the value without waiting. Moves from `value` only when the result is
  /// Sent, so the caller still holds it after Full or Closed.
  TrySend try_send(T&& value) { return channel_ ? channel_->try_send(value) : TrySend::Closed; }

  /// Queues the value, waiting for room in a bounded channel; false when no receiver is left.
  bool send(T value) { return channel_ && channel_->send(value); }

 private:
  std::shared_ptr<Channel<T>> channel_;
};

/// A receiving end; copies count as further receivers, each value goes to exactly one.
template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {
    if (channel_) channel_->add_receiver();
  }
  Receiver(const Receiver& other) : Receiver(other.channel_) {}
  Receiver(Receiver&& other) noexcept : channel_(std::move(other.channel_)) {}
  Receiver& operator=(Receiver other) noexcept {
    std::swap(channel_, other.channel_);
    return *this;
  }
  ~Receiver() {
    if (channel_) channel_->remove_receiver();
  }

  /// The oldest queued value, without waiting.
  std::expected<T, RecvError> try_recv() {
    if (!channel_) return std::unexpected(RecvError::Closed);
    return channel_->try_recv();
  }

  /// The oldest queued value, waiting for one. Values queued before the last sender
  /// left are still delivered; nullopt only once the channel is closed and empty.
  std::optional<T> recv() { return channel_ ? channel_->recv() : std::nullopt; }

 private:
  std::shared_ptr<Channel<T>> channel_;
};

/// A new channel and its first two ends; a capacity of nullopt means unbounded.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<std::size_t> capacity) {
  auto channel = std::make_shared<Channel<T>>(capacity);
  return {Sender<T>(channel), Receiver<T>(channel)};
}

}  // namespace tarnwick
