#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace demo {

// What the servers present and what clients are told to trust.
struct DemoCertificates {
    std::filesystem::path caFile;      // the local CA, PEM; clients verify against it
    std::filesystem::path certificate; // the server's certificate, PEM
    std::filesystem::path key;         // the server's key, PEM
};

// The local CA lives in the state folder ("ca.pem", "ca.key"), made at the first start and kept, so a client
// told once to trust it keeps working after restarts. A fresh server certificate for the given host names
// (IP addresses or DNS names) is signed at every start. Throws std::runtime_error with the reason.
DemoCertificates prepareCertificates(const std::filesystem::path& stateDir, const std::vector<std::string>& hostNames);

} // namespace demo
