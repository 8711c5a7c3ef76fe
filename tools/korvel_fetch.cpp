// Downloads an http or https address with the updater's own client,
// configured as the main window configures it, through the proxy of
// `http_proxy` (`https_proxy` for https) unless `no_proxy` exempts the
// address's host: for benchmarks and for trying the client against other
// servers and proxies.
//
//   korvel-fetch [--events] [--times N] [--max-size BYTES] URL [FILE]
//
// Each of N downloads (default 1) writes its body, as it arrives, to FILE
// or to standard output without FILE. FILE is written beside it under the
// name FILE.part and takes FILE's name only once the body is whole and on
// disk, so a failed download leaves an earlier FILE as it was and nothing
// beside it. A failed download does not stop the next one. With --events
// every work event goes to standard error. A body larger than BYTES fails
// (default: the 2 GiB the updater can install, less a byte; 0: any size). A
// failure prints "CLASS: MESSAGE" on standard error (and "ErrorCode: N" for
// a refused status). The exit status is 0 when the last download succeeded.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "app/download_client.h"
#include "app/download_file.h"
#include "app/proxy_settings.h"
#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "platform/files.h"
#include "rtl/text.h"

namespace {

int Usage() {
  std::cerr << "usage: korvel-fetch [--events] [--times N] [--max-size BYTES] URL [FILE]\n";
  return 2;
}

const char* ModeName(TWorkMode mode) { return mode == TWorkMode::wmRead ? "read" : "write"; }

// Standard output as a stream that only goes forward.
class TStandardOutput : public TStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const std::size_t written = std::fwrite(buffer, 1, static_cast<std::size_t>(count), stdout);
    written_ += static_cast<std::int64_t>(written);
    return static_cast<std::int64_t>(written);
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return written_; }
  void SetSize(std::int64_t) override {}

 private:
  std::int64_t written_ = 0;
};

void Fetch(TKvHTTP& client, const std::string& url, const std::string& file) {
  if (file.empty()) {
    TStandardOutput output;
    client.Download(url, output);
    std::fflush(stdout);
    return;
  }
  // What an earlier, killed run left beside FILE.
  const std::string partial = file + ".part";
  platform::DeleteFile(partial);
  TDownloadFile output(partial, file);
  client.Download(url, output);
  output.PutInPlace();
}

}  // namespace

int main(int argc, char** argv) {
  bool events = false;
  int times = 1;
  std::int64_t maxSize = -1;
  std::string url;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--events") {
      events = true;
    } else if (argument == "--times" && i + 1 < argc) {
      const auto count = TryStrToInt(argv[++i]);
      if (!count || *count < 1) return Usage();
      times = *count;
    } else if (argument == "--max-size" && i + 1 < argc) {
      const auto size = TryStrToInt64(argv[++i]);
      if (!size || *size < 0) return Usage();
      maxSize = *size;
    } else if (url.empty()) {
      url = argument;
    } else if (file.empty()) {
      file = argument;
    } else {
      return Usage();
    }
  }
  if (url.empty()) return Usage();

  TKvHTTP client;
  ConfigureDownloadClient(client);
  ConfigureProxy(client, url);
  if (maxSize >= 0) client.MaxBodySize = maxSize;
  if (events) {
    client.OnWorkBegin = [](TKvComponent*, TWorkMode mode, std::int64_t total) {
      std::fprintf(stderr, "begin %s %lld\n", ModeName(mode), static_cast<long long>(total));
    };
    client.OnWork = [](TKvComponent*, TWorkMode mode, std::int64_t count) {
      std::fprintf(stderr, "work %s %lld\n", ModeName(mode), static_cast<long long>(count));
    };
    client.OnWorkEnd = [](TKvComponent*, TWorkMode mode) {
      std::fprintf(stderr, "end %s\n", ModeName(mode));
    };
  }

  bool succeeded = false;
  for (int run = 0; run < times; ++run) {
    succeeded = false;
    try {
      Fetch(client, url, file);
      succeeded = true;
    } catch (const Exception& failure) {
      std::fprintf(stderr, "%s: %s\n", failure.ClassName().c_str(), failure.Message().c_str());
      if (const auto* refused = dynamic_cast<const EKvHTTPProtocolException*>(&failure)) {
        std::fprintf(stderr, "ErrorCode: %d\n", refused->ErrorCode);
      }
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "std::exception: %s\n", failure.what());
    }
  }
  return succeeded ? 0 : 1;
}
