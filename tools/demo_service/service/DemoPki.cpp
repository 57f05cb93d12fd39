/*
 * Prepares the state folder and gives back the paths of the certificate files a TLS server needs.
 * The CA is loaded when both its files exist and made when neither does; the server's key and
 * certificate are then made anew on each call and signed by that CA. A failed check ends the call
 * with an exception before later files are written.
 */
#include "DemoPki.h"

#include "LocalCertificates.h"

#include <openssl/x509.h>

#include <stdexcept>
#include <system_error>

namespace demo {

namespace {

namespace certs = local_certificates;

constexpr const char* kOrganization = "Moravin Demo";

void check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error("certificates: " + what);
}

} // namespace

DemoCertificates prepareCertificates(const std::filesystem::path& stateDir, const std::vector<std::string>& hostNames) {
    // The folder holds the CA key and the accounts' password hashes: the owner's only.
    std::error_code ec;
    std::filesystem::create_directories(stateDir, ec);
    if (!ec)
        std::filesystem::permissions(stateDir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    check(!ec, "cannot prepare " + stateDir.string() + ": " + ec.message());

    DemoCertificates out;
    out.caFile = stateDir / "ca.pem";
    const auto caKeyFile = stateDir / "ca.key";
    certs::Key caKey;
    certs::Certificate ca;
    const bool haveCa = std::filesystem::exists(out.caFile);
    const bool haveCaKey = std::filesystem::exists(caKeyFile);
    check(haveCa == haveCaKey,
          "one of ca.pem and ca.key is missing in " + stateDir.string() + "; remove the other to make a new CA");
    if (haveCa) {
        ca = certs::readCertificate(out.caFile);
        caKey = certs::readKey(caKeyFile);
        // Both files can be readable and still not form a pair; a server certificate signed with
        // such a key would not verify against ca.pem.
        check(X509_check_private_key(ca.get(), caKey.get()) == 1, "ca.key does not belong to ca.pem");
    } else {
        caKey = certs::makeKey();
        ca = certs::makeAuthority({kOrganization, "Moravin Demo Local CA"}, caKey.get(), 3650);
        // The two writes are separate steps: a stop between them leaves ca.key alone, and the next
        // start then ends at the pair check above.
        certs::writeKey(caKeyFile, caKey.get());
        certs::writeCertificate(out.caFile, ca.get());
    }

    certs::Key key = certs::makeKey();
    certs::Certificate server =
        certs::makeServerCertificate({kOrganization, hostNames.empty() ? "localhost" : hostNames.front()}, key.get(),
                                     ca.get(), caKey.get(), certs::altNamesFor(hostNames), 825);
    out.certificate = stateDir / "server.pem";
    out.key = stateDir / "server.key";
    certs::writeKey(out.key, key.get());
    certs::writeCertificate(out.certificate, server.get());
    return out;
}

} // namespace demo
