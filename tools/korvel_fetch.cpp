// Downloads an http or https address with the updater's own client,
// configured as the main window configures it, through the proxy of
// `http_proxy` (`https_proxy` for https) unless `no_proxy` exempts the
// address's host: for benchmarks and for trying the client against other
// servers and proxies.
//
//   korvel-fetch [--events] [--times N] [--max-size BYTES] URL [FILE]
//   korvel-fetch --help | --version
//
// Each of N downloads (default 1) writes its body, as it arrives, to FILE
// or to standard output without FILE. FILE is written beside it under the
// name FILE.part and takes FILE's name only once the body is whole and on
// disk, so a failed download leaves an earlier FILE as it was and nothing
// beside it. Only a body that comes with a final 2xx status is written. A
// failed download does not stop the next one. User information in URL
// (percent-encoded) answers a Basic or Digest challenge of the server. With
// --events every work event goes to standard error. A body larger than
// BYTES fails (default: the 2 GiB the updater can install, less a byte; 0:
// any size). A failure prints "CLASS: MESSAGE" on standard error (and
// "ErrorCode: N" for a refused status, whose message is its status line).
// The exit status is 0 when the last download succeeded, 1 when it failed,
// 2 for a command line that cannot be read.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/download_client.h"
#include "app/download_file.h"
#include "app/proxy_settings.h"
#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "http/uri.h"
#include "platform/files.h"
#include "rtl/text.h"

namespace {

constexpr char kUsage[] =
    "usage: korvel-fetch [--events] [--times N] [--max-size BYTES] URL [FILE]\n"
    "       korvel-fetch --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "Downloads URL (http or https) with the KORVEL updater's own HTTP client into\n"
    "FILE, or to standard output without FILE. FILE takes the body only once it\n"
    "is whole; only a body that comes with a 2xx status is written. User\n"
    "information in URL (http://user:password@host/, percent-encoded) answers a\n"
    "Basic or Digest challenge.\n"
    "\n"
    "  --events          print every work event on standard error\n"
    "  --times N         download N times, one after the other (default 1)\n"
    "  --max-size BYTES  refuse a body larger than BYTES (default 2147483647;\n"
    "                    0: any size)\n"
    "  --help            print this text and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the last download succeeded\n"
    "  1  the last download failed; the failure is on standard error\n"
    "  2  the command line could not be read\n";

// Says what is wrong with the command line, then how it is written.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "korvel-fetch: %s\n%s", problem.c_str(), kUsage);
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

// `url` without its user information, which becomes the request's
// credentials, percent-decoded as browsers and curl write them ("%40" for
// "@"): the client itself takes credentials as they stand in an address.
// EKvURIException for a "%" that is no escape.
std::string TakeCredentials(const std::string& url, TKvHTTPRequest& request) {
  const TKvURI address(url);
  if (address.Username.empty()) return url;
  const std::optional<std::string> username = PercentDecoded(address.Username);
  const std::optional<std::string> password = PercentDecoded(address.Password);
  if (!username || !password) throw EKvURIException("Invalid percent escape in the user information");
  request.Username = *username;
  request.Password = *password;
  // The user information is what follows "://" up to the first "@", in
  // the text the address was read from.
  std::string withoutCredentials = address.Text;
  const std::size_t start = withoutCredentials.find("://") + 3;
  withoutCredentials.erase(start, withoutCredentials.find('@', start) + 1 - start);
  return withoutCredentials;
}

void Fetch(TKvHTTP& client, const std::string& url, const std::string& file) {
  const std::string address = TakeCredentials(url, client.Request());
  if (file.empty()) {
    TStandardOutput output;
    client.Download(address, output);
    std::fflush(stdout);
    return;
  }
  // What an earlier, killed run left beside FILE.
  const std::string partial = file + ".part";
  platform::DeleteFile(partial);
  TDownloadFile output(partial, file);
  client.Download(address, output);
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
    if ((argument == "--times" || argument == "--max-size") && i + 1 == argc) {
      return UsageError(argument + " needs a value");
    }
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else if (argument == "--version") {
      std::puts("korvel-fetch " KORVEL_VERSION);
      return 0;
    } else if (argument == "--events") {
      events = true;
    } else if (argument == "--times") {
      const auto count = TryStrToInt(argv[++i]);
      if (!count || *count < 1) return UsageError("--times takes a whole number from 1");
      times = *count;
    } else if (argument == "--max-size") {
      const auto size = TryStrToInt64(argv[++i]);
      if (!size || *size < 0) return UsageError("--max-size takes a whole number of bytes from 0");
      maxSize = *size;
    } else if (argument.starts_with("-")) {
      // A file whose name begins with "-" is written "./-name".
      return UsageError("unknown option " + argument);
    } else if (url.empty()) {
      url = argument;
    } else if (file.empty()) {
      file = argument;
    } else {
      return UsageError("more than a URL and a FILE: " + argument);
    }
  }
  if (url.empty()) return UsageError("no URL");

  TKvHTTP client;
  ConfigureDownloadClient(client);
  // A challenge the credentials answer is answered at once, and the
  // request goes again: a refused status is never the body.
  client.HTTPOptions.insert(TKvHTTPOption::hoInProcessAuth);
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
