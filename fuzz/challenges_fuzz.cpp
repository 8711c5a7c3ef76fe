// The authenticate values a server sends: each line one value, read as a
// list of challenges, and answered as Digest with fixed credentials. The
// answer goes into a header line, so it must never hold a line end.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "http/authentication.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TKvDigestAuthentication digest([] { return std::string("0a4f113b"); });
  digest.Username = "bruger";
  digest.Password = "hemlig";
  for (const std::string_view line : InputLines(InputText(data, size))) {
    ReadChallenges(line);
    digest.Params.Add(std::string(line));
  }
  const bool answers = digest.NextStep();
  const std::string answer = digest.Authentication("GET", "/Downloads/Plexaro35.exe");
  if (answers != !answer.empty() || answer.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
