#pragma once

#include <string>
#include <string_view>

// Where a path the manager stored lies on this system. The manager runs under Wine, so it
// stores Windows paths: "C:\..." or "Z:/..." name a drive, which the Wine prefix maps to a
// folder through its link <prefix>/dosdevices/<x>: (C: without that link is <prefix>/drive_c;
// Z: without a prefix, or without its link, is the root, as Wine sets it up); a path that
// begins with a separator is taken from this system's root; any other path is relative to
// relativeTo. The components after the drive are found without regard to case (EntryLookup.h).
// False, with why saying why, for an empty path, a network path ("\\server\share") and a drive
// the prefix has no link for.
bool MapStoredPath(std::string_view stored, const std::string& relativeTo,
                   const std::string& prefix, std::string& path, std::string& why);

// The Wine prefix a folder lies in: the nearest folder above it, or itself, that holds
// dosdevices; empty when there is none.
std::string EnclosingWinePrefix(const std::string& folder);
