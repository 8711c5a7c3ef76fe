// The install done plainly, as the floor of the update's own: SOURCE is
// copied in 1 KiB reads and writes into a new file beside TARGET, synced
// once and renamed over TARGET.
//
//   install_floor SOURCE TARGET

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: install_floor SOURCE TARGET\n", stderr);
    return 2;
  }
  const std::string partial = std::string(argv[2]) + ".new";
  const int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int target = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (source < 0 || target < 0) {
    std::perror("install_floor");
    return 1;
  }
  char block[1024];
  for (ssize_t count; (count = read(source, block, sizeof block)) > 0;) {
    if (write(target, block, static_cast<std::size_t>(count)) != count) {
      std::perror("install_floor");
      return 1;
    }
  }
  if (fsync(target) != 0 || close(target) != 0 || close(source) != 0 ||
      rename(partial.c_str(), argv[2]) != 0) {
    std::perror("install_floor");
    return 1;
  }
  return 0;
}
