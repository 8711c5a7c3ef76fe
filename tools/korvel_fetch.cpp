// Downloads an http or https address with the updater's own client,
// configured as the main window configures it, through the proxy of
// `http_proxy` (`https_proxy` for https) unless `no_proxy` exempts the
// address's host: for benchmarks and for trying the client against other
// servers and proxies.
//
//   korvel-fetch [--events] [--times N] URL [FILE]
//
// Each of N downloads (default 1) writes its body over FILE, or to standard
// output without FILE; a failed download does not stop the next one. With
// --events every work event goes to standard error. A failure prints
// "CLASS: MESSAGE" on standard error (and "ErrorCode: N" for a refused
// status). The exit status is 0 when the last download succeeded.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "app/download_client.h"
#include "app/proxy_settings.h"
#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "rtl/file_stream.h"
#include "rtl/memory_stream.h"
#include "rtl/text.h"

namespace {

int Usage() {
  std::cerr << "usage: korvel-fetch [--events] [--times N] URL [FILE]\n";
  return 2;
}

const char* ModeName(TWorkMode mode) { return mode == TWorkMode::wmRead ? "read" : "write"; }

void SaveBody(TMemoryStream& body, const std::string& file) {
  if (file.empty()) {
    std::fwrite(body.Memory(), 1, static_cast<std::size_t>(body.Size()), stdout);
    std::fflush(stdout);
    return;
  }
  TFileStream output(file, fmCreate);
  output.WriteBuffer(body.Memory(), body.Size());
}

}  // namespace

int main(int argc, char** argv) {
  bool events = false;
  int times = 1;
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
      TMemoryStream body;
      client.Download(url, body);
      SaveBody(body, file);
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
