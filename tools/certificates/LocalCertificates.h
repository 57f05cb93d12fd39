#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Certificates for servers on this machine (the test fakes and the local demo service): a self-signed CA and
// server certificates it signs, with EC P-256 keys, SHA-256 signatures and random serials. Every failure throws
// std::runtime_error with the reason.
namespace local_certificates {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// Who a certificate names: the organisation and the common name.
struct Subject {
    std::string organization;
    std::string commonName;
};

Key makeKey();
// A CA that signs server certificates only (path length 0), valid from an hour ago for validDays.
Certificate makeAuthority(const Subject& subject, EVP_PKEY* key, long validDays);
// A server certificate for altNames (an OpenSSL list such as "IP:127.0.0.1,DNS:localhost"), signed by the CA.
Certificate makeServerCertificate(const Subject& subject, EVP_PKEY* key, X509* authority, EVP_PKEY* authorityKey,
                                  const std::string& altNames, long validDays);
// The alternative names of host names, each an IP address or a DNS name; a name holding a separator of the
// list is refused.
std::string altNamesFor(const std::vector<std::string>& hostNames);

// PEM files, written to a temporary name and renamed; a key file is readable by its owner only from the start.
void writeCertificate(const std::filesystem::path& path, X509* certificate);
void writeKey(const std::filesystem::path& path, EVP_PKEY* key);
Certificate readCertificate(const std::filesystem::path& path);
Key readKey(const std::filesystem::path& path);

} // namespace local_certificates
