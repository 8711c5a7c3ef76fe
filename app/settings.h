#pragma once
// The program's one setting and the two values the update run needs.

#include <string>
#include <string_view>

inline constexpr const char* kApplicationTitle = "KORVEL programkoder";
inline constexpr const char* kSettingsKey = "Software\\KORVEL\\Program";
inline constexpr const char* kProgramPathValue = "Navn";
inline constexpr const char* kMakerWebHost = "www.korvel.dk";
inline constexpr const char* kDefaultBaseAddress = "http://www.korvel.dk/Downloads/";
inline constexpr const char* kDownloadFileName = "Plexaro35.exe";

// The installed program's full path from the current user's registry:
// empty when the key is missing or full access to it is refused. Raises
// ERegistryException when the value is not a string.
std::string ReadProgramPath();

// The leading part of `programPath` up to and including its last "\" or
// ":"; empty when it has neither.
std::string ProgramFolderOf(std::string_view programPath);

// The download base address: `KORVEL_BASE_ADDRESS` when set (for a mirror,
// the demo and the tests), otherwise the maker's download folder. It always
// ends in "/".
std::string DownloadBaseAddress();
