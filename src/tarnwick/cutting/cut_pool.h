// Cuts run side by side on worker threads, their results taken back in list
// order so the run can print and commit them as if they had run one by one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/channel.h"
#include "tarnwick/cutting/cut.h"
#include "tarnwick/cutting/thumbnail.h"
#include "tarnwick/error.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

struct PoolJob {
  std::size_t position = 0;
  std::filesystem::path folder;  ///< created before the cut, since the cut is written there
  CutRequest request;
  /// A picture of a clip already saved, in place of a cut.
  std::optional<ThumbnailRequest> thumbnail;
  /// The clip's picture, made by the cut's own ffmpeg run where it can be;
  /// its `picture` path is not used, the clip's name being settled later.
  std::optional<ThumbnailRequest> cut_picture = std::nullopt;
};

struct PoolResult {
  std::size_t position = 0;
  Result<void> folder;           ///< creating the folder; the cut is not run after a failure
  Result<CutOutcome> cut = CutOutcome{};
  std::filesystem::path written;  ///< the cut's file while it waits to be committed
  bool picture = false;           ///< the result of a thumbnail job
  Result<void> thumbnail;         ///< making the picture
  /// The JPEG bytes of the picture the cut made; none when it made none, or none that is whole.
  std::optional<std::string> cut_picture;
};

class CutPool {
 public:
  /// Starts `workers` threads; `stop` (may be null) ends their running cuts.
  CutPool(unsigned workers, const StopSignal* stop);
  /// Abandons whatever was not taken.
  ~CutPool();
  CutPool(const CutPool&) = delete;
  CutPool& operator=(const CutPool&) = delete;

  /// Queues a cut or a picture; jobs start in the order they are queued.
  void submit(PoolJob job);
  /// Tells the workers that nothing more is coming.
  void close();
  /// Waits for the result of the cut at `position`, which must have been submitted.
  PoolResult take(std::size_t position);
  /// After close(): waits for every picture job and gives their results, in
  /// the order of their positions.
  std::vector<PoolResult> take_thumbnails();
  /// Starts no further cuts, waits for the running ones and removes every cut not taken.
  void abandon();

 private:
  void keep_arrived(PoolResult result);

  Sender<PoolJob> jobs_{nullptr};
  Receiver<PoolJob> pending_{nullptr};  ///< our own end of the queue, to empty it when abandoning
  Receiver<PoolResult> results_{nullptr};
  std::map<std::size_t, PoolResult> arrived_;
  std::map<std::size_t, PoolResult> pictures_;  ///< thumbnail results, apart from the cuts of the same positions
  std::vector<std::thread> workers_;
};

}  // namespace tarnwick
