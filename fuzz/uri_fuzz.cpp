// Addresses: parsing, the request target, composing, and the merge of one
// address's path into another's. The input is two addresses, the first
// line and the rest, the second resolved against the first as the client
// resolves a later address against the earlier.

#include <cstdint>
#include <exception>

#include "fuzz/fuzz_input.h"
#include "http/uri.h"

namespace {

void Compose(const TKvURI& address) {
  for (const auto options : {std::initializer_list<TKvURIOption>{},
                             {TKvURIOption::WithUserInfo, TKvURIOption::WithBookmark}}) {
    try {
      address.Compose(options);
    } catch (const std::exception&) {
      // No scheme or no host.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, second] = SplitInput(InputText(data, size), '\n');
  const TKvURI base(first);
  const TKvURI later(second);
  for (const TKvURI* address : {&base, &later}) {
    address->RequestTarget();
    Compose(*address);
  }
  MergePath(base.Path, later.Path);
  MergePath(first, second);
  return 0;
}
