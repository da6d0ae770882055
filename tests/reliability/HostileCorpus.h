// Hostile settings: documents and registry values that a damaged registry, an old or foreign file or a
// malicious one can hand the program, each with what the program must make of it. Generated in memory
// (a few are megabytes); WriteCorpusFiles puts the file forms on disk for the import path.
#pragma once

#include "app/Configuration.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace Reliability {

enum class Outcome {
    Loads,      // read: the settings are exactly `expected`
    Unreadable, // refused: first-run state at start-up, "Unable to Import" in the dialog
    TooLarge,   // refused by the import's size limit before it is read
    Absent,     // the channel cannot carry this case
};

// The stored value exactly as it lies in the registry: its type and raw bytes.
struct RegistryValue {
    DWORD type = REG_SZ;
    std::vector<BYTE> bytes;
};

struct HostileCase {
    std::string name;     // short identifier, also the file name
    std::string document; // the bytes of the settings file
    // The registry form. Without it the document is stored as the program stores it: UTF-16, NUL-terminated.
    std::optional<RegistryValue> registry;
    Outcome registryOutcome = Outcome::Loads;
    Outcome fileOutcome = Outcome::Loads;
    Vantrel::Configuration expected; // when it loads
    // Whether Done in the settings dialog must store the loaded settings back without loss. Off where
    // the dialog rightly refuses or reshapes what it shows (absurd hot keys, no action offered).
    bool survivesDone = true;
};

std::vector<HostileCase> HostileCorpus();

// The registry value of a case (its own or the document as the program would store it).
RegistryValue RegistryFormOf(const HostileCase& hostile);

// Writes every case that has a file form into `folder` as "<name>.xml"; returns their paths by case index
// (empty for cases without a file form).
std::vector<std::wstring> WriteCorpusFiles(const std::vector<HostileCase>& corpus,
                                           const std::wstring& folder);
void RemoveCorpusFiles(const std::vector<std::wstring>& paths);

const char* OutcomeName(Outcome outcome);

} // namespace Reliability
