// quadrel_bench FILE TARGET [FLAGS [READ_BLOCK_SIZE [MAP_WINDOW_SIZE]]]: runs the rewrite engine
// once on FILE, as the console program would (no progress output), and prints the result code and
// the wall time. MAP_WINDOW_SIZE 0 reads the video in blocks instead of mapping it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Engine.h"

namespace {

class QuietHooks : public quadrel::EngineHooks {
public:
  void Pump() override {}
  bool AbortRequested() override { return false; }
  void ShowWalkProgress(uint32_t) override {}
  void ShowMatchProgress(float, const std::string&, const std::string&,
                         const std::string&) override {
    ++matches;
  }
  void ShowStreamIdError(uint64_t, const uint8_t*) override {}
  unsigned long matches = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: quadrel_bench FILE TARGET [FLAGS [READ_BLOCK_SIZE [MAP_WINDOW_SIZE]]]\n");
    return 2;
  }
  quadrel::ConversionJob job;
  job.path = argv[1];
  job.target_aspect = std::atoi(argv[2]);
  job.flags = static_cast<uint8_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 0) : 0);
  const size_t block_size =
      argc > 4 ? std::strtoul(argv[4], nullptr, 0) : quadrel::kDefaultReadBlockSize;
  const size_t window_size =
      argc > 5 ? std::strtoul(argv[5], nullptr, 0) : quadrel::kDefaultMapWindowSize;
  QuietHooks hooks;
  const auto start = std::chrono::steady_clock::now();
  const int32_t rc = quadrel::RewriteAspect(job, hooks, quadrel::kDefaultHeaderSearchLimit,
                                            block_size, window_size);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("rc=%d matches=%lu seconds=%.3f\n", rc, hooks.matches, elapsed.count());
  return rc < 0 ? 1 : 0;
}
