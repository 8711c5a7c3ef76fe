// Times the signature check of one signed program file, warm in the page
// cache, against its parts: reading the file in the check's blocks without
// digesting it, and digesting the same bytes already in memory. Then the
// publisher rule over the file as both the installed copy and the new
// program, which checks both at once. Prints the medians and the digest's
// share of the check.
//
//   signature_bench FILE [ROUNDS]     (default 7)

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/publisher.h"
#include "platform/authenticode.h"
#include "platform/files.h"

namespace {

constexpr std::uint32_t kBlockLength = 1024 * 1024;

// The wall-clock time of `work`, and the processor time it took, which a
// machine shared with other work inflates less.
struct TTimes {
  double Wall;
  double Processor;
};

TTimes Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t processorStart = std::clock();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC};
}

TTimes Median(std::vector<TTimes> values) {
  std::vector<double> walls, processors;
  for (const TTimes& times : values) {
    walls.push_back(times.Wall);
    processors.push_back(times.Processor);
  }
  std::ranges::sort(walls);
  std::ranges::sort(processors);
  return {walls[walls.size() / 2], processors[processors.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: signature_bench FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  using namespace platform;
  const HANDLE file = CreateFile(argv[1], GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  std::int64_t size = 0;
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> whole(static_cast<std::size_t>(size));
  DWORD read = 0;
  for (std::int64_t offset = 0; offset < size; offset += read) {
    if (!ReadFileAt(file, whole.data() + offset, static_cast<DWORD>(std::min<std::int64_t>(size - offset, kBlockLength)),
                    offset, &read) ||
        read == 0) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
  }

  std::vector<TTimes> checks, reads, digests, rules, sequences;
  SignatureState state = SignatureState::Unsigned;
  std::vector<std::uint8_t> block(kBlockLength);
  for (int round = 0; round < rounds; ++round) {
    checks.push_back(Seconds([&] { state = ReadAuthenticode(file).State; }));
    reads.push_back(Seconds([&] {
      for (std::int64_t offset = 0; offset < size; offset += kBlockLength) {
        ReadFileAt(file, block.data(), kBlockLength, offset, &read);
      }
    }));
    digests.push_back(Seconds([&] {
      unsigned char digest[EVP_MAX_MD_SIZE];
      EVP_Digest(whole.data(), whole.size(), digest, nullptr, EVP_sha256(), nullptr);
    }));
  }
  const HANDLE installed = CreateFile(argv[1], GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  TPublisherVerdict verdict = TPublisherVerdict::OtherPublisher;
  for (int round = 0; round < rounds; ++round) {
    rules.push_back(Seconds([&] { verdict = CheckPublisher(installed, file); }));
    sequences.push_back(Seconds([&] {
      ReadAuthenticode(installed);
      ReadAuthenticode(file);
    }));
  }
  CloseHandle(installed);
  if (state != SignatureState::Holds || verdict != TPublisherVerdict::Accepted) {
    std::fprintf(stderr, "the signature of %s does not hold\n", argv[1]);
    return 1;
  }
  const TTimes check = Median(checks);
  const TTimes reading = Median(reads);
  const TTimes digest = Median(digests);
  const double mebibytes = static_cast<double>(size) / (1 << 20);
  std::printf("%.1f MiB, median of %d rounds: wall-clock time (processor time)\n", mebibytes, rounds);
  std::printf("the check (read, digest, verify): %.3f s (%.3f s), %.0f MiB/s\n", check.Wall, check.Processor,
              mebibytes / check.Wall);
  std::printf("reading alone, 1 MiB blocks:      %.3f s (%.3f s)\n", reading.Wall, reading.Processor);
  std::printf("SHA-256 alone, in memory:         %.3f s (%.3f s), %.0f %% of the check (%.0f %%)\n", digest.Wall,
              digest.Processor, 100 * digest.Wall / check.Wall, 100 * digest.Processor / check.Processor);
  const TTimes rule = Median(rules);
  const TTimes sequence = Median(sequences);
  std::printf("the rule over two such files:     %.3f s (%.3f s)\n", rule.Wall, rule.Processor);
  std::printf("the two checks one after another: %.3f s (%.3f s)\n", sequence.Wall, sequence.Processor);
  CloseHandle(file);
  return 0;
}
