#include "platform/host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/code_page.h"
#include "platform/wine_prefix.h"

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsInvalidNameCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"' || c == ':';
}

bool Exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The first entry of `folder`, in reading order, whose name equals `name`
// without regard to case and has the same length in UTF-16 units.
std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
  if (!directory) return std::nullopt;
  const std::size_t length = Utf16Length(name);
  while (const dirent* entry = readdir(directory.get())) {
    const std::string_view candidate(entry->d_name);
    if (Utf16Length(candidate) == length && SameTextFolded(candidate, name)) {
      return std::string(candidate);
    }
  }
  return std::nullopt;
}

// Splits the path after its root into components, resolving "." and "..";
// ".." never climbs above the root unless the path is relative.
std::vector<std::string> NormalisedComponents(std::string_view rest, bool relative) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string component(rest.substr(start, end - start));
    const bool intermediate = end < rest.size();
    if (component == "..") {
      if (!components.empty() && components.back() != "..") {
        components.pop_back();
      } else if (relative) {
        components.push_back(component);
      }
    } else if (!component.empty() && component != ".") {
      if (intermediate && component.back() == '.') component.pop_back();
      components.push_back(component);
    }
    start = end + 1;
  }
  // Trailing dots and spaces at the very end of a path do not count.
  if (!rest.empty() && !IsSeparator(rest.back()) && !components.empty() && components.back() != "..") {
    std::string& last = components.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) components.pop_back();
  }
  return components;
}

}  // namespace

DWORD HostPathOf(std::string_view windowsPath, PathUse use, std::string& hostPath) {
  if (windowsPath.empty()) return ERROR_PATH_NOT_FOUND;
  std::string root;
  std::string_view rest = windowsPath;
  bool relative = false;
  if (windowsPath.size() >= 2 && IsDriveLetter(windowsPath[0]) && windowsPath[1] == ':') {
    // A native program has no current folder per drive, so "X:name" starts
    // at the drive's root like "X:\name".
    root = DriveFolder(windowsPath[0]);
    if (root.empty() || !IsDirectory(root)) return ERROR_PATH_NOT_FOUND;
    rest = windowsPath.substr(2);
  } else if (windowsPath.size() >= 2 && IsSeparator(windowsPath[0]) && IsSeparator(windowsPath[1])) {
    return ERROR_BAD_NETPATH;
  } else if (windowsPath[0] == '\\') {
    // Rooted at the current drive, which for a program started under Wine
    // is C:. A host path begins with "/" instead.
    root = DriveFolder('c');
    if (root.empty() || !IsDirectory(root)) return ERROR_PATH_NOT_FOUND;
  } else if (!IsSeparator(windowsPath[0])) {
    root = ".";
    relative = true;
  }
  for (const char c : rest) {
    if (IsInvalidNameCharacter(c)) return ERROR_INVALID_NAME;
  }

  const std::vector<std::string> components = NormalisedComponents(rest, relative);
  std::string path = root;
  for (const std::string& component : components) path += "/" + component;
  if (path.empty()) path = "/";
  if (!Exists(path)) {
    path = root;
    for (std::size_t i = 0; i < components.size(); ++i) {
      const std::string folder = path.empty() ? "/" : path;
      const std::string candidate = path + "/" + components[i];
      if (Exists(candidate)) {
        path = candidate;
        continue;
      }
      if (const auto match = FindIgnoringCase(folder, components[i])) {
        path += "/" + *match;
        continue;
      }
      const bool last = i + 1 == components.size();
      if (!last || !IsDirectory(folder)) return ERROR_PATH_NOT_FOUND;
      if (use == PathUse::Existing) return ERROR_FILE_NOT_FOUND;
      path = candidate;
    }
  }
  if (relative && path.starts_with("./")) path.erase(0, 2);
  hostPath = std::move(path);
  return ERROR_SUCCESS;
}

}  // namespace platform
