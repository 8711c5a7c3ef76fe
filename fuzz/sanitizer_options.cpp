// The sanitizer settings of the fuzz targets.

extern "C" {

// An allocation the system refuses comes back empty, as the program
// expects. Allocations above 1 GiB are refused here, as on a machine with
// less memory: a counted body reserves the length a server announces before
// a byte arrives, so that reservation fails the download cleanly instead of
// reaching libFuzzer's limit of a single allocation.
const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=1024"; }

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

}
